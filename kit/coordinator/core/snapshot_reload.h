#pragma once

#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/coordinator/core/canvas_row_cache.h"
#include "kit/database/database_stamp.h"
#include "kit/coordinator/session_coordinator_types.h"

#include <QFuture>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QObject;

namespace zelvo {

/// What one reload of the canvas snapshot is for. Requests that meet while a reload runs are merged into one.
struct SnapshotReloadRequest
{
    RebuildReason reason = RebuildReason::PositionOnly;
    QSet<QString> invalidatedRefIds;
    bool animate = false;
    /// References whose groups are laid out again once the snapshot is in.
    QSet<QString> reflowRefIds;
    /// Run on the GUI thread once a reload that covers this request was delivered, or when it is dropped.
    std::vector<std::function<void()>> whenSettled;

    /// Content beats positions, the id sets and continuations add up, and an animated request animates.
    void merge(SnapshotReloadRequest other);

    /// Adds a continuation and answers a future that finishes when it runs. Only the continuation holds the promise
    /// behind it, so a request dropped unserved (its space closed first) finishes the future as cancelled: whoever
    /// awaits it goes on either way. Keep the future, never a promise of your own, across the wait.
    QFuture<void> settledFuture();
};

/// What a new snapshot changes against the one published before it, as far as publishing it needs to know. Works
/// on values only, so a reload finds it on its worker instead of comparing every reference on the GUI thread.
struct SnapshotChanges
{
    /// The files behind the cards changed in a way the related-files panel shows: references added or removed, a
    /// new path or status, or other relation groups.
    bool relatedFiles = true;
    /// The first calendar block whose focused day is set and differs from the one it had before.
    std::optional<QString> newlyFocusedCalendarBlock;

    static SnapshotChanges between(const CanvasSnapshot &previous, const CanvasSnapshot &next);
    /// The same, off the GUI thread, for a snapshot read to follow `previous`: `next` also learns which of its records
    /// changed, so that the views showing `previous` compare only those.
    static SnapshotChanges describing(const CanvasSnapshot &previous, CanvasSnapshot &next);
};

/// A snapshot read off the GUI thread, with the database stamp it reflects (none when a write raced the read), the
/// caller's note of what it had published when the read began, and the changes against that published snapshot.
struct LoadedSnapshot
{
    CanvasSnapshot snapshot;
    std::optional<DatabaseStamp> stamp;
    qint64 basis = 0;
    SnapshotChanges changes;
    /// The space's canvas rows read at `stamp` with the snapshot, for the next edit to start from; none when the
    /// load read none or no stamp holds.
    std::shared_ptr<CanvasRowCache::ReadAhead> rows;
};

/// Reloads the canvas snapshot on a worker and hands the finished value to the GUI thread in one queued call, so a
/// space with many cards never stalls the GUI while it reloads. One load runs at a time: requests that arrive
/// meanwhile become exactly one follow-up, and the result of a load with a follow-up waiting is dropped, so only the
/// newest snapshot is delivered.
///
/// `prepare` runs on the GUI thread at the start of each load and returns the work for the worker, which must not
/// touch any QObject. `deliver` runs on the thread of `context`; it answers false when its state moved on since the
/// load began, and the same request is then loaded again. Continuations it leaves in the request run after it.
class SnapshotReloader final
{
public:
    using Load = std::function<LoadedSnapshot()>;
    using Prepare = std::function<Load()>;
    using Deliver = std::function<bool(const LoadedSnapshot &loaded, SnapshotReloadRequest &request)>;

    SnapshotReloader(QObject *context, Prepare prepare, Deliver deliver);
    /// Drops what runs; nothing is delivered and no continuation runs afterwards.
    ~SnapshotReloader();
    SnapshotReloader(const SnapshotReloader &) = delete;
    SnapshotReloader &operator=(const SnapshotReloader &) = delete;

    void request(SnapshotReloadRequest request);
    /// Drops the running load's result and the follow-up; their continuations run at once.
    void cancel();
    /// A load runs (or its result is on its way).
    bool isBusy() const;

private:
    struct State;
    static void startLoad(const std::shared_ptr<State> &state);
    static void loadFinished(const std::weak_ptr<State> &weak, qint64 generation, LoadedSnapshot loaded);

    std::shared_ptr<State> m_state;
};

} // namespace zelvo
