#pragma once

#include <QImage>
#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QRectF>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QMimeData;

namespace zelvo {

class CanvasView;

/// One card a drag out of the canvas carries: its file, its id, where its ghost is drawn (view points) and the
/// ghost itself.
struct CanvasDragItem
{
    QString cardId;
    QUrl url;
    QRectF frame;
    QImage image;
};

/// A drag leaving the canvas: its items in order, the group when a whole group goes, the one picture that travels
/// (the card ghosts on one centre, or the group) with the pointer's place on it, and the data other applications
/// read.
struct CanvasDragRequest
{
    QList<CanvasDragItem> items;
    std::optional<QString> groupId;
    QPixmap picture;
    QPoint hotSpot;
    std::shared_ptr<QMimeData> data;
};

/// Begins the platform's drag for the canvas. `ended` runs once when the drag is over, whatever became of it; the
/// canvas tidies up then and acts on no result: another application's answer never moves or deletes anything of
/// ours.
class CanvasDragSessionStarting
{
public:
    virtual ~CanvasDragSessionStarting() = default;
    virtual void start(CanvasView &view, const CanvasDragRequest &request, std::function<void()> ended) = 0;
};

/// The desktop's drag (`QDrag`): other applications are offered a copy only.
class QtCanvasDragSessionStarter final : public CanvasDragSessionStarting
{
public:
    void start(CanvasView &view, const CanvasDragRequest &request, std::function<void()> ended) override;
};

} // namespace zelvo
