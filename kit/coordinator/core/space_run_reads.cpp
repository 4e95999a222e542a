/*
 * Reads the language anchor and then the space's record in separate tries, so a failed anchor ends
 * the read while a failed record still leaves the anchor usable.
 */
#include "kit/coordinator/core/space_run_reads.h"

#include "kit/coordinator/core/coordinator_log.h"
#include "kit/coordinator/core/language_anchor_prediction.h"
#include "kit/database/session_record.h"
#include "kit/store/session_store.h"

namespace zelvo {

SpaceRunReads readSpaceForModelRun(const std::shared_ptr<DatabaseQueue> &db, const QString &sessionId,
                                   CanonicalLanguage interfaceAnchor)
{
    SpaceRunReads reads;
    const SessionStore store(db);
    try {
        reads.anchor = predictedAnchor(store, interfaceAnchor);
    } catch (const std::exception &error) {
        logCoordinatorError(error);
        return reads;
    }
    try {
        // A throw from this lookup comes before both assignments, so name and intent keep their
        // defaults together.
        const SessionRecord record = store.session(sessionId);
        reads.spaceName = record.name;
        reads.intent = record.spaceDescription;
    } catch (const std::exception &error) {
        // Only the prompt is poorer for it.
        logCoordinatorError(error);
    }
    return reads;
}

} // namespace zelvo
