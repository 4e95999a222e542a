/*
 * Merges requests to reload a canvas snapshot so that one wanted load runs at a time, and works
 * out what a new snapshot changes against the one before it. A request starts a load or, while one
 * runs, joins a single follow-up. When the load comes back on the context's thread, its result is
 * delivered, dropped, or dropped and read again for the merged requests. Loads hold the shared
 * state weakly and carry its generation, so a result that outlives the reloader or a cancel is
 * released unpublished.
 */
#include "kit/coordinator/core/snapshot_reload.h"

#include "kit/base/named_pools.h"
#include "kit/canvas_model/canvas_record_changes.h"
#include "kit/coordinator/core/watch_work.h"
#include "kit/database/block_config.h"
#include "kit/database/calendar_block_configuration.h"

#include <QPointer>
#include <QPromise>
#include <QThread>

namespace zelvo {

namespace {

std::optional<QString> focusedSlot(const GroupRecord &group)
{
    if (!group.blockConfig || !group.blockConfig->calendar)
        return std::nullopt;
    return group.blockConfig->calendar->focusedSlot;
}

bool relatedFilesChanged(const CanvasSnapshot &previous, const CanvasSnapshot &next)
{
    // With equal counts, looking up the earlier ids in the new table is enough: for {a, b} against
    // {a, c} the sizes match, but b is not found, so the files changed.
    if (previous.refsById.size() != next.refsById.size())
        return true;
    // An edit's snapshot made from its rows carries the published references as they are: one shared table holds
    // the same records, so there is nothing to compare file by file.
    if (!previous.refsById.isSharedWith(next.refsById)) {
        for (auto it = previous.refsById.cbegin(); it != previous.refsById.cend(); ++it) {
            const auto now = next.refsById.constFind(it.key());
            if (now == next.refsById.constEnd() || now->currentPath != it->currentPath || now->status != it->status)
                return true;
        }
    }
    return previous.relationGroups != next.relationGroups;
}

// Goes by the new group order and stops at the first match. A calendar that is new with a slot
// focused counts, as does one whose focus moved to another slot; one whose focus was cleared does
// not.
std::optional<QString> firstNewlyFocusedCalendarBlock(const CanvasSnapshot &previous, const CanvasSnapshot &next)
{
    QHash<QString, const GroupRecord *> previousById;
    for (const GroupRecord &group : previous.groups)
        previousById.insert(group.id, &group);
    for (const GroupRecord &group : next.groups) {
        if (group.kind != GroupRecord::Kind::Calendar)
            continue;
        const std::optional<QString> slot = focusedSlot(group);
        if (!slot)
            continue;
        const GroupRecord *before = previousById.value(group.id);
        if (!before || focusedSlot(*before) != slot)
            return group.id;
    }
    return std::nullopt;
}

} // namespace

SnapshotChanges SnapshotChanges::between(const CanvasSnapshot &previous, const CanvasSnapshot &next)
{
    return SnapshotChanges{relatedFilesChanged(previous, next), firstNewlyFocusedCalendarBlock(previous, next)};
}

// Unlike `between`, also writes the record changes into `next`, so they travel with the snapshot
// and hold only against this `previous`.
SnapshotChanges SnapshotChanges::describing(const CanvasSnapshot &previous, CanvasSnapshot &next)
{
    next.recordChanges = CanvasRecordChanges::between(previous, next);
    return between(previous, next);
}

void SnapshotReloadRequest::merge(SnapshotReloadRequest other)
{
    // The search-set reason wins from either side; otherwise this request keeps its own reason.
    if (other.reason == RebuildReason::SearchSetMayChange)
        reason = RebuildReason::SearchSetMayChange;
    invalidatedRefIds.unite(other.invalidatedRefIds);
    animate = animate || other.animate;
    reflowRefIds.unite(other.reflowRefIds);
    for (std::function<void()> &continuation : other.whenSettled)
        whenSettled.push_back(std::move(continuation));
}

QFuture<void> SnapshotReloadRequest::settledFuture()
{
    // Shared because `std::function` needs a copyable callable and `QPromise` can only be moved.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> settled = promise->future();
    // The promise's last holder: destroying an unrun continuation destroys the promise, which cancels the future.
    whenSettled.push_back([promise = std::move(promise)] { promise->finish(); });
    return settled;
}

struct SnapshotReloader::State
{
    QPointer<QObject> context;
    Prepare prepare;
    Deliver deliver;
    bool running = false;
    /// One more at every cancel: a load started before publishes nothing.
    qint64 generation = 0;
    // What the running load serves. It and `followUp` are filled only while `running` is true.
    SnapshotReloadRequest current;
    std::optional<SnapshotReloadRequest> followUp;
};

namespace {

void runAll(std::vector<std::function<void()>> continuations)
{
    for (const std::function<void()> &continuation : continuations)
        continuation();
}

/// A load nobody takes holds the only copy of a whole space's snapshot and rows: they are let go on a worker, as a
/// replaced snapshot is, not on the GUI thread.
void releaseUndelivered(LoadedSnapshot loaded)
{
    NamedPools::start(watchUtilityPool(), [dropped = std::make_shared<LoadedSnapshot>(std::move(loaded))]() mutable {
        dropped.reset();
    });
}

} // namespace

void SnapshotReloader::loadFinished(const std::weak_ptr<State> &weak, qint64 generation, LoadedSnapshot loaded)
{
    const std::shared_ptr<State> state = weak.lock();
    // A load started at generation 0 and cancelled comes back to generation 1 and is dropped, even
    // if a newer load is running by then.
    if (!state || state->generation != generation) {
        releaseUndelivered(std::move(loaded));
        return;
    }
    if (state->followUp) {
        releaseUndelivered(std::move(loaded));
        // Something changed while this load ran: its result may already be old. Load once more for everyone.
        SnapshotReloadRequest next = std::move(state->current);
        next.merge(std::move(*state->followUp));
        state->followUp.reset();
        state->current = std::move(next);
        startLoad(state);
        return;
    }
    // Taken out and marked idle before `deliver`, which may call `request` itself: were `running`
    // still true, that request would wait as a follow-up to a load that has already ended.
    SnapshotReloadRequest request = std::exchange(state->current, {});
    state->running = false;
    if (!state->deliver(loaded, request)) {
        releaseUndelivered(std::move(loaded));
        // Keeps its continuations; joins a load that `deliver` may have asked for itself.
        if (state->running) {
            if (state->followUp)
                state->followUp->merge(std::move(request));
            else
                state->followUp = std::move(request);
        } else {
            state->current = std::move(request);
            startLoad(state);
        }
        return;
    }
    // Empty when `deliver` moved the request into a later reload; its continuations then run when
    // that one settles.
    runAll(std::move(request.whenSettled));
}

void SnapshotReloader::startLoad(const std::shared_ptr<State> &state)
{
    Q_ASSERT(state->context && QThread::currentThread() == state->context->thread());
    state->running = true;
    const qint64 generation = state->generation;
    const std::weak_ptr<State> weak = state;
    // `prepare` runs here, on the context's thread, and only the callable it returns goes to the
    // pool. Each retry thus captures the state published at that moment.
    runOffGuiThread(state->context.data(), snapshotReloadPool(), state->prepare(),
                    [weak, generation](LoadedSnapshot loaded) { loadFinished(weak, generation, std::move(loaded)); });
}

SnapshotReloader::SnapshotReloader(QObject *context, Prepare prepare, Deliver deliver)
    : m_state(std::make_shared<State>())
{
    Q_ASSERT(context && prepare && deliver);
    m_state->context = context;
    m_state->prepare = std::move(prepare);
    m_state->deliver = std::move(deliver);
}

// Does not cancel: continuations still waiting are destroyed unrun with the state, so their
// futures end cancelled.
SnapshotReloader::~SnapshotReloader() = default;

void SnapshotReloader::request(SnapshotReloadRequest request)
{
    if (!m_state->context)
        return;
    if (!m_state->running) {
        m_state->current = std::move(request);
        startLoad(m_state);
    } else if (m_state->followUp) {
        m_state->followUp->merge(std::move(request));
    } else {
        // Not merged into `current`, since the running load may have read the database before the
        // change behind this request.
        m_state->followUp = std::move(request);
    }
}

// The worker is not interrupted; its result is dropped on return. Continuations run although
// nothing was published, and last, so that one may request a new load from the idle state.
void SnapshotReloader::cancel()
{
    ++m_state->generation;
    m_state->running = false;
    SnapshotReloadRequest dropped = std::exchange(m_state->current, {});
    if (m_state->followUp)
        dropped.merge(std::exchange(m_state->followUp, std::nullopt).value());
    runAll(std::move(dropped.whenSettled));
}

bool SnapshotReloader::isBusy() const { return m_state->running; }

} // namespace zelvo
