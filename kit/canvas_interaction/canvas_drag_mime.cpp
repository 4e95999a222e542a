/*
 * Packs dragged items into Qt MIME data, reads them back on a drop, and remembers which drag the
 * process has running. A drag source writes its items, registers the drag to get a token, and ends
 * it with that token. A drop is checked against the registered drag: when its ids and flags agree
 * it keeps its private details, otherwise it shrinks to a plain list of files. The registration is
 * one shared record without a lock, so its accessors assert that they run on the GUI thread.
 */
#include "kit/canvas_interaction/canvas_drag_mime.h"

#include <QCoreApplication>
#include <QThread>

#include <nlohmann/json.hpp>

namespace zelvo {

namespace {

// The member pointer picks which id is written, so card and shelf arrays share this code. A
// missing id becomes null rather than being skipped, which keeps entry i matched to URL i: ids
// "a", none, "b" give ["a",null,"b"].
QByteArray dragIdsJson(const QList<CanvasDragMime::Item> &items,
                       std::optional<QString> CanvasDragMime::Item::*field)
{
    nlohmann::json array = nlohmann::json::array();
    for (const CanvasDragMime::Item &item : items) {
        const std::optional<QString> &id = item.*field;
        if (id)
            array.push_back(id->toStdString());
        else
            array.push_back(nullptr);
    }
    return QByteArray::fromStdString(array.dump());
}

bool anyDragId(const QList<CanvasDragMime::Item> &items, std::optional<QString> CanvasDragMime::Item::*field)
{
    for (const CanvasDragMime::Item &item : items) {
        if ((item.*field).has_value())
            return true;
    }
    return false;
}

QStringList dragIdsIn(const QMimeData &mime, const QString &format)
{
    if (!mime.hasFormat(format))
        return {};
    // Parsing with exceptions turned off yields a discarded value for malformed text, and that
    // fails the array test below. Data from another program therefore ends as an empty list
    // instead of a throw.
    const nlohmann::json array = nlohmann::json::parse(mime.data(format).toStdString(), nullptr, false);
    if (!array.is_array())
        return {};
    QStringList ids;
    for (const nlohmann::json &value : array) {
        // Nulls and other non-string entries are dropped, so positions in the result no longer
        // line up with the URLs.
        if (value.is_string())
            ids.append(QString::fromStdString(value.get<std::string>()));
    }
    return ids;
}

/// The drag under way and the token of its start; GUI thread only.
struct DragMimeRegistration
{
    quint64 token = 0;
    std::optional<CanvasDragMime::ActiveDrag> drag;
};

DragMimeRegistration &dragMimeRegistration()
{
    static DragMimeRegistration registration;
    return registration;
}

void assertDragMimeGuiThread()
{
    // Without an application object there is no GUI thread to compare with, and the check passes.
    // Like other Qt assertions it disappears in builds that define QT_NO_DEBUG.
    Q_ASSERT_X(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread(),
               "CanvasDragMime", "the drag under way is read and written on the GUI thread only");
}

// An empty list passes, so a drag holding only cards is not turned down for having no shelf items.
bool allDragIdsIn(const QStringList &ids, const QSet<QString> &active)
{
    for (const QString &id : ids) {
        if (!active.contains(id))
            return false;
    }
    return true;
}

} // namespace

namespace CanvasDragMime {

QString canvasCardIdFormat()
{
    return QStringLiteral("application/x-ai.zelvo.canvas-card-id");
}

QString shelfItemIdFormat()
{
    return QStringLiteral("application/x-ai.zelvo.shelf-item-id");
}

QString shelfGroupDragFormat()
{
    return QStringLiteral("application/x-ai.zelvo.shelf-group-drag");
}

QString stackBrowseDragFormat()
{
    return QStringLiteral("application/x-ai.zelvo.stack-browse-drag");
}

void write(QMimeData &mime, const QList<Item> &items, bool shelfGroupDrag)
{
    // The id formats below are set only under conditions, so without this clear an earlier write
    // could leave stale ids beside the new URLs.
    mime.clear();
    QList<QUrl> urls;
    for (const Item &item : items)
        urls.append(item.url);
    mime.setUrls(urls);
    if (anyDragId(items, &Item::canvasCardId))
        mime.setData(canvasCardIdFormat(), dragIdsJson(items, &Item::canvasCardId));
    if (anyDragId(items, &Item::shelfItemId))
        mime.setData(shelfItemIdFormat(), dragIdsJson(items, &Item::shelfItemId));
    if (shelfGroupDrag)
        mime.setData(shelfGroupDragFormat(), QByteArrayLiteral("1"));
}

QStringList canvasCardIds(const QMimeData &mime)
{
    return dragIdsIn(mime, canvasCardIdFormat());
}

QStringList shelfItemIds(const QMimeData &mime)
{
    return dragIdsIn(mime, shelfItemIdFormat());
}

bool isShelfGroupDrag(const QMimeData &mime)
{
    return mime.hasFormat(shelfGroupDragFormat());
}

bool isStackBrowseDrag(const QMimeData &mime)
{
    return mime.hasFormat(stackBrowseDragFormat());
}

QList<QUrl> fileUrls(const QMimeData &mime)
{
    QList<QUrl> files;
    for (const QUrl &url : mime.urls()) {
        if (url.isLocalFile())
            files.append(url);
    }
    return files;
}

// Holding Ctrl over a source that allows only Move gives no mode, since Ctrl rules out the move
// and the copy is not on offer. Without Ctrl, a source that allows only Copy still gives Copy.
std::optional<ShelfTransferMode> transferMode(Qt::DropActions sourceMask, Qt::KeyboardModifiers modifiers)
{
    // Ctrl stands for the copy modifier of a drag.
    if (!modifiers.testFlag(Qt::ControlModifier) && sourceMask.testFlag(Qt::MoveAction))
        return ShelfTransferMode::Move;
    if (sourceMask.testFlag(Qt::CopyAction))
        return ShelfTransferMode::Copy;
    return std::nullopt;
}

Qt::DropAction operation(std::optional<ShelfTransferMode> mode)
{
    if (!mode)
        return Qt::IgnoreAction;
    return *mode == ShelfTransferMode::Move ? Qt::MoveAction : Qt::CopyAction;
}

Qt::DropActions outsideActions()
{
    return Qt::CopyAction;
}

Qt::DropActions insideActions()
{
    return Qt::CopyAction | Qt::MoveAction;
}

// Starts from the files-only answer and returns it unchanged at each failed check, so a rejected
// drop never carries some of the private fields. One foreign id among many is enough to reject
// them all.
Drop read(const QMimeData &mime, bool fromOurWidget, const std::optional<ActiveDrag> &active,
          Qt::DropActions possibleActions)
{
    Drop drop;
    drop.fileUrls = fileUrls(mime);
    drop.sourceMask = possibleActions;
    if (!fromOurWidget || !active)
        return drop;
    const QStringList cards = canvasCardIds(mime);
    const QStringList shelfItems = shelfItemIds(mime);
    const bool stackBrowse = isStackBrowseDrag(mime);
    if (!allDragIdsIn(cards, active->canvasCardIds) || !allDragIdsIn(shelfItems, active->shelfItemIds) ||
        (stackBrowse && !active->stackBrowse))
        return drop;
    // The group flag must say what our drag said: a flag added to or dropped from our items is not ours.
    const bool shelfGroup = isShelfGroupDrag(mime);
    // Compared only when shelf items are present; a group flag on a drag without them is ignored
    // and reported as false below.
    if (!shelfItems.isEmpty() && shelfGroup != active->shelfGroupDrag)
        return drop;
    drop.ours = true;
    drop.canvasCardIds = cards;
    drop.shelfItemIds = shelfItems;
    drop.shelfGroupDrag = shelfGroup && !shelfItems.isEmpty();
    // The group id travels in no MIME format, so it is taken from the registered drag, and only
    // when the drop names cards.
    if (!cards.isEmpty())
        drop.canvasGroupId = active->canvasGroupId;
    drop.stackBrowse = stackBrowse;
    drop.sourceMask = insideActions();
    return drop;
}

quint64 beginActiveDrag(ActiveDrag drag)
{
    assertDragMimeGuiThread();
    DragMimeRegistration &registration = dragMimeRegistration();
    registration.drag = std::move(drag);
    // Raising the token makes the previous one stale. If drag A gets 1 and drag B then gets 2,
    // ending with 1 leaves B registered and ending with 2 clears it.
    return ++registration.token;
}

void endActiveDrag(quint64 token)
{
    assertDragMimeGuiThread();
    DragMimeRegistration &registration = dragMimeRegistration();
    if (registration.token == token)
        registration.drag.reset();
}

std::optional<ActiveDrag> activeDrag()
{
    assertDragMimeGuiThread();
    return dragMimeRegistration().drag;
}

Drop read(const QMimeData &mime, bool fromOurWidget, Qt::DropActions possibleActions)
{
    return read(mime, fromOurWidget, activeDrag(), possibleActions);
}

} // namespace CanvasDragMime

} // namespace zelvo
