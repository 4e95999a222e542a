#pragma once

#include "app/audit/audit_view_rules.h"
#include "kit/history/operation_history_projection.h"
#include "kit/coordinator/space_parts.h"

#include <QAbstractListModel>
#include <QHash>
#include <QStyledItemDelegate>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QListView;
class QMenu;
class QStackedLayout;
class QTimer;

namespace zelvo {

class SessionCoordinator;

/// The rows of the history dock: the entries of the operation history, oldest first.
class HistoryEntryModel final : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { EntryRole = Qt::UserRole + 1 };

    using QAbstractListModel::QAbstractListModel;
    /// Replaces the rows; a list equal to the shown one changes nothing.
    void setEntries(const QList<OperationHistoryEntry> &entries);
    const QList<OperationHistoryEntry> &entries() const { return m_entries; }
    const OperationHistoryEntry &entry(int row) const { return m_entries.at(row); }
    /// The row of an entry, -1 when none has the id.
    int rowOf(const OperationHistoryEntry::ID &id) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QList<OperationHistoryEntry> m_entries;
};

/// Draws the baseline, canvas step and landed rows of the history dock, built only for the rows in view.
class HistoryRowDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit HistoryRowDelegate(const HistoryEntryModel &model, QObject *parent = nullptr);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    /// The time of a row in the locale's hour-and-minute form ("jm").
    static QString timeText(const QDateTime &at);
    /// The height a row's wrapped text takes, as `sizeHint` measures it without the heights it keeps.
    static int measuredTextHeight(bool landed, const QString &text, int textWidth);

private:
    /// The list asks every row's height at each layout; the wrapped text's height is measured once per text and
    /// width and kept (the design fonts it is measured with are fixed for the process).
    struct HeightKey
    {
        bool landed = false;
        int textWidth = 0;
        QString text;
        bool operator==(const HeightKey &) const = default;
    };
    friend size_t qHash(const HeightKey &key, size_t seed) { return qHashMulti(seed, key.landed, key.textWidth, key.text); }
    int textHeight(bool landed, const QString &text, int textWidth) const;

    const HistoryEntryModel &m_model;
    mutable QHash<HeightKey, int> m_textHeights;
};

/// The operation history dock at the right of the session window: the starting point, canvas steps and landed file
/// changes, oldest at the top. Clicking the starting point or a canvas step asks the coordinator to take the canvas
/// there. A landed row offers what can still be done with its plan (undo, retry, roll back) in a menu on click and
/// on the context menu; a double-click runs the first of them.
class HistoryDockView final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int dockWidth = 300;

    explicit HistoryDockView(std::shared_ptr<SessionCoordinator> coordinator, QWidget *parent = nullptr);
    ~HistoryDockView() override;

    void refresh();
    QListView *list() const { return m_list; }
    const HistoryEntryModel &model() const { return *m_model; }
    /// Whether the empty state shows.
    bool showsEmptyState() const;
    /// The actions the row offers now; empty for rows that are not landed file changes.
    QList<HistoryDockPresentation::LandedAction> landedActions(int row) const;
    /// The menu of the row's actions, each enabled while the space lets a plan run; none when it offers none.
    std::unique_ptr<QMenu> landedMenu(int row);
    /// Runs one of a row's actions through the registry; the history shows the outcome once it landed.
    void runLandedAction(const HistoryDockPresentation::LandedAction &action);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void scheduleRefresh();
    void activate(const QModelIndex &index);
    void activateTwice(const QModelIndex &index);
    void showLandedMenu(int row, const QPoint &globalPosition);
    void scrollToTarget(bool centred);

    SpaceParts m_space;
    HistoryEntryModel *m_model = nullptr;
    QListView *m_list = nullptr;
    QWidget *m_empty = nullptr;
    QStackedLayout *m_body = nullptr;
    std::optional<HistoryDockPresentation::ScrollTarget> m_lastTarget;
    /// A click on a landed row opens its menu once no second click made it a double-click.
    QTimer *m_rowMenuDelay = nullptr;
    int m_rowMenuRow = -1;
    bool m_refreshPending = false;
    bool m_appeared = false;
};

} // namespace zelvo
