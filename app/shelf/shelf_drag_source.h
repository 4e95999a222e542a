#pragma once

// Drags out of the shelf panel: the view that lies over a shelf row (a file row or a group header), takes the
// pointer input that precedes a drag (the press that selects, the click that narrows the selection, the pointer that
// asks for the hover preview) and starts the drag of the row's files.

#include <QHash>
#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QMimeData;

namespace zelvo {

/// One file of a drag out of the shelf: the item and the file URL of its current path.
struct ShelfDragPayload
{
    QString itemID;
    QUrl url;
    friend bool operator==(const ShelfDragPayload &, const ShelfDragPayload &) = default;
};

/// What a drag source asks of the shelf's selection: the panel model answers (the panel view hands the source an
/// adapter over it). Held weakly by the sources.
class ShelfDragSelectionModel
{
public:
    virtual ~ShelfDragSelectionModel() = default;
    /// A press on the item with the modifiers held.
    virtual void select(const QString &itemID, Qt::KeyboardModifiers modifiers) = 0;
    /// The item alone becomes the selection and the anchor.
    virtual void selectOnly(const QString &itemID) = 0;
    virtual void selectAll() = 0;
    /// What a drag started on the item carries: the selection in shelf order when the item is selected, else the item.
    virtual QList<ShelfDragPayload> dragPayloads(const QString &fromItemID) const = 0;
    /// The item is still on the shelf.
    virtual bool containsItem(const QString &itemID) const = 0;
};

/// Runs one drag to its end. The desktop's drag (`QDrag::exec`, which may run a nested event loop) unless replaced;
/// tests record instead.
class ShelfDragSessionStarting
{
public:
    /// How a drag ended: the action the receiver performed (Ignore when cancelled) and whether the receiver is a
    /// widget of this application.
    struct Ended
    {
        Qt::DropAction action = Qt::IgnoreAction;
        bool insideApplication = false;
    };
    virtual ~ShelfDragSessionStarting() = default;
    /// `data` is the drag's data, `picture` its image with `hotSpot` under the pointer, `supported` the actions it
    /// offers.
    virtual Ended run(QWidget &source, std::unique_ptr<QMimeData> data, const QPixmap &picture, QPoint hotSpot,
                      Qt::DropActions supported) = 0;
};

/// How a row configures its drag source (fields copied onto the view by `ShelfItemDragSourceView::configure`).
struct ShelfItemDragSurface
{
    /// What the row drags when no selection model is given (a group header's members).
    QList<ShelfDragPayload> payloads;
    /// The drag is a whole shelf group.
    bool asGroup = false;
    /// The actions a drag offers: those allowed outside the application by the shelf's drag behaviour (copy alone for
    /// "copy", copy and move otherwise). Unset: copy and move. Drops inside the application read our own formats
    /// and may move or copy whatever this says.
    std::function<Qt::DropActions()> operationMask;
    QString toolTip;
    /// A drag that began here ended: the dragged ids, the action the receiver performed, and for a drag that left
    /// the application the path each id's file had when the drag began (none when it stayed in the application).
    std::function<void(const QStringList &ids, Qt::DropAction action,
                       const std::optional<QHash<QString, QString>> &externalSources)>
        onDragEnded;
    /// True when a drag begins, false when it ends.
    std::function<void(const QStringList &ids, bool active)> onDraggingActiveChanged;
    std::weak_ptr<ShelfDragSelectionModel> selectionModel;
    /// The row's item; none for a group header.
    std::optional<QString> itemID;
    /// Asks for the hover preview anchored at the view.
    std::function<void(QWidget &anchor)> onPreviewHover;
    /// Closes the hover preview.
    std::function<void()> onDismissPreview;
};

/// The drag source of one shelf row. Every drag carries one item per file: the file URL (for file managers and other
/// applications) and, for this application's canvases, the shelf item ids and the group flag. While the drag runs it
/// is registered as the process's drag under way, which is what lets a drop surface of ours honour those ids; the
/// source itself changes nothing on the shelf. GUI thread only.
class ShelfItemDragSourceView final : public QWidget
{
    Q_OBJECT
public:
    /// The pointer must move this far (squared, in points) from the press before a drag starts.
    static constexpr int dragStartDistanceSquared = 16;
    /// The drag image's side and its left inset in the view.
    static constexpr int dragImageSide = 32;
    static constexpr int dragImageInset = 8;

    explicit ShelfItemDragSourceView(QWidget *parent = nullptr);
    ~ShelfItemDragSourceView() override;

    /// Copies every field of the surface onto the view and sets its tool tip.
    void configure(const ShelfItemDragSurface &surface);
    /// Replaces how drags are run (tests record them).
    void setDragSessionStarter(std::shared_ptr<ShelfDragSessionStarting> starter);

    /// The square over the row's remove button where clicks pass through to the button: 20 × 20, its right edge 12
    /// points from the view's right edge, vertically centred.
    QRect removeButtonSquare() const;

    // What a drag in progress carries (empty between drags).
    const QStringList &sessionItemIDs() const { return m_sessionItemIDs; }
    /// Each dragged id with the URL its file had when the drag began.
    const QHash<QString, QUrl> &sessionSources() const { return m_sessionSources; }
    /// The press that may become a drag; none once a drag has started or the button is up.
    const std::optional<QPoint> &mouseDownLocation() const { return m_mouseDownLocation; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    /// The payloads of a drag starting now: the model's for the row's item, else the row's own.
    QList<ShelfDragPayload> currentPayloads() const;
    /// Starts the drag of the payloads and reports its end; the view may be gone when this returns.
    void runDrag(const QList<ShelfDragPayload> &payloads, QPoint pressPosition);

    ShelfItemDragSurface m_surface;
    std::shared_ptr<ShelfDragSessionStarting> m_starter;
    QStringList m_sessionItemIDs;
    QHash<QString, QUrl> m_sessionSources;
    std::optional<QPoint> m_mouseDownLocation;
    /// The press point in the view, for the drag image's hot spot.
    QPoint m_mouseDownInView;
    Qt::KeyboardModifiers m_downModifiers;
};

/// The drag's data: one URL per payload in `text/uri-list`, beside it the aligned shelf item ids, and the group flag
/// "1" for a whole group.
std::unique_ptr<QMimeData> shelfDragMimeData(const QList<ShelfDragPayload> &payloads, bool asGroup);

} // namespace zelvo
