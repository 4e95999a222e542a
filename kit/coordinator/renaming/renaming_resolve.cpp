// The proposal under review and its debounced resolution against the disk.

#include "kit/coordinator/renaming/renaming.h"

#include "kit/base/named_pools.h"
#include "kit/coordinator/core/coordinator_log.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/coordinator/renaming/rename_resolution.h"
#include "kit/skills/rename_resolver.h"
#include "kit/store/session_store.h"

namespace zelvo {

// Turns a stored rename proposal into a map of how its entries land on disk. Storing a proposal
// reaches scheduleRenameResolve through the field's reaction; a debounce timer then starts a flow
// that reads the references and probes the disk on a worker, and the map is stored back on the GUI
// thread. The handle in m_renameResolveTask names the current attempt: the timer callback and the
// flow each compare it with their own copy and drop out once a newer proposal has replaced it.
void Renaming::assignRenameProposal(const OptRenameProposal &proposal)
{
    assertGuiThread();
    setRenameProposal(proposal);
}

void Renaming::didSetRenameProposal(const OptRenameProposal &) { scheduleRenameResolve(); }

void Renaming::scheduleRenameResolve()
{
    assertGuiThread();
    // The pending resolution, waiting or running, never publishes.
    if (m_resolveTimer) {
        m_space.services().clock->cancel(*m_resolveTimer);
        m_resolveTimer.reset();
    }
    m_resolveFlow.cancel();
    // An attempt that finds itself replaced leaves without finishing its handle, so an open one is
    // finished here as well as cancelled.
    if (m_renameResolveTask && !m_renameResolveTask.isFinished()) {
        m_renameResolveTask.cancel();
        m_renameResolveTask.finish();
    }
    if (!m_renameProposal) {
        setRenameResolved({});
        setRenameResolveTask({});
        return;
    }
    const TaskHandle task = TaskHandle::started();
    setRenameResolveTask(task);
    // The timer holds only a weak pointer, so a waiting resolution does not keep this object
    // alive.
    m_resolveTimer = m_space.services().clock->schedule(resolveDebounce, [weak = m_self, task] {
        const std::shared_ptr<Renaming> self = weak.lock();
        if (!self || task.isCancelled() || self->m_renameResolveTask != task)
            return;
        self->m_resolveTimer.reset();
        self->recomputeRenameResolved();
    });
}

void Renaming::recomputeRenameResolved()
{
    assertGuiThread();
    if (!m_renameProposal) {
        setRenameResolved({});
        return;
    }
    // A copy, so the worker keeps its own entries when the proposal is replaced meanwhile.
    QList<RenameProposal::RenameEntry> entries = m_renameProposal->entries;
    m_resolveFlow.start([entries = std::move(entries)](FlowSlot::Flow flow) { return runResolution(flow, entries); });
}

QCoro::Task<void> Renaming::runResolution(FlowSlot::Flow flow, QList<RenameProposal::RenameEntry> entries)
{
    std::shared_ptr<Renaming> self = flow.resume<Renaming>();
    if (!self)
        co_return;
    const TaskHandle task = self->m_renameResolveTask;
    // The references and the disk are read on a worker; only the finished map reaches the GUI thread.
    auto resolving = flow.run(NamedPools::userInitiated(), [db = self->m_space.db(), sessionId = self->m_space.sessionId(),
                                                            entries = std::move(entries)] {
        std::vector<FileRefRecord> refs;
        try {
            refs = SessionStore(db).refsForCards(sessionId);
        } catch (const std::exception &error) {
            logCoordinatorError(error); // no reference is usable: every entry stays as it is, until the next try
        }
        const QList<RenameProposal::RenameEntry> current = RenameResolution::withCurrentNames(entries, refs);
        return RenameResolver::resolve(current, refs, PlanBuilder::FSProbe::live()).display;
    });
    // Released before the wait, so that the suspended coroutine does not keep this object alive
    // while the disk is read.
    self.reset();
    std::optional<RenameResolvedMap> resolved = co_await resolving;
    if (!resolved)
        co_return;
    self = flow.resume<Renaming>();
    if (!self || self->m_renameResolveTask != task)
        co_return;
    // The map is stored before the task finishes, so a finished task means that its result is
    // already in place.
    self->setRenameResolved(std::move(*resolved));
    task.finish();
}

} // namespace zelvo
