#pragma once

#include "kit/vocabulary/shelf_transfer_mode.h"

#include <QList>
#include <QMimeData>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <Qt>

#include <optional>

namespace zelvo {

/// What a drag of cards, shelf items or stack-browse cards carries, and how a drop reads it back.
///
/// A drag holds one item per file: the file's URL in `text/uri-list`, which other applications understand, and beside
/// it our own formats saying which canvas card or shelf item the file stands for (JSON arrays aligned with the URLs,
/// null where an item has no id). Another application can put our formats on its own drag, so a drop honours them
/// only when `QDropEvent::source()` is one of our widgets and every id belongs to the drag this application has under
/// way (`read`); any other drop is a drop of files. Our drags offer other applications Copy only
/// (`outsideActions`: a file manager that answered Move would move the user's file outside any plan and undo), and
/// a drop inside the application takes the inside mask (`insideActions`) instead of the one Qt reports.
namespace CanvasDragMime {

/// "application/x-ai.zelvo.canvas-card-id": the canvas card an item stands for.
QString canvasCardIdFormat();
/// "application/x-ai.zelvo.shelf-item-id": the shelf item an item stands for.
QString shelfItemIdFormat();
/// "application/x-ai.zelvo.shelf-group-drag": "1" when the drag carries a whole shelf group.
QString shelfGroupDragFormat();
/// "application/x-ai.zelvo.stack-browse-drag": cards dragged out of the stack-browse overlay.
QString stackBrowseDragFormat();

/// One dragged file.
struct Item
{
    QUrl url;
    std::optional<QString> canvasCardId;
    std::optional<QString> shelfItemId;
    friend bool operator==(const Item &, const Item &) = default;
};

/// Writes the items' URLs and, when any item has one, the aligned card ids and shelf item ids; the group flag when
/// set. Existing data of `mime` is replaced.
void write(QMimeData &mime, const QList<Item> &items, bool shelfGroupDrag = false);

/// The card ids in item order, items without one skipped; empty when the format is absent or malformed.
QStringList canvasCardIds(const QMimeData &mime);
/// The shelf item ids, read as `canvasCardIds`.
QStringList shelfItemIds(const QMimeData &mime);
/// The group format is present, whatever it holds.
bool isShelfGroupDrag(const QMimeData &mime);
bool isStackBrowseDrag(const QMimeData &mime);
/// The URLs that are local files, in order (web URLs left out).
QList<QUrl> fileUrls(const QMimeData &mime);

/// The mode of a drop onto the shelf or from it: a move when Ctrl is not held and the source allows moving; else a
/// copy when it allows copying; else none, and the drop is refused.
std::optional<ShelfTransferMode> transferMode(Qt::DropActions sourceMask, Qt::KeyboardModifiers modifiers);
/// Move, Copy, or Ignore for no mode.
Qt::DropAction operation(std::optional<ShelfTransferMode> mode);

/// What our drags offer other applications: Copy alone. This is the mask given to `QDrag::exec`.
Qt::DropActions outsideActions();
/// What our drags allow inside the application: Copy and Move.
Qt::DropActions insideActions();

/// The drag this application has under way (started by the canvas, the shelf or the stack browser).
struct ActiveDrag
{
    QSet<QString> canvasCardIds;
    QSet<QString> shelfItemIds;
    bool stackBrowse = false;
    /// The drag carries a whole shelf group.
    bool shelfGroupDrag = false;
    /// The canvas group whose cards the drag carries, when the user dragged a whole group.
    std::optional<QString> canvasGroupId;
};

/// A drop as the canvas or the shelf may act on it.
struct Drop
{
    /// The drop is one of ours: its private formats are honoured and the inside mask holds.
    bool ours = false;
    /// Empty unless `ours`.
    QStringList canvasCardIds;
    QStringList shelfItemIds;
    bool shelfGroupDrag = false;
    bool stackBrowse = false;
    /// The canvas group the cards came as, when the drag carries a whole group; none unless `ours`.
    std::optional<QString> canvasGroupId;
    QList<QUrl> fileUrls;
    /// The actions the source allows: `insideActions()` for our drops, else what the event reports.
    Qt::DropActions sourceMask;
};

/// Reads a drop. `fromOurWidget` is whether `QDropEvent::source()` is one of our widgets; `active` the drag under way
/// (none when there is none). Private formats count only when both hold and every id they name belongs to the
/// active drag (and a stack-browse drag is under way for its format); otherwise the drop is taken as files only.
Drop read(const QMimeData &mime, bool fromOurWidget, const std::optional<ActiveDrag> &active,
          Qt::DropActions possibleActions);

/// The process's drag under way, shared by every surface that starts drags (canvas, shelf panel, stack browser) and
/// every surface that takes drops (canvas, shelf panel): a drag of ours names its ids here for as long as it runs, so
/// that a drop on any surface can tell our drag from another program's drag carrying our formats. One at a time: a
/// new drag replaces the old one. GUI thread only.
/// Names the drag that starts now; answers the token that ends it.
quint64 beginActiveDrag(ActiveDrag drag);
/// Ends the drag the token names; a stale token (a later drag has begun) changes nothing.
void endActiveDrag(quint64 token);
/// The drag under way; none between drags.
std::optional<ActiveDrag> activeDrag();
/// `read` against the drag under way.
Drop read(const QMimeData &mime, bool fromOurWidget, Qt::DropActions possibleActions);

} // namespace CanvasDragMime

} // namespace zelvo
