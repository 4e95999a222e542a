#pragma once

#include "app/shelf/shelf_list_motion.h"
#include "kit/shelf/shelf_store.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QTimer;
class QVariantAnimation;

namespace zelvo {

class MediaClock;

class ShelfGroupHeaderRow;
class ShelfItemRow;
class ShelfPanelModel;
class ShelfRowBase;
class ShelfRowList;
class ShelfPanelSelectionAdapter;
struct ShelfDragPayload;
struct ShelfItemDragSurface;
struct ShelfRow;

/// The notice under the shelf's title bar: an exclamation mark and the message, wrapped, on a 40-point row.
class ShelfDropRejectionHintRow final : public QWidget
{
    Q_OBJECT
public:
    explicit ShelfDropRejectionHintRow(QWidget *parent = nullptr);
    void setMessage(const QString &message);
    QString message() const { return m_message; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_message;
};

/// The empty shelf's hint: an arrow onto a line and "把文件拖到这里" in a dashed outline.
class ShelfEmptyDropHint final : public QWidget
{
    Q_OBJECT
public:
    explicit ShelfEmptyDropHint(QWidget *parent = nullptr);

    /// How far the hint has faded in (0 … 1).
    void setPresence(qreal presence);
    qreal presence() const { return m_presence; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_presence = 1;
};

/// The whole content of the shelf panel: a 232-point column of the title bar (also the handle that moves the panel),
/// the notice row when there is a notice, and below it the empty hint or the list of rows, on the island chrome, with
/// the highlight while something is dragged over the panel. It keeps no state of its own: everything comes from
/// the shelf model, and every action goes to the model, to the controller's callbacks or to the file manager.
class ShelfPanelView final : public QWidget
{
    Q_OBJECT
public:
    struct Callbacks
    {
        /// The title bar was let go after a press, moved or not.
        std::function<void()> onHeaderDragEnded;
        /// The pointer entered a file row; the widget anchors the preview.
        std::function<void(const ShelfStore::Entry &, QWidget *)> onPreviewHover;
        std::function<void()> onDismissPreview;
        /// The close button of the title bar was clicked.
        std::function<void()> onClose;
    };

    ShelfPanelView(ShelfPanelModel *model, Callbacks callbacks, QWidget *parent = nullptr);
    ~ShelfPanelView() override;

    /// Without motion the list does not spring and rows, hint and highlight only fade.
    void setReduceMotion(bool reduce);
    /// One step of the list's and the empty hint's motion (their timers call it; tests on a manual clock do).
    void tickMotion();
    bool reduceMotion() const { return m_reduceMotion; }

    /// The notice shown now: the saving notice while drops are being saved, else the refusal, else none.
    std::optional<QString> noticeMessage() const;
    bool showsEmptyHint() const;
    bool showsList() const;
    /// The ids of the listed rows, in order.
    QStringList rowIds() const;
    /// The row widget of a listed row that is built (rows are built as they scroll into view).
    ShelfRowBase *rowWidget(const QString &rowId) const;
    ShelfItemRow *itemRow(const QString &itemId) const;
    ShelfGroupHeaderRow *groupHeaderRow(const QString &rowId) const;
    /// The drop highlight's opacity now (0 … 1).
    qreal dropHighlight() const { return m_dropHighlight; }
    /// The handle over the title bar that moves the panel. It is no accessibility element: the panel's accessible
    /// children leave it out, so the title bar under it is what assistive technology finds.
    QWidget *titleDragRegion() const { return m_dragRegion; }
    /// The close button at the right of the title bar.
    QAbstractButton *closeButton() const { return m_closeButton; }
    QWidget *dropHighlightOverlay() const { return m_highlight; }
    ShelfDropRejectionHintRow *noticeRow() const { return m_notice; }
    ShelfEmptyDropHint *emptyHint() const { return m_emptyHint; }
    ShelfRowList *list() const { return m_list; }

