/*
 * Decides what a drag over the panel may do and routes the finished drop to one of two callbacks.
 * Enter and move events share one evaluation, which reads the data into facts and turns those into
 * an operation. The drop event reads the data again, so nothing is carried over from hovering. The
 * session callback gets true on each accepted enter or move, not just the first, and false on a
 * leave or a drop.
 */
#include "app/shelf/shelf_drop_hosting_view.h"

#include "kit/canvas_view/canvas_controller.h"
#include "kit/canvas_view/canvas_view.h"
#include "kit/import/external_drop_input.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QVBoxLayout>

namespace zelvo {

ShelfDropHostingView::ShelfDropHostingView(QWidget *root, Callbacks callbacks, QWidget *parent)
    : QWidget(parent)
    , m_root(root)
    , m_callbacks(std::move(callbacks))
    , m_reader(&ShelfDropHostingView::readDrop)
{
    // The event handlers call these three without checking them, and calling an empty
    // std::function throws.
    Q_ASSERT(m_callbacks.acceptWebDrop && m_callbacks.acceptCanvasCards && m_callbacks.dropSessionChanged);
    setAcceptDrops(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (m_root)
        layout->addWidget(m_root);
}

ShelfDropHostingView::~ShelfDropHostingView() = default;

Qt::DropAction ShelfDropHostingView::operationFor(const DropFacts &facts, Qt::KeyboardModifiers modifiers)
{
    if (facts.fromCanvas && !facts.cardIds.isEmpty() && facts.readable)
        return CanvasDragMime::operation(CanvasDragMime::transferMode(facts.sourceMask, modifiers));
    // A canvas drag that carries no card ids also ends here and is treated like an external one: a
    // copy if readable, otherwise refused.
    return facts.readable ? Qt::CopyAction : Qt::IgnoreAction;
}

ShelfDropHostingView::ReadDrop ShelfDropHostingView::readDrop(const QMimeData &data, QObject *source,
                                                              Qt::DropActions possible)
{
    // Qt names a drag's source only when the drag began in this application; a canvas starts its drags from its
    // view or its viewport.
    for (QObject *object = source; object; object = object->parent()) {
        if (auto *canvas = dynamic_cast<CanvasView *>(object))
            return {canvas, canvas->controller()->readDrop(data, source, possible)};
    }
    // Reached with no source, or with a source that has no canvas among its parents; the second
    // argument still tells the reader which of the two it is.
    return {nullptr, CanvasDragMime::read(data, source != nullptr, std::nullopt, possible)};
}

ShelfDropHostingView::DropFacts ShelfDropHostingView::factsFor(const QMimeData &data, QObject *source,
                                                               Qt::DropActions possible, CanvasView **canvas) const
{
    const ReadDrop read = m_reader(data, source, possible);
    DropFacts facts;
    facts.fromCanvas = read.canvas != nullptr;
    // Card ids count only when the drop is one of ours: another program's data with our formats is a file drop.
    if (read.drop.ours)
        facts.cardIds = read.drop.canvasCardIds;
    facts.readable = ExternalDropInput::canRead(data);
    facts.sourceMask = read.drop.sourceMask;
    // The out parameter is optional: hovering needs only the operation and passes null, while a
    // drop needs the canvas for its callback.
    if (canvas)
        *canvas = read.canvas;
    return facts;
}

void ShelfDropHostingView::evaluate(QDragMoveEvent *event)
{
    const QMimeData *data = event->mimeData();
    const Qt::DropAction operation =
        data ? operationFor(factsFor(*data, event->source(), event->possibleActions(), nullptr), event->modifiers())
             : Qt::IgnoreAction;
    if (operation == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    // accept() keeps the action set here, whereas acceptProposedAction() would put the proposed
    // one back.
    event->setDropAction(operation);
    event->accept();
    m_callbacks.dropSessionChanged(true);
}

void ShelfDropHostingView::dragEnterEvent(QDragEnterEvent *event)
{
    evaluate(event);
}

void ShelfDropHostingView::dragMoveEvent(QDragMoveEvent *event)
{
    evaluate(event);
}

void ShelfDropHostingView::dragLeaveEvent(QDragLeaveEvent *event)
{
    event->accept();
    m_callbacks.dropSessionChanged(false);
}

void ShelfDropHostingView::dropEvent(QDropEvent *event)
{
    const QMimeData *data = event->mimeData();
    bool taken = false;
    Qt::DropAction action = Qt::IgnoreAction;
    if (data) {
        CanvasView *canvas = nullptr;
        const DropFacts facts = factsFor(*data, event->source(), event->possibleActions(), &canvas);
        // Once a drop counts as canvas cards it never falls through to the external branch:
        // without a transfer mode it is refused, even if its data is readable.
        if (facts.fromCanvas && !facts.cardIds.isEmpty()) {
            if (const std::optional<ShelfTransferMode> mode =
                    CanvasDragMime::transferMode(facts.sourceMask, event->modifiers())) {
                taken = m_callbacks.acceptCanvasCards(canvas, facts.cardIds, *mode);
                action = CanvasDragMime::operation(mode);
            }
        } else if (facts.readable) {
            taken = m_callbacks.acceptWebDrop(*data);
            action = Qt::CopyAction;
        }
    }
    // Qt sends no leave event after a drop, so the session ends here, after the callback has run
    // and whether or not it took the drop.
    m_callbacks.dropSessionChanged(false);
    if (taken) {
        event->setDropAction(action);
        event->accept();
    } else {
        event->ignore();
    }
}

} // namespace zelvo
