#include "kit/coordinator/core/edit_gate.h"

#include "kit/coordinator/core/space_context.h"
#include "kit/database/session_record.h"
#include "kit/store/session_store.h"
#include "kit/vocabulary/canvas_feedback_localization.h"
#include "kit/vocabulary/read_only_gate_copy.h"

namespace zelvo {

namespace {

constexpr bool editGateFieldObserved[] = {
#define ZELVO_FIELD ZELVO_FIELD_OBSERVED_FLAG
#include "kit/coordinator/core/edit_gate_fields.h"
#undef ZELVO_FIELD
};

/// Whether the space's record says archived; a failed read counts as active.
bool readIsArchived(const SpaceContext &context)
{
    try {
        return context.sessionStore().session(context.sessionId()).status == SessionRecord::Status::Archived;
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace

EditGate::EditGate(const SpaceContext &context, std::optional<bool> archivedReadAhead)
{
    assertGuiThread();
    m_isArchived = archivedReadAhead ? *archivedReadAhead : readIsArchived(context);
}

void EditGate::readArchivedState(const SpaceContext &context)
{
    assertGuiThread();
    setIsArchived(readIsArchived(context));
}

EditGate::~EditGate() = default;

bool EditGate::isObserved(Field field) { return editGateFieldObserved[int(field)]; }

QString EditGate::fieldName(Field field) { return fieldTableName(field); }

ActionAvailability EditGate::orderChangeAvailability() const
{
    assertGuiThread();
    // Both put cards on the canvas, and both are over within moments.
    if (m_isIngestPlacementInFlight || m_isBackgroundEditInFlight)
        return ActionAvailability::unavailable(CanvasFeedbackLocalization::ingestPlacing());
    if (m_isArchived)
        return ActionAvailability::unavailable(ReadOnlyGateCopy::archivedSpaceReadOnly());
    return ActionAvailability::available();
}

ActionAvailability EditGate::openCloseAvailability() const
{
    assertGuiThread();
    // A toggle records the kept rows as its state before; while an edit's writes run on a worker those rows may
    // predate its commit, and undoing the toggle would put back rows the edit has replaced.
    if (m_isBackgroundEditInFlight)
        return ActionAvailability::unavailable(CanvasFeedbackLocalization::ingestPlacing());
    if (m_isArchived)
        return ActionAvailability::unavailable(ReadOnlyGateCopy::archivedSpaceReadOnly());
    return ActionAvailability::available();
}

void EditGate::markArchived() { setIsArchived(true); }

void EditGate::markActive() { setIsArchived(false); }

void EditGate::beginIngestPlacement() { setIsIngestPlacementInFlight(true); }

void EditGate::endIngestPlacement() { setIsIngestPlacementInFlight(false); }

void EditGate::beginBackgroundEdit()
{
    assertGuiThread();
    Q_ASSERT_X(!m_isBackgroundEditInFlight, "EditGate::beginBackgroundEdit", "one background edit at a time");
    setIsBackgroundEditInFlight(true);
}

void EditGate::endBackgroundEdit()
{
    assertGuiThread();
    setIsBackgroundEditInFlight(false);
}

} // namespace zelvo
