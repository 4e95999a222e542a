// Archiving and reactivating the open space.

#include "kit/coordinator/session_coordinator.h"

#include "kit/base/clock.h"
#include "kit/coordinator/coordinator_log.h"
#include "kit/store/session_store.h"
#include "kit/vocabulary/kit_localization.h"

namespace zelvo {

void SessionCoordinator::archiveCurrentSession()
{
    assertGuiThread();
    if (isIngestPlacementInFlight()) {
        // The placement's last step archives once the cards are written.
        m_archiveAfterIngestPlacement = true;
        abandonInFlightIngest();
        return;
    }
    if (isArchived())
        return;

    // The write comes first: a space whose archive failed keeps its history and stays editable.
    try {
        m_sessionStore->archive(m_sessionId, m_services.clock->now());
    } catch (const std::exception &error) {
        logError(error);
        setLastCommandMessage(KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "归档失败，空间保持原样")));
        setLastCommandFeedbackDetail(QString::fromUtf8(error.what()));
        return;
    }

    cancelPendingHistoryRestore();
    abandonInFlightIngest();
    m_history->clear();
    setCanvasUndoHint(std::nullopt);
    setCanvasUndoHintReason(std::nullopt);
    setCanvasUndoHintDetail(std::nullopt);
    m_canvasUndoHintTask.cancel();
    m_canvasUndoHintTask = TaskHandle();
    m_editGate->markArchived();
    // The stack browse closes with the read-only space; its host clears the presentation.
    if (m_stackBrowsePresentation)
        setStackBrowsePresentation(std::nullopt);
}

// The one way back from the archive, whoever asks (the space settings, the archived-spaces sheet, an undo of an
// applied plan): the stored status first, then the flag and the folder watch that the archived space went without.
bool SessionCoordinator::reactivateCurrentSession()
{
    assertGuiThread();
    try {
        m_sessionStore->reactivate(m_sessionId, m_services.clock->now());
    } catch (const std::exception &error) {
        logError(error);
        return false;
    }
    reactivateInPlace();
    return true;
}

void SessionCoordinator::reactivateInPlace()
{
    assertGuiThread();
    if (!isArchived())
        return;
    m_editGate->markActive();
    startWatching();
}

} // namespace zelvo