    /// The drag-state rule shared by all rows: a drag becoming active replaces the dragged set with its ids, one
    /// ending removes them; the model is written only on a change.
    static QSet<QString> draggingAfter(const QSet<QString> &current, const QStringList &ids, bool active);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void refreshDropHighlight();
    /// Builds or updates the row view of one model row.
    ShelfRowBase *rowView(const ShelfRow &row, ShelfRowBase *existing);
    void draggingActiveChanged(const QStringList &ids, bool active);
    /// The drag source settings every row shares: what it carries, the operations, and the drag-state and drag-end
    /// calls into the model.
    ShelfItemDragSurface dragSurface(QList<ShelfDragPayload> payloads, bool asGroup);

    QPointer<ShelfPanelModel> m_model;
    /// What the rows' drag sources ask of the selection; they hold it weakly.
    std::shared_ptr<ShelfPanelSelectionAdapter> m_selection;
    Callbacks m_callbacks;
    bool m_reduceMotion = false;
    QWidget *m_titleBar = nullptr;
    QWidget *m_dragRegion = nullptr;
    QAbstractButton *m_closeButton = nullptr;
    ShelfDropRejectionHintRow *m_notice = nullptr;
    ShelfEmptyDropHint *m_emptyHint = nullptr;
    ShelfRowList *m_list = nullptr;
    QWidget *m_highlight = nullptr;
    qreal m_dropHighlight = 0;
    QVariantAnimation *m_highlightAnimation = nullptr;
    /// The empty hint fades in as it appears, as a row of the list would.
    ShelfListMotion m_hintMotion;
    QTimer *m_hintTimer = nullptr;
};

/// The scrolling list of the shelf's rows. Row heights are fixed by kind, so it knows where every row lies without
/// building it: only the rows in view have widgets, made when they scroll in and kept by row id, so an update that
/// moves, adds or removes rows rebuilds nothing else. Changes of the rows move as `ShelfListMotion` says: rows that
/// changed place spring there, new rows fade in, rows that left fade out where they were (and take no input
/// meanwhile). The motion steps about every 16 ms on its clock while anything moves; tests set a manual clock and
/// call `tick()` themselves.
class ShelfRowList final : public QAbstractScrollArea
{
    Q_OBJECT
public:
    /// Builds the view of a row, or updates the one it had.
    using RowFactory = std::function<ShelfRowBase *(const ShelfRow &row, ShelfRowBase *existing)>;

    explicit ShelfRowList(RowFactory factory, QWidget *parent = nullptr);
    ~ShelfRowList() override;

    /// The time the motion runs on: a system clock unless set.
    void setClock(std::shared_ptr<MediaClock> clock);
    void setReduceMotion(bool reduce);
    /// The rows now; `animated` false places them at once (the list appearing, or the first rows).
    void setRows(const QList<ShelfRow> &rows, bool animated = true);
    QStringList rowIds() const { return m_ids; }
    ShelfRowBase *builtRow(const QString &id) const { return m_built.value(id); }
    int builtRowCount() const { return int(m_built.size()); }
    /// The widget of a row that left the list and is still fading out.
    ShelfRowBase *leavingRow(const QString &id) const { return m_leavingRows.value(id); }
    /// The height of all rows with the padding above and below.
    int contentHeight() const;
    const ShelfListMotion &motion() const { return m_motion; }
    bool isAnimating() const;
    /// One step of the motion: rows drawn where and how visible they are now; a finished motion stops the timer.
    void tick();
    /// The time on the motion's clock.
    double now() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void layoutRows();
    void layoutLeavingRows(double now, int offset, int width);

    RowFactory m_factory;
    QList<ShelfRow> m_rows;
    QStringList m_ids;
    QList<int> m_tops;
    QHash<QString, ShelfRowBase *> m_built;
    QHash<QString, ShelfRowBase *> m_leavingRows;
    ShelfListMotion m_motion;
    std::shared_ptr<MediaClock> m_clock;
    QTimer *m_motionTimer = nullptr;
};

} // namespace zelvo
