// The coordinator's side of canvas editing: what the editing controller reaches of the space, the canvas hint that
// edits and the history show.

#include "kit/coordinator/editing/editing_core.h"
#include "kit/coordinator/session_coordinator_part_host.h"

#include "kit/base/clock.h"

namespace zelvo {

namespace {

// How long a canvas hint stays up before the task scheduled in showCanvasUndoHint clears it. A
// newer hint gets a full duration of its own.
constexpr Clock::Duration hintDuration{3000};

} // namespace

/// The editing controller's window onto the space: each answer delegates to the coordinator's members.
class SessionCoordinator::EditingHost final : public CoordinatorPartHost<EditingCore::Host>
{
public:
    using CoordinatorPartHost::CoordinatorPartHost;

    const QSet<QString> &selectedCardIds() const override { return m_c.m_selection->selectedCardIds(); }
    const std::optional<QString> &selectedGroupId() const override { return m_c.m_selection->selectedGroupId(); }
    const std::optional<QString> &selectedAssociationId() const override
    {
        return m_c.m_selection->selectedAssociationId();
    }
    void selectCards(const QSet<QString> &cardIds) override { m_c.m_selection->selectCards(cardIds); }
    void deselectGroup() override { m_c.m_selection->deselectGroup(); }
    void adoptGroupSelection(const QString &groupId) override { m_c.m_selection->adoptGroupSelection(groupId); }
    void selectAssociation(const QString &associationId) override
    {
        m_c.m_selection->selectAssociation(associationId);
    }
    void clearAssociationSelection() override { m_c.m_selection->clearAssociationSelection(); }

    // One running flow is enough to hold the layouts: a rename or organize in flight, a rename
    // error or apply result still kept, an open compare, or the docked audit. The answer is worked
    // out afresh on each call, so nothing has to be released when a flow ends.
    bool holdsGroupLayouts() const override
    {
        return m_c.hasRenameOrOrganizeInFlight() || m_c.m_renaming->renameError() || m_c.m_audit->applyResultSummary()
            || !m_c.m_viewRequests->compareRefs().isEmpty() || m_c.m_audit->isAuditDocked();
    }
    void showCommandMessage(const QString &message) override { m_c.setLastCommandMessage(message); }
    void clearCommandMessage() override { m_c.setLastCommandMessage(std::nullopt); }
    void showCanvasHint(const QString &hint, const std::optional<ReportedError> &reason,
                        const std::optional<QString> &detail) override
    {
        m_c.showCanvasUndoHint(hint, reason, detail);
    }
    void showCalendarFiles() override { m_c.m_viewRequests->showCalendarFiles(); }
    CreatedEmptyFileIdentity createEmptyFile(const QString &path) const override
    {
        // Goes through the coordinator's stored function, not a fixed call, so a replacement put
        // in that field takes effect here too.
        return m_c.m_createEmptyFileExclusively(path);
    }
    void newReferencesPlaced(const QStringList &refIds) override { m_c.m_watching->schedulePostIngestWork(refIds); }
    void shelfChanged() override
    {
        // The callback starts out empty, so a space where nobody set one skips the call.
        if (m_c.m_onShelfMutation)
            m_c.m_onShelfMutation();
    }
};

std::unique_ptr<EditingCore::Host> SessionCoordinator::Hosts::makeEditingHost(SessionCoordinator &coordinator)
{
    return std::make_unique<EditingHost>(coordinator);
}

// The canvas hint -------------------------------------------------------------------------------------------------

void SessionCoordinator::showCanvasUndoHint(const QString &hint, const std::optional<ReportedError> &reason,
                                            const std::optional<QString> &detail)
{
    assertGuiThread();
    // A reason wins over a detail: given both, the hint keeps the reason and drops the detail. The
    // scheduled task captures this reduced value, not the argument, because it later compares it
    // with the stored detail.
    const std::optional<QString> shownDetail = reason ? std::nullopt : detail;
    setCanvasUndoHint(hint);
    setCanvasUndoHintReason(reason);
    setCanvasUndoHintDetail(shownDetail);
    // Goes up on each call, even when the same text is shown again and the text's own setter sees
    // no difference.
    setCanvasUndoHintSerial(m_canvasUndoHintSerial + 1);

    // Without this the earlier task could clear a repeated hint too soon: the same text shown at 0
    // and again at 2000 would match at 3000 and vanish after 1000 instead of 3000.
    if (m_canvasUndoHintTask)
        m_canvasUndoHintTask.cancel();
    const TaskHandle task = TaskHandle::started();
    setCanvasUndoHintTask(task);
    // The scheduled task holds the coordinator weakly, so a waiting hint does not keep a closed
    // space alive. The task handle is captured by itself and can be finished even when the
    // coordinator is gone.
    const std::weak_ptr<SessionCoordinator> weak = m_self;
    m_services.clock->schedule(hintDuration, [weak, task, hint, shownDetail] {
        const auto self = weak.lock();
        if (!self || task.isCancelled()) {
            task.finish();
            return;
        }
        // Only the hint this clock was started for is cleared.
        if (self->m_canvasUndoHint == hint && self->m_canvasUndoHintDetail == shownDetail) {
            self->setCanvasUndoHint(std::nullopt);
            self->setCanvasUndoHintReason(std::nullopt);
            self->setCanvasUndoHintDetail(std::nullopt);
            // An empty handle tells the next hint that there is no waiting task to cancel.
            self->setCanvasUndoHintTask({});
        }
        task.finish();
    });
}

bool SessionCoordinator::transferToSpace(const CrossSpaceTransferTarget &target, CrossSpaceTransferMode mode,
                                         const QString &destinationSessionId)
{
    // The gate is asked first, and a refusal returns false before the transfer is tried. False can
    // therefore mean either that it could not begin or that the transfer itself returned false.
    return canBeginCrossSpaceTransfer() && m_transferEditing->transferToSpace(target, mode, destinationSessionId);
}

} // namespace zelvo
