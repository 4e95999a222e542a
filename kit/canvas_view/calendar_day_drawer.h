#pragma once

#include "kit/database/file_type.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QToolButton;

namespace zelvo {

/// Lists the members of one focused calendar slot (a day, or the block's "earlier" or "later" slot). Rows can be
/// clicked (select and activate), dragged out (Ctrl-drag copies a file) and the drawer closed; everything is
/// reported through callbacks, the owner decides.
class CalendarDayDrawer final : public QWidget
{
    Q_OBJECT

public:
    struct Item
    {
        QString id;
        QString name;
        bool isGroup = false;
        QString subtitle;
        bool hasMultipleReferences = false;
        std::optional<FileType> fileType;
        friend bool operator==(const Item &, const Item &) = default;
    };

    explicit CalendarDayDrawer(QWidget *parent = nullptr);
    ~CalendarDayDrawer() override;

    /// The drawer sits in a host panel that draws its frame: no background, border or shadow of its own, a context
    /// line and a hint.
    bool usesExternalChrome = false;
    std::function<void()> onActivate;
    std::function<void()> onClose;
    std::function<void(const Item &, Qt::KeyboardModifiers)> onSelect;
    /// No point: the drag is over or cancelled.
    std::function<void(const Item &, std::optional<QPointF>, Qt::KeyboardModifiers)> onDrag;
    std::function<void(const Item &, QPointF, Qt::KeyboardModifiers)> onDrop;

    /// Shows this content. Rows are rebuilt only when the title or an item's content changed, so a new selection
    /// keeps the rows and the scroll position.
    void apply(const QString &title, const QList<Item> &items, const QSet<QString> &selected, bool isSingleDay);
    void refreshAppearance();

    // Read back by the owner and by tests.
    QLabel *contextLabel() const { return m_contextLabel; }
    QLabel *emptyLabel() const { return m_emptyLabel; }
    QLabel *hintLabel() const { return m_hintLabel; }
    QLabel *heading() const { return m_heading; }
    QToolButton *closeButton() const { return m_closeButton; }
    QScrollArea *scroll() const { return m_scroll; }
    /// The rows in item order.
    QList<QWidget *> rows() const;
    bool rowSelected(int index) const;
    const QString &key() const { return m_key; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    class Row;
    void relayout();
    /// The row icon of a symbol in a colour, rasterised once per drawer.
    QImage rowSymbol(const QString &symbol, const QColor &color);

    QLabel *m_contextLabel;
    QLabel *m_emptyLabel;
    QLabel *m_hintLabel;
    QLabel *m_heading;
    QToolButton *m_closeButton;
    QScrollArea *m_scroll;
    QWidget *m_document;
    QList<Row *> m_rows;
    QString m_key;
    QHash<QString, QImage> m_rowSymbols;
};

} // namespace zelvo
