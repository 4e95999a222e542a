#pragma once

#include "kit/outline/outline_tree.h"
#include "kit/coordinator/space_parts.h"

#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

class QAbstractButton;
class QLabel;
class QStackedWidget;
class QTreeView;
class QVariantAnimation;

namespace zelvo {

class OutlineItemModel;
class SessionCoordinator;

/// The outline dock at the right of the session window: the space's groups and cards as a tree that follows the
/// canvas selection (opening the groups that lead to it and scrolling it into view) and selects on the canvas what is
/// clicked. It keeps nothing of the space but which groups the user collapsed, and starts fully expanded.
class OutlinePanel final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int panelWidth = 300;

    explicit OutlinePanel(std::shared_ptr<SessionCoordinator> coordinator, QWidget *parent = nullptr);
    ~OutlinePanel() override;

    QTreeView *tree() const { return m_tree; }
    OutlineItemModel *model() const { return m_model; }
    QAbstractButton *closeButton() const { return m_close; }
    QLabel *emptyText() const { return m_empty; }
    /// The groups the user collapsed (ids of groups that left may stay).
    const QSet<QString> &collapsedGroupIds() const { return m_collapsed; }
    /// Scrolls jump instead of gliding.
    void setReduceMotion(bool reduce) { m_reduceMotion = reduce; }
    /// How many scrolls ran (a scroll that found its row); for tests and benchmarks.
    int scrollCount() const { return m_scrollCount; }
    /// How many times the tree was rebuilt from the snapshot.
    int rebuildCount() const { return m_rebuildCount; }

    /// Brings the panel in step with the space now (normally on the turn after a change).
    void refresh();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void scheduleRefresh();
    void rebuildTree();
    void followSelection(bool firstTime);
    void expandAncestorsOfCards(const QSet<QString> &cardIds);
    void expandAncestorsOfGroup(const QString &groupId);
    /// Expands the rows of the ids collected by a parent walk starting at `start`.
    void expandChain(std::optional<QString> start, QSet<QString> &collected,
                     const QHash<QString, std::optional<QString>> &parents);
    QHash<QString, std::optional<QString>> parentMap() const;
    void expandRowsNotCollapsed();
    void requestScroll(const QModelIndex &row);
    void runScroll();
    QStringList currentFingerprint() const;
    bool rowIsSelected(const QModelIndex &index) const;
    void activate(const QModelIndex &index);

    SpaceParts m_space;
    QLabel *m_title = nullptr;
    QAbstractButton *m_close = nullptr;
    QStackedWidget *m_content = nullptr;
    QLabel *m_empty = nullptr;
    QTreeView *m_tree = nullptr;
    OutlineItemModel *m_model = nullptr;
    QVariantAnimation *m_scrollAnimation = nullptr;

    QSet<QString> m_collapsed;
    bool m_reduceMotion = false;
    bool m_refreshPending = false;
    bool m_snapshotDirty = true;
    bool m_followedOnce = false;
    bool m_treeEmpty = true;
    bool m_expanding = false;
    // What the change handlers saw last.
    QSet<QString> m_lastCards;
    std::optional<QString> m_lastGroup;
    QSet<QString> m_lastSpatial;
    QStringList m_lastFingerprint;
    // The row a scroll asked for waits for the next turn; later requests replace it.
    std::optional<std::pair<bool, QString>> m_scrollTarget;
    bool m_scrollScheduled = false;
    int m_scrollCount = 0;
    int m_rebuildCount = 0;
};

} // namespace zelvo
