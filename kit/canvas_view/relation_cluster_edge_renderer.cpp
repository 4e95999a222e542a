/*
 * Turns the latest curves of a cluster into an image away from the GUI thread. A submit fills the
 * one waiting slot and schedules a drain only when none is running; the drain empties the slot,
 * renders, queues the completion to the application's thread and looks at the slot again. Slot,
 * running flag and count share one mutex, while rendering works from the job's own copy and needs
 * no lock.
 */
#include "kit/canvas_view/relation_cluster_edge_renderer.h"

#include "kit/base/named_pools.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPainter>
#include <QPainterPath>
#include <QThread>
#include <QThreadPool>

#include <cmath>

namespace zelvo {

std::shared_ptr<AssertedClusterEdgeRenderer> AssertedClusterEdgeRenderer::create(Scheduler scheduler)
{
    if (!scheduler) {
        scheduler = [](std::function<void()> work) {
            NamedPools::start(NamedPools::userInitiated(), std::move(work), QThread::HighestPriority);
        };
    }
    return std::shared_ptr<AssertedClusterEdgeRenderer>(new AssertedClusterEdgeRenderer(std::move(scheduler)));
}

AssertedClusterEdgeRenderer::AssertedClusterEdgeRenderer(Scheduler scheduler) : m_scheduler(std::move(scheduler)) {}

int AssertedClusterEdgeRenderer::renderCount() const
{
    QMutexLocker locker(&m_lock);
    return m_renderCount;
}

void AssertedClusterEdgeRenderer::submit(const Key &key, const QList<AssertedEdgeSegment> &segments,
                                         Completion completion)
{
    bool wasRunning;
    {
        QMutexLocker locker(&m_lock);
        m_pending = Job{key, segments, std::move(completion)};
        // The drain clears this flag under the lock under which it found the slot empty, so a new
        // job is either picked up by the running drain or starts another; none is left waiting.
        wasRunning = m_running;
        m_running = true;
    }
    // Scheduled with the lock released: a scheduler that runs its work inline enters the drain,
    // which takes the same non-recursive mutex.
    if (!wasRunning) {
        // The drain keeps the renderer alive until it has handed its last image over.
        m_scheduler([self = shared_from_this()] { self->drain(); });
    }
}

void AssertedClusterEdgeRenderer::drain()
{
    QMutexLocker locker(&m_lock);
    while (m_pending) {
        Job job = std::move(*m_pending);
        // Moving out of an optional leaves it engaged, so without the reset the loop would take an
        // emptied job again.
        m_pending.reset();
        locker.unlock();
        std::optional<QImage> image = render(job.key, job.segments);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [completion = std::move(job.completion), key = job.key, image = std::move(image)] {
                Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
                completion(key, image);
            },
            Qt::QueuedConnection);
        locker.relock();
        // Jobs that gave no image count too, and a completion may run before its job is counted.
        ++m_renderCount;
    }
    m_running = false;
}

std::optional<QSize> AssertedClusterEdgeRenderer::pixelSize(const Key &key)
{
    const double width = key.rect.width();
    const double height = key.rect.height();
    if (!(width > 0) || !(height > 0))
        return std::nullopt;
    double s = key.scale * key.backingScale;
    // At 4000 × 3000 points and 2 pixels a point, 48 million pixels are wanted; the factor
    // √(12/48) halves that to 1 pixel a point.
    if (s * s * width * height > pixelBudget)
        s *= std::sqrt(pixelBudget / (s * s * width * height));
    auto side = [&](double length) { return std::max<qint64>(1, qint64(std::ceil(s * length))); };
    // Rounding each side up can overshoot the budget by a row and a column: shrink until the product fits.
    while (double(side(width)) * double(side(height)) > pixelBudget && s > 0)
        s *= 0.999;
    return QSize(int(side(width)), int(side(height)));
}

std::optional<QImage> AssertedClusterEdgeRenderer::render(const Key &key, const QList<AssertedEdgeSegment> &segments)
{
    const std::optional<QSize> size = pixelSize(key);
    if (!size)
        return std::nullopt;
    QImage image(*size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return std::nullopt;
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The image's top row shows rect.top(): the canvas's y axis points down like the image's.
    painter.scale(double(size->width()) / key.rect.width(), double(size->height()) / key.rect.height());
    // Points are moved first and scaled second. The scale uses the rounded-up size, so the
    // rectangle fills the image exactly: 10 points at 0.25 get 3 pixels and a factor of 0.3.
    painter.translate(-key.rect.topLeft());
    auto stroke = [&](bool dimmed, const QColor &colour) {
        QPainterPath path;
        for (const AssertedEdgeSegment &segment : segments) {
            if (segment.dimmed != dimmed)
                continue;
            path.moveTo(segment.p0);
            path.cubicTo(segment.c1, segment.c2, segment.p3);
        }
        if (path.isEmpty())
            return;
        QPen pen(colour, 1.5, Qt::SolidLine, Qt::RoundCap);
        // Dash lengths count in pen widths: 2.5 points on, 3 off. The layer strokes its dynamic
        // segments with the same values, so both must change together.
        pen.setDashPattern({2.5 / 1.5, 3 / 1.5});
        painter.strokePath(path, pen);
    };
    stroke(false, key.normal);
    stroke(true, key.dimmed); // dimmed over normal
    painter.end();
    return image;
}

} // namespace zelvo
