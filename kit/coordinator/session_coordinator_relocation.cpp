// The relocation part's window onto the space: the published snapshot, placing a card in a group and moving it there
// as steps of the canvas history, adding files, the flows' busy state and the command message, and what a run reads.

#include "kit/coordinator/session_coordinator_relocation.h"

#include "kit/base/clock.h"
#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_model/card_move.h"
#include "kit/coordinator/core/canvas_edit_types.h"
#include "kit/coordinator/core/canvas_row_cache.h"
#include "kit/coordinator/core/canvas_step_table.h"
#include "kit/coordinator/core/coordinator_log.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/group_reflow.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/coordinator/editing/card_editing.h"
#include "kit/coordinator/relocation/relocation_rules.h"
#include "kit/coordinator/session_coordinator_part_host.h"
#include "kit/store/session_store.h"
#include "kit/store/store_error.h"
#include "kit/understanding/understanding_batch_callbacks.h"

#include <QUrl>

#include <variant>
#include <vector>

namespace zelvo {

/// Each answer delegates to the coordinator, which owns the part and so outlives this host.
class SessionCoordinator::RelocationHost final : public CoordinatorPartHost<RelocationSuggestions::Host>
{
public:
    using CoordinatorPartHost::CoordinatorPartHost;

    bool positionCardInGroup(const QString &cardId, const QString &leafId) override
    {
        return zelvo::positionCardInGroup(m_c, cardId, leafId);
    }
    RelocationRules::GroupPlacementOutcome
    placeCardsInGroups(const QList<RelocationRules::GroupPlacementRequest> &requests) override
    {
        return zelvo::placeCardsInGroups(m_c, requests);
    }
    bool placeCardsInGroupsInBackground(
        const QList<RelocationRules::GroupPlacementRequest> &requests,
        std::function<CanvasStepOutcome(const RelocationRules::GroupPlacementOutcome &)> finished) override
    {
        return zelvo::placeCardsInGroupsInBackground(m_c, requests, std::move(finished));
    }
    void moveCardIntoGroup(const QString &cardId, const QString &groupId) override
    {
        m_c.cardEditing().moveCards({cardId}, groupId);
    }
    QString canvasUndoGroupName(const QString &groupId) const override
    {
        return m_c.editingCore().canvasUndoGroupName(groupId);
    }
    void runStep(CanvasStep step, const std::function<CanvasStepOutcome()> &body) override
    {
        m_c.history().step(stepRow(step), [&]() -> CanvasStepOutcome { return body(); });
    }
    void addFiles(const QStringList &paths) override
    {
        QList<QUrl> urls;
        for (const QString &path : paths)
            urls.append(QUrl::fromLocalFile(path));
        // The task runs by itself; its end is the canvas that shows the new cards.
        QCoro::Task<void> adding = m_c.addFilesByURLs(urls);
        Q_UNUSED(adding);
    }

