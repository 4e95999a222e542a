#include "kit/canvas_view/canvas_parking.h"

#include "kit/canvas_view/card_layer.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <deque>
#include <vector>

namespace zelvo {

namespace {

std::shared_ptr<Clock> &releaseClockSlot()
{
    static std::shared_ptr<Clock> clock;
    return clock;
}

std::shared_ptr<Clock> releaseClock()
{
    std::shared_ptr<Clock> &slot = releaseClockSlot();
    if (!slot)
        slot = Clock::system();
    return slot;
}

/// GUI thread only, like every release.
qsizetype g_pendingReleases = 0;

struct ReleaseBox
{
    std::deque<std::shared_ptr<const void>> owners;
    // Weak: a clock that holds the next slice must not be kept alive by it.
    std::weak_ptr<Clock> clock;
};

/// Every release still under way. Held here as well as by its next scheduled slice: a slice that never runs (the
/// application quits first) must not turn the layers it holds into unreachable memory. Never destroyed, so nothing
/// is freed after the application object is gone. GUI thread only.
std::vector<std::shared_ptr<ReleaseBox>> &liveReleases()
{
    static auto *const boxes = new std::vector<std::shared_ptr<ReleaseBox>>();
    return *boxes;
}

void forget(const std::shared_ptr<ReleaseBox> &box)
{
    std::vector<std::shared_ptr<ReleaseBox>> &boxes = liveReleases();
    boxes.erase(std::remove(boxes.begin(), boxes.end(), box), boxes.end());
}

void dropFront(ReleaseBox &box)
{
    std::shared_ptr<const void> owner = std::move(box.owners.front());
    box.owners.pop_front();
    --g_pendingReleases;
    owner.reset();
}

void scheduleSlice(const std::shared_ptr<ReleaseBox> &box);

void runSlice(const std::shared_ptr<ReleaseBox> &box)
{
    Q_ASSERT(QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread());
    const std::shared_ptr<Clock> clock = box->clock.lock();
    if (!clock) {
        // The clock went away with the slices it held: nobody will run them, so free the rest now.
        while (!box->owners.empty())
            dropFront(*box);
        forget(box);
        return;
    }
    const qint64 start = clock->monotonicMilliseconds();
    for (int dropped = 0; dropped < canvasReleaseBatchSize && !box->owners.empty(); ++dropped) {
        dropFront(*box);
        if (clock->monotonicMilliseconds() - start >= canvasReleaseSliceBudgetMs)
            break;
    }
    if (!box->owners.empty())
        scheduleSlice(box);
    else
        forget(box);
}

void scheduleSlice(const std::shared_ptr<ReleaseBox> &box)
{
    if (const std::shared_ptr<Clock> clock = box->clock.lock())
        clock->schedule(canvasReleasePause, [box] { runSlice(box); });
    else
        runSlice(box);
}

} // namespace

void releaseInSlices(std::vector<std::shared_ptr<const void>> owners)
{
    if (owners.empty())
        return;
    auto box = std::make_shared<ReleaseBox>();
    box->owners.assign(std::make_move_iterator(owners.begin()), std::make_move_iterator(owners.end()));
    box->clock = releaseClock();
    g_pendingReleases += qsizetype(box->owners.size());
    liveReleases().push_back(box);
    // Never inside the call: the caller may still be walking what it handed over.
    scheduleSlice(box);
}

void releaseCardLayersInBatches(QHash<QString, std::shared_ptr<CardLayer>> layers)
{
    std::vector<std::shared_ptr<const void>> owners;
    owners.reserve(size_t(layers.size()));
    for (auto &layer : layers)
        owners.push_back(std::move(layer));
    layers.clear();
    releaseInSlices(std::move(owners));
}

qsizetype pendingSlicedReleases()
{
    return g_pendingReleases;
}

void setSlicedReleaseClock(std::shared_ptr<Clock> clock)
{
    releaseClockSlot() = std::move(clock);
}

CanvasParkingLot::CanvasParkingLot(int depth)
    : BasicCanvasPreparationLot(depth, {&CanvasParkingLot::forgetThumbnail, &releaseCardLayersInBatches})
{
}

bool CanvasParkingLot::retainsThumbnails(const QString &sessionId) const
{
    for (const auto &entry : entries()) {
        if (entry.sessionId == sessionId)
            return entry.retainsThumbnails;
    }
    return false;
}

void CanvasParkingLot::forgetThumbnail(CardLayer &layer)
{
    layer.clearStaleThumbnail();
    ++layer.thumbnailGeneration;
    layer.clearAppliedThumbnailKey();
}

} // namespace zelvo
