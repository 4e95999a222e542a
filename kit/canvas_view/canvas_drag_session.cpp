#include "kit/canvas_view/canvas_drag_session.h"

#include "kit/canvas_view/canvas_view.h"

#include <QDrag>
#include <QMimeData>

namespace zelvo {

void QtCanvasDragSessionStarter::start(CanvasView &view, const CanvasDragRequest &request,
                                       std::function<void()> ended)
{
    auto *drag = new QDrag(view.viewport());
    auto *data = new QMimeData;
    if (request.data) {
        for (const QString &format : request.data->formats())
            data->setData(format, request.data->data(format));
    }
    drag->setMimeData(data);
    if (!request.picture.isNull()) {
        drag->setPixmap(request.picture);
        drag->setHotSpot(request.hotSpot);
    }
    // Copy only: a file manager answering Move would move the file itself behind the space's back.
    drag->exec(Qt::CopyAction, Qt::CopyAction);
    drag->deleteLater();
    if (ended)
        ended();
}

} // namespace zelvo
