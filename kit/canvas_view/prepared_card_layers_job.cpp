/*
 * Builds card layers ahead of need, in slices on the event loop. start runs the first slice
 * directly; each slice walks the snapshot from m_next, adds layers to m_result and either
 * finishes, pauses on a timer or abandons the job. Finishing and abandoning both call done, the
 * latter with an empty result, so a caller does not receive a partial set.
 */
#include "kit/canvas_view/prepared_card_layers_job.h"

#include "kit/canvas_model/canvas_layout.h"
#include "kit/canvas_view/animation_driver.h"
#include "kit/canvas_view/canvas_parking.h"
#include "kit/canvas_view/canvas_view.h"
#include "kit/canvas_view/card_layer.h"
#include "kit/canvas_view/media_clock.h"

#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include <cmath>

namespace zelvo {

PreparedCardLayersJob::PreparedCardLayersJob(CanvasView *view, Request request)
    : m_view(view), m_request(std::move(request))
{
}

void PreparedCardLayersJob::start(CanvasView *view, Request request)
{
    Q_ASSERT(view);
    Q_ASSERT(request.done);
    if (!request.shouldContinue)
        request.shouldContinue = [] { return true; };
    // Shared ownership must exist before runSlice, which calls shared_from_this; if no timer is
    // set, the job ends with this scope.
    std::shared_ptr<PreparedCardLayersJob> job(new PreparedCardLayersJob(view, std::move(request)));
    job->runSlice();
}

void PreparedCardLayersJob::drawPreparedTree(const CardLayer &layer)
{
    const QSizeF size = layer.boundsSize();
    if (size.isEmpty())
        return;
    // Drawn once at the display's density: text layout, symbol and shadow caches are filled on the way.
    QImage image(QSize(int(std::ceil(size.width() * 2)), int(std::ceil(size.height() * 2))),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    layer.paint(painter);
}

void PreparedCardLayersJob::abandon()
{
    releaseCardLayersInBatches(std::move(m_result));
    m_result.clear();
    m_request.done({});
}

void PreparedCardLayersJob::runSlice()
{
    CanvasView *view = m_view;
    if (!view) {
        abandon();
        return;
    }
    const MediaClock &clock = view->animationDriver().clock();
    const double sliceStart = clock.now();
    const CanvasSnapshot &snapshot = m_request.snapshot;
    const Appearance appearance = view->effectiveAppearance().value_or(currentDrawingAppearance());
    // The appearance is read anew for each slice, so a change during a pause reaches the layers
    // still to be made.
    AppearanceScope scope(appearance);
    while (m_next < snapshot.cards.size()) {
        // m_next moves on before any check, so a skipped card is not visited again after a pause.
        const CardRecord &card = snapshot.cards[m_next++];
        if (view->cardLayer(card.id))
            continue;
        // Asked just for cards that still lack a layer, and not again before the final done.
        if (!m_request.shouldContinue()) {
            abandon();
            return;
        }
        const auto ref = snapshot.refsById.constFind(card.fileRefId);
        if (ref == snapshot.refsById.cend())
            continue;
        // The same title rule as snapshot application, so a prepared layer only needs an appearance refresh.
        auto layer = std::make_shared<CardLayer>(card.id, QFileInfo(ref->currentPath).fileName(),
                                                 &view->animationDriver());
        layer->appearanceHost = view;
        if (m_request.prepareDrawing) {
            layer->apply(*ref, card.displayMode, false, false, std::nullopt, false, std::nullopt);
            const QRectF frame(QPointF(card.x, card.y), layer->boundsSize());
            if (!m_request.predrawRect || m_request.predrawRect->intersects(frame))
                drawPreparedTree(*layer);
        }
        m_result.insert(card.id, std::move(layer));
        // Tested after a layer is stored, so a slice that pauses has made progress; after the last
        // card there is no pause and done follows at once.
        if (clock.now() - sliceStart > sliceSeconds && m_next < snapshot.cards.size()) {
            // A pause lets the event loop draw and handle input; the job lives on in the timer's closure.
            QTimer::singleShot(pauseMilliseconds, [self = shared_from_this()] { self->runSlice(); });
            return;
        }
    }
    m_request.done(std::move(m_result));
    m_result.clear();
}

} // namespace zelvo