    bool isArchived() const override { return m_c.editGate().isArchived(); }
    bool renameOrOrganizeBusy() const override
    {
        return m_c.hasRenameOrOrganizeInFlight() || m_c.renaming().renameError()
            || m_c.audit().applyResultSummary().has_value();
    }
    std::optional<QString> sharedActionBusyReason() const override { return m_c.sharedActionBusyReason(); }
    bool isAuditDocked() const override { return m_c.audit().isAuditDocked(); }
    bool groupNameSuggestionRunning() const override { return m_c.flowFacts().groupNameSuggestionRunning; }
    void setCommandMessage(const QString &message, const std::optional<QString> &detail) override
    {
        m_c.setLastCommandMessage(message);
        if (detail)
            m_c.setLastCommandFeedbackDetail(*detail);
    }
    void showCanvasHint(const QString &hint, const std::optional<QString> &detail) override
    {
        m_c.showCanvasUndoHint(hint, std::nullopt, detail);
    }
    std::shared_ptr<DatabaseQueue> db() const override { return m_c.editingCore().db(); }
    QString sessionId() const override { return m_c.editingCore().sessionId(); }
    QString spaceName() const override { return m_c.spaceName(); }
    UnderstandingBatchCallbacks understandingCallbacks() override { return m_c.understanding().batchCallbacks(); }
    void scheduleRelationScan() override { m_c.related().scheduleRelationScan(); }
    std::function<SpaceModels()> modelChooser() const override { return m_c.context().services().chooseModels; }
    Clock &clock() const override { return *m_c.context().services().clock; }
};

RelocationSuggestions &relocationSuggestions(SessionCoordinator &coordinator)
{
    if (auto *existing = coordinator.findChild<RelocationSuggestions *>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    return *new RelocationSuggestions(coordinator.editGate(),
                                      std::make_unique<SessionCoordinator::RelocationHost>(coordinator), &coordinator);
}

const RelocationSuggestions *existingRelocationSuggestions(const SessionCoordinator &coordinator)
{
    return coordinator.findChild<RelocationSuggestions *>(QString(), Qt::FindDirectChildrenOnly);
}

namespace {

/// Runs `search` with `inputs` completed as the canvas sees the space: the files in the Trash and every card's drawn
/// size, from the published snapshot.
template<typename Search>
auto withCanvasSlotInputs(SessionCoordinator &coordinator, RelocationRules::SlotInputs inputs, Search &&search)
{
    // The references as the canvas shows them: reading every reference of the space again for each accepted card
    // would cost an accept-all of many cards a full read per card on the GUI thread.
    const CanvasSnapshot &snapshot = coordinator.publisher().snapshot();
    for (const FileRefRecord &ref : snapshot.refsById) {
        if (ref.status == FileRefRecord::Status::Trashed)
            inputs.trashedRefIds.insert(ref.id);
    }
    // One sizer for every card of the search, as the canvas sizes them.
    const GroupReflow sizer(snapshot.groups, {}, snapshot.refsById);
    inputs.sizeOf = [&sizer](const CardRecord &card) { return sizer.cardRenderSize(card); };
    return search(std::as_const(inputs));
}

} // namespace

QPointF masonrySlot(SessionCoordinator &coordinator, const QString &cardId, const GroupRecord &group,
                    const QList<CardRecord> &cards, const QList<GroupRecord> &groups,
                    RelocationRules::SlotInputs inputs)
{
    return withCanvasSlotInputs(coordinator, std::move(inputs), [&](const RelocationRules::SlotInputs &completed) {
        return RelocationRules::masonrySlot(cardId, group, cards, groups, completed);
    });
}

namespace {

/// The places a batch of cards takes in their groups and the moves that make them members, against one index of the
/// kept rows; none (logged) when the rows cannot be read or no card finds a place.
struct RelocationBatchPlaces
{
    std::vector<CardMove> places;
    QList<CardGroupChange> changes;
    QSet<QString> placed;
};

std::optional<RelocationBatchPlaces> relocationBatchPlaces(SessionCoordinator &coordinator,
                                                           const QList<RelocationRules::GroupPlacementRequest> &requests)
{
    EditingCore &editing = coordinator.editingCore();
    RelocationBatchPlaces batch;
    try {
        CanvasRowCache::EditWindow rowsWindow(coordinator.publisher().canvasRows());
        const CanvasUndoSnapshot &rows = rowsWindow.rows();
        const auto results = withCanvasSlotInputs(coordinator, {}, [&](const RelocationRules::SlotInputs &inputs) {
            return RelocationRules::placeInGroups(requests, rows.cards, rows.groups, inputs);
        });
        for (qsizetype i = 0; i < requests.size(); ++i) {
            const RelocationRules::GroupPlacementRequest &request = requests.at(i);
            if (const auto *place = std::get_if<RelocationRules::GroupPlacement>(&results.at(i))) {
                batch.places.push_back({request.cardId, place->at.x(), place->at.y(), place->zOrder});
                batch.changes.append({request.cardId, request.groupId});
                batch.placed.insert(request.cardId);
            } else if (std::get<RelocationRules::GroupPlacementFailure>(results.at(i))
                       == RelocationRules::GroupPlacementFailure::ZOrderExhausted) {
                logCoordinatorError(SessionStore::StoreError::zOrderExhausted(editing.sessionId()));
            }
        }
    } catch (const std::exception &error) {
        logCoordinatorError(error);
        return std::nullopt;
    }
    if (batch.places.empty())
        return std::nullopt;
    return batch;
}

} // namespace

RelocationRules::GroupPlacementOutcome placeCardsInGroups(
    SessionCoordinator &coordinator, const QList<RelocationRules::GroupPlacementRequest> &requests)
{
    const std::optional<RelocationBatchPlaces> batch = relocationBatchPlaces(coordinator, requests);
    if (!batch)
        return {};
    // The places, the memberships and the groups' re-layout in one write: one commit, one sync.
    const std::optional<bool> whole = coordinator.cardEditing().placeAndMoveCardsTogether(batch->places, batch->changes);
    if (!whole)
        return {};
    return {batch->placed, !*whole};
}

bool placeCardsInGroupsInBackground(
    SessionCoordinator &coordinator, const QList<RelocationRules::GroupPlacementRequest> &requests,
    std::function<CanvasStepOutcome(const RelocationRules::GroupPlacementOutcome &)> finished)
{
    Q_ASSERT(finished);
    const std::optional<RelocationBatchPlaces> batch = relocationBatchPlaces(coordinator, requests);
    if (!batch)
        return false;
    EditGate &gate = coordinator.editGate();
    const bool started = coordinator.cardEditing().placeAndMoveCardsInBackground(
        batch->places, batch->changes, CanvasStep::AcceptSuggestions,
        [&gate, placed = batch->placed, finished = std::move(finished)](std::optional<bool> whole) {
            gate.endBackgroundEdit();
            if (!whole)
                return finished({});
            return finished({placed, !*whole});
        });
    // Held before the event loop runs again: no other edit comes between the rows the places were found on and the
    // writes, and the writes end (on a later turn) before the gate opens.
    if (started)
        gate.beginBackgroundEdit();
    return started;
}

bool positionCardInGroup(SessionCoordinator &coordinator, const QString &cardId, const QString &leafId)
{
    EditingCore &editing = coordinator.editingCore();
    try {
        CanvasRowCache::EditWindow rowsWindow(coordinator.publisher().canvasRows());
        const CanvasUndoSnapshot &rows = rowsWindow.rows();
        const QList<CardRecord> cards = rows.cards;
        const QList<GroupRecord> groups = rows.groups;
        const auto group = std::find_if(groups.cbegin(), groups.cend(),
                                        [&](const GroupRecord &each) { return each.id == leafId; });
        if (group == groups.cend())
            return false;
        const std::optional<qint64> zOrder = RelocationRules::familyZOrder(cardId, *group, cards, groups);
        if (!zOrder)
            throw SessionStore::StoreError::zOrderExhausted(editing.sessionId());
        const QPointF at = masonrySlot(coordinator, cardId, *group, cards, groups, {});
        SessionStore(editing.db()).updateCardPosition(cardId, at.x(), at.y(), *zOrder, editing.sessionId());
        return true;
    } catch (const std::exception &error) {
        logCoordinatorError(error);
        return false;
    }
}

} // namespace zelvo
