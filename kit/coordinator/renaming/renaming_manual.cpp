// The manual rename of one card's file: the typed name, cleaned, becomes a proposal of one entry once a re-check on
// a worker found the file still present, in place and outside the Trash.

#include "kit/coordinator/renaming/renaming.h"

#include "kit/base/named_pools.h"
#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/coordinator/core/coordinator_log.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/coordinator/renaming/rename_resolution.h"
#include "kit/vocabulary/canvas_feedback_localization.h"

#include <QFileInfo>

namespace zelvo {

// Travels by value with the check. The worker takes only db, sessionId and refId from it; the
// remaining members record what the GUI thread saw at the start, so that the returning finding can
// be compared with the state of that later moment.
struct Renaming::ManualRecheck
{
    std::shared_ptr<DatabaseQueue> db;
    QString sessionId;
    QString refId;
    /// The reference as the snapshot showed it when the check started.
    FileRefRecord::Status status = FileRefRecord::Status::Ok;
    QString path;
    // Cancelling and each newly started rename raise m_renameGeneration, so a check holding an
    // older number knows it was overtaken.
    qint64 generation = 0;
    OptRenameInput input;
    QString cardId;
    QString cleanedName;
};

// Status and path are read back from the store after the refresh, so they may differ from those
// the snapshot showed.
struct Renaming::RecheckedRef
{
    FileRefStore::RefreshOutcome outcome = FileRefStore::RefreshOutcome::unchanged();
    FileRefRecord::Status status = FileRefRecord::Status::Ok;
    QString currentPath;
};

// Returns as soon as the check is started; the proposal or the refusal comes later from
// decideManualRename. While another rename task runs or a proposal is open, the call does nothing.
void Renaming::runManualRename(const QString &cardId, const QString &newName)
{
    assertGuiThread();
    if (m_renameTask || m_renameProposal || !m_gate.orderChangeAvailability().isAvailable())
        return;
    // A name of which cleaning leaves nothing ends here without an error, and the input stays
    // open.
    const QString cleaned = RenameResolution::cleanedName(newName);
    if (cleaned.isEmpty())
        return;
    const std::optional<QString> refId = snapshotRefIdOf(cardId);
    if (!refId) {
        setRenameInput(std::nullopt);
        setRenameError(CanvasFeedbackLocalization::renameMissing());
        return;
    }
    const FileRefRecord &ref = *m_host.publishedSnapshot().refsById.constFind(*refId);
    // Raised before it is copied into the check: from 4 the counter goes to 5 and the check
    // carries 5. A cancel then makes it 6, and the check is dropped on its return.
    setRenameGeneration(m_renameGeneration + 1);
    ManualRecheck recheck{.db = m_space.db(),
                          .sessionId = m_space.sessionId(),
                          .refId = *refId,
                          .status = ref.status,
                          .path = ref.currentPath,
                          .generation = m_renameGeneration,
                          .input = m_renameInput,
                          .cardId = cardId,
                          .cleanedName = cleaned};
    setRenameTask(m_recheckFlow.start(
        [recheck = std::move(recheck)](FlowSlot::Flow flow) { return runManualRecheck(flow, recheck); }));
}

QCoro::Task<void> Renaming::runManualRecheck(FlowSlot::Flow flow, ManualRecheck recheck)
{
    // The refresh and its read-back use a store of their own; nothing of the part is touched off the GUI thread.
    auto checking = flow.run(
        NamedPools::userInitiated(),
        [db = recheck.db, sessionId = recheck.sessionId, refId = recheck.refId]() -> std::optional<RecheckedRef> {
            try {
                const FileRefStore store(db, sessionId);
                FileRefStore::RefreshOutcome outcome = store.refresh(refId);
                const FileRefRecord ref = store.ref(refId);
                return RecheckedRef{std::move(outcome), ref.status, ref.currentPath};
            } catch (const std::exception &error) {
                logCoordinatorError(error);
            } catch (...) {
                logCaught();
            }
            // An empty result stands for a check that threw; decideManualRename turns it into the
            // verification error.
            return std::nullopt;
        },
        FlowSlot::Resume::WhileOwnerLives);
    // Two layers: the outer optional is empty when the flow delivered no result, the inner one
    // when the check itself failed.
    const std::optional<std::optional<RecheckedRef>> checked = co_await checking;
    const std::shared_ptr<Renaming> self = flow.resume<Renaming>(FlowSlot::Resume::WhileOwnerLives);
    if (!checked || !self)
        co_return;
    const std::optional<RecheckedRef> &found = *checked;
    // What the disk showed reaches the canvas even when the rename itself was abandoned meanwhile.
    if (found)
        self->reflectRecheck(recheck, *found);
    // An overtaken check leaves m_renameTask alone, since by now it may belong to a newer rename.
    if (flow.isCancelled() || recheck.generation != self->m_renameGeneration)
        co_return;
    // Emptied before the decision, so that a refusal or a dropped finding does not leave the task
    // set and block the next rename.
    self->setRenameTask({});
    self->decideManualRename(recheck, found);
}

void Renaming::reflectRecheck(const ManualRecheck &recheck, const RecheckedRef &found)
{
    // A relocation is passed on with its whole outcome and asks for no rebuild here.
    if (found.outcome.kind() == FileRefStore::RefreshOutcome::Kind::Relocated) {
        m_host.reflectRefRelocated(recheck.refId, found.outcome);
        return;
    }
    // Without a relocation, only a status or path that differs from the snapshot's is worth a
    // rebuild, and an archived space gets none.
    if ((found.status != recheck.status || found.currentPath != recheck.path) && !m_gate.isArchived())
        m_host.rebuildForChangedRef();
}

void Renaming::decideManualRename(const ManualRecheck &recheck, const std::optional<RecheckedRef> &found)
{
    // The user closed or switched the input, or edits are refused now: the finding is dropped.
    if (!m_gate.orderChangeAvailability().isAvailable() || m_renameInput != recheck.input)
        return;
    // A refusal closes the input and puts the error in its place.
    const auto refuse = [this](const QString &error) {
        setRenameInput(std::nullopt);
        setRenameError(error);
    };
    if (!found)
        return refuse(CanvasFeedbackLocalization::renameVerificationFailed());
    // Tested before presence, so a file lying in the Trash gets the Trash message and not the one
    // for a missing file.
    if (FileRefStore::isInTrash(found->currentPath))
        return refuse(CanvasFeedbackLocalization::renameInTrash());
    // The card must also still point to the checked reference. A card that has lost its reference
    // yields an empty optional, which equals no id, and is refused as missing.
    if (!FileRefRecord::isOnDisk(found->status) || snapshotRefIdOf(recheck.cardId) != recheck.refId)
        return refuse(CanvasFeedbackLocalization::renameMissing());
    setRenameApplyFailedCount(0);
    setRenameError(std::nullopt);
    RenameProposal proposal;
    // The old name comes from the refreshed path: if the snapshot showed /docs/a.txt and the check
    // found /docs/b.txt, the entry reads b.txt.
    proposal.entries.append(RenameProposal::RenameEntry{.fileRefId = recheck.refId,
                                                              .oldName = QFileInfo(found->currentPath).fileName(),
                                                              .newName = recheck.cleanedName});
    assignRenameProposal(proposal);
    setRenameInput(std::nullopt);
}

} // namespace zelvo
