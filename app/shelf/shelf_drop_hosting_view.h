#pragma once

#include "kit/canvas_interaction/canvas_drag_mime.h"
#include "kit/vocabulary/shelf_transfer_mode.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QMimeData;

namespace zelvo {

class CanvasView;

/// The shelf panel's content: it hosts the panel's view and takes every drop onto the panel. Cards dragged out of a
/// canvas by this application are moved or copied onto the shelf; anything else readable (files, links, images from
/// other programs) is an external drop, always a copy. It holds no shelf data: what it receives goes to callbacks.
class ShelfDropHostingView final : public QWidget
{
public:
    struct Callbacks
    {
        /// Performs a drop that is not a canvas card drag; whether it was taken.
        std::function<bool(const QMimeData &data)> acceptWebDrop;
        /// Performs a drop of canvas cards; whether cards landed on the shelf.
        std::function<bool(CanvasView *source, const QStringList &cardIds, ShelfTransferMode mode)>
            acceptCanvasCards;
        /// True while a drag the view accepts is over it, false when it leaves or ends.
        std::function<void(bool active)> dropSessionChanged;
    };

    /// How a drag reads: the canvas it came from (none for drags from elsewhere) and the drop with our formats
    /// honoured only for a drag of this application under way.
    struct ReadDrop
    {
        CanvasView *canvas = nullptr;
        CanvasDragMime::Drop drop;
    };
    using DropReader = std::function<ReadDrop(const QMimeData &data, QObject *source, Qt::DropActions possible)>;

    /// What the operation rule looks at.
    struct DropFacts
    {
        bool fromCanvas = false;
        /// Card ids of a drag of ours; empty for any other drag.
        QStringList cardIds;
        /// The data offers one of the types an external drop can read.
        bool readable = false;
        Qt::DropActions sourceMask;
    };

    /// `root` becomes the view's only child, filling it. The callbacks are fixed here.
    ShelfDropHostingView(QWidget *root, Callbacks callbacks, QWidget *parent = nullptr);
    ~ShelfDropHostingView() override;

    QWidget *root() const { return m_root; }
    /// Replaces how drops are read (tests); by default the source canvas's own reading, or files only.
    void setDropReader(DropReader reader) { m_reader = std::move(reader); }

    /// The operation a drag gets over the panel: a canvas card drag takes the transfer mode of its mask and keys (no
    /// mode: none); any other readable drag a copy; anything else none.
    static Qt::DropAction operationFor(const DropFacts &facts, Qt::KeyboardModifiers modifiers);
    /// The default reading of a drop: the canvas whose view (or one of its children) started the drag reads it
    /// against its own drag under way; a drop from anywhere else is files only.
    static ReadDrop readDrop(const QMimeData &data, QObject *source, Qt::DropActions possible);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    DropFacts factsFor(const QMimeData &data, QObject *source, Qt::DropActions possible, CanvasView **canvas) const;
    void evaluate(QDragMoveEvent *event);

    QWidget *m_root = nullptr;
    Callbacks m_callbacks;
    DropReader m_reader;
};

} // namespace zelvo
