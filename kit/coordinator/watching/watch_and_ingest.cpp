/*
 * Sets up the object that watches a space's folders and takes in new files, ties its background
 * flows to its lifetime, and reports whether work is still under way.
 */
#include "kit/coordinator/watching/watch_and_ingest.h"

#include "kit/coordinator/core/space_context.h"
#include "kit/coordinator/watching/watch_admission.h"

namespace zelvo {

namespace {

// Expanded from the same field list as the Field enum, so a field's enum value is its index here.
constexpr bool watchAndIngestFieldObserved[] = {
#define ZELVO_FIELD ZELVO_FIELD_OBSERVED_FLAG
#include "kit/coordinator/watching/watch_and_ingest_fields.h"
#undef ZELVO_FIELD
};

} // namespace

WatchAndIngest::WatchAndIngest(const SpaceContext &space, EditGate &gate, CanvasHistory &history, Host &host,
                               QObject *parent)
    : QObject(parent), m_space(space), m_gate(gate), m_history(history), m_host(host)
{
    assertGuiThread();
}

WatchAndIngest::~WatchAndIngest() = default;

void WatchAndIngest::setSelf(std::weak_ptr<WatchAndIngest> self)
{
    assertGuiThread();
    // Kept weak, since an owning pointer to itself would keep the object alive for good. A flow
    // slot added to the class belongs in the list below.
    m_self = self;
    // Its flows resume only while it lives.
    for (FlowSlot *slot : {&m_reconciliationFlow, &m_watcherStartFlow, &m_backfillScanFlow, &m_ingestFlow,
                           &m_nativeMetaBackfillFlow, &m_imageAspectBackfillFlow, &m_mergedGroupFlow,
                           &m_immediateMergeFlow, &m_groupFrameHealFlow})
        slot->setOwner(self);
}

bool WatchAndIngest::isObserved(Field field) { return watchAndIngestFieldObserved[int(field)]; }

QString WatchAndIngest::fieldName(Field field) { return fieldTableName(field); }

bool WatchAndIngest::hasPendingWork() const
{
    assertGuiThread();
    // The counter also covers merged-group writes, so m_mergedGroupFlow is not asked. The metadata
    // and image aspect back-fills do not count as pending.
    return m_batchesInFlight->load() > 0 || m_watcherStartFlow.isRunning() || m_backfillScanFlow.isRunning()
        || m_reconciliationFlow.isRunning() || m_ingestFlow.isRunning() || m_immediateMergeFlow.isRunning()
        || m_groupFrameHealFlow.isRunning();
}

} // namespace zelvo
