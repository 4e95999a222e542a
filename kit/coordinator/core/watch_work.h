#pragma once

#include "kit/coordinator/core/run_off_gui_thread.h"

#include <QThreadPool>

#include <functional>
#include <utility>
#include <vector>

namespace zelvo {

/// The named pools of the watching and ingest flows (see `NamedPools`): scans and reconciliations at low priority,
/// ingest reading and placing at normal priority.
QThreadPool &watchUtilityPool();
QThreadPool &ingestPool();
/// One thread: watcher starts and stops run in the order they were asked for.
QThreadPool &watcherActorPool();
/// One thread: snapshot reloads of all coordinators, one after the other.
QThreadPool &snapshotReloadPool();
/// One thread: the stored status of open spaces (archive, reactivation), written in the order asked for, so that
/// their results come back in that order too.
QThreadPool &spaceStatusPool();

/// Time the GUI thread spends in the phases of watching, reloading and ingesting, gathered only while enabled (the
/// watch benchmark enables it to show where a stall comes from). Costs one atomic read per phase otherwise. Phases
/// whose names say "worker" time work that runs off the GUI thread, beside it.
class WatchPhaseTimer final
{
public:
    struct Figure
    {
        const char *phase = nullptr;
        int count = 0;
        double totalMs = 0;
        double longestMs = 0;
    };

    static void setEnabled(bool enabled);
    /// The figures gathered since the last call, in the order the phases first ran; clears them.
    static std::vector<Figure> take();

    /// Times one run of `phase` (a string literal) from construction to destruction.
    explicit WatchPhaseTimer(const char *phase);
    ~WatchPhaseTimer();
    WatchPhaseTimer(const WatchPhaseTimer &) = delete;
    WatchPhaseTimer &operator=(const WatchPhaseTimer &) = delete;

private:
    const char *m_phase;
    qint64 m_startNs = -1;
};

} // namespace zelvo
