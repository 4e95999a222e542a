/*
 * Prepares the hand-off of canvas cards or a group to an agent application and holds the result as
 * a pending draft. A request captures the selection from the current snapshot, reads the notes and
 * the space's name from the store on a worker, and then publishes the completed draft. An
 * in-flight flag admits one request at a time, and a generation number discards an answer that was
 * cancelled while on its way. The drag state kept beside this helps decide whether a dock item
 * accepts a drop.
 */
#include "kit/coordinator/docks/agent_handoff.h"

#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/base/named_pools.h"
#include "kit/coordinator/core/coordinator_log.h"
#include "kit/coordinator/core/run_off_gui_thread.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/coordinator/core/agent_dock_identity.h"
#include "kit/coordinator/docks/app_dock_controller.h"
#include "kit/dock/agent_context_failure.h"
#include "kit/dock/app_dock_system_performing.h"
#include "kit/database/session_record.h"
#include "kit/store/session_store.h"
#include "kit/store/understanding_facts.h"

#include <algorithm>

namespace zelvo {

namespace {

// isObserved() indexes this table by the value of the field, so the entries must stand in the
// order of the Field enum.
constexpr bool agentHandoffFieldObserved[] = {
#define ZELVO_FIELD ZELVO_FIELD_OBSERVED_FLAG
#include "kit/coordinator/docks/agent_handoff_fields.h"
#undef ZELVO_FIELD
};

bool takesAgentHandoff(const QString &bundleIdentifier)
{
    return agentHandoffClientOf(bundleIdentifier).has_value();
}

} // namespace

AgentHandoff::AgentHandoff(const SpaceContext &space, const SnapshotPublisher &publisher,
                           const AppDockController &dock, Host &host, QObject *parent)
    : QObject(parent), m_space(space), m_publisher(publisher), m_dock(dock), m_host(host)
{
    assertGuiThread();
}

AgentHandoff::~AgentHandoff() = default;

bool AgentHandoff::isObserved(Field field) { return agentHandoffFieldObserved[int(field)]; }

QString AgentHandoff::fieldName(Field field) { return fieldTableName(field); }

void AgentHandoff::didBeginAgentContextDragCards(const QStringList &cardIds)
{
    assertGuiThread();
    // A drag carries cards or a group, never what an earlier drag carried.
    setAgentContextDragGroupID(std::nullopt);
    setAgentContextDragCardIDs(cardIds);
}

void AgentHandoff::didBeginDraggingOutGroup(const QString &groupId)
{
    assertGuiThread();
    // The cards are cleared before the group is set, so that the two are not both present even
    // between the calls.
    setAgentContextDragCardIDs(std::nullopt);
    setAgentContextDragGroupID(groupId);
}

void AgentHandoff::clearDragState()
{
    assertGuiThread();
    setAgentContextDragGroupID(std::nullopt);
    setAgentContextDragCardIDs(std::nullopt);
}

bool AgentHandoff::allowsAgentContextGroupDrop() const
{
    assertGuiThread();
    const AppDockPresentation &dock = m_dock.presentation();
    for (const QList<AppDockItem> *items : {&dock.pinnedItems, &dock.dynamicItems}) {
        for (const AppDockItem &item : *items) {
            // One suitable item, pinned or dynamic, is enough; an item without an application URL
            // does not count.
            if (item.applicationURL && takesAgentHandoff(item.bundleIdentifier))
                return true;
        }
    }
    return false;
}

bool AgentHandoff::canAcceptAgentContextDrop(const AppDockItem &item) const
{
    assertGuiThread();
    // The item must be available and the drag must be leaving the canvas. Beyond that, either a
    // dock drag session or a remembered group is needed; remembered card ids alone do not suffice.
    return m_host.isDraggingOut() && item.isAvailable() && takesAgentHandoff(item.bundleIdentifier)
        && (m_host.hasAppDockDragSession() || m_agentContextDragGroupID);
}

bool AgentHandoff::canPrepareSelectedAgentContext() const
{
    assertGuiThread();
    // A spatial selection of groups rules the hand-off out, even when cards are selected as well.
    if (!m_host.spatialSelectionGroupIds().isEmpty())
        return false;
    return !m_host.selectedCardIds().isEmpty() || m_host.selectedGroupId().has_value();
}

bool AgentHandoff::prepareSelectedAgentContext(const AppDockItem &item)
{
    assertGuiThread();
    if (!canPrepareSelectedAgentContext())
        return false;
    const CanvasSnapshot &snapshot = m_publisher.snapshot();
    const QSet<QString> &selected = m_host.selectedCardIds();
    QList<CardRecord> cards;
    for (const CardRecord &card : snapshot.cards) {
        if (selected.contains(card.id))
            cards.append(card);
    }
    // Ordered by id, so the files come in the same order wherever the cards stand in the snapshot.
    std::stable_sort(cards.begin(), cards.end(), [](const CardRecord &a, const CardRecord &b) { return a.id < b.id; });
    QList<QUrl> fileURLs;
    for (const CardRecord &card : std::as_const(cards)) {
        const auto ref = snapshot.refsById.constFind(card.fileRefId);
        // A card whose reference is missing from the snapshot contributes no file, though its id
        // still goes into the list below.
        if (ref != snapshot.refsById.constEnd())
            fileURLs.append(QUrl::fromLocalFile(ref->currentPath));
    }
    QStringList cardIds(selected.begin(), selected.end());
    // A set has no dependable order; sorting makes the same selection give the same list.
    std::sort(cardIds.begin(), cardIds.end());
    return requestAgentContext(fileURLs, m_host.selectedGroupId(), cardIds, item);
}

bool AgentHandoff::requestAgentContext(const QList<QUrl> &fileURLs, const std::optional<QString> &groupID,
                                       const std::optional<QStringList> &cardIDs, const AppDockItem &item)
{
    assertGuiThread();
    // One hand-off at a time, never over a dock confirmation; other applications take none.
    if (m_pendingAgentContextDraft || m_agentContextRequestInFlight || m_dock.pendingAppDockOpenRequest())
        return false;
    const std::optional<AgentContextClient> client = agentHandoffClientOf(item.bundleIdentifier);
    if (!client)
        return false;
    // An empty last known path is passed on as none, so that it is not taken for a path to try.
    const std::optional<AppDockResolvedApplication> application
        = findDockApplication(*m_space.services().appDockSystem, item.bundleIdentifier,
                              item.lastKnownPath.isEmpty() ? std::nullopt : std::optional(item.lastKnownPath));
    if (!application)
        return false;

    // The selection is taken from the canvas now; its notes and the space's name follow from the store.
    try {
        // The empty space name and the empty last argument stand in for what the store has yet to
        // supply; completeAgentContextDraft() fills in the name and the notes.
        AgentContextDraft draft = AgentContextDraft::capture(*client, application->path(), QString(),
                                                             m_publisher.snapshot(), fileURLs, groupID, cardIDs, {});
        // An earlier error is cleared only once the capture has succeeded; the refusals above
        // leave it standing.
        setAgentContextError(std::nullopt);
        completeAgentContextDraft(std::move(draft));
        // True means that the request was accepted, not that the draft is ready. A failure to read
        // the store shows up later as the context error.
        return true;
    } catch (const AgentContextFailure &) {
        // A capture failure of this type is only reported, while other exceptions are logged as
        // well.
        setAgentContextError(ReportedError::from(std::current_exception()));
        return false;
    } catch (const std::exception &) {
        logCaught();
        setAgentContextError(ReportedError::from(std::current_exception()));
        return false;
    }
}

void AgentHandoff::completeAgentContextDraft(AgentContextDraft draft)
{
    struct StoreReading
    {
        // The worker returns its error as a value, next to whatever it read, so that the callback
        // can report it.
        QHash<QString, QString> notes;
        QString spaceName;
        std::exception_ptr error;
    };
    QStringList refIds;
    for (const AgentContextDraft::File &file : std::as_const(draft.files))
        refIds.append(file.reference.id);
    // If the number was 4, this request carries 5. A cancel meanwhile makes it 6, and the answer
    // carrying 5 is ignored.
    const quint64 generation = m_agentContextRequestGeneration + 1;
    setAgentContextRequestGeneration(generation);
    setAgentContextRequestInFlight(true);
    runOffGuiThread(
        this, NamedPools::userInitiated(),
        [db = m_space.db(), sessionId = m_space.sessionId(), refIds] {
            StoreReading reading;
            try {
                SessionStore store(db);
                // Without files there are no notes to look up, but the space's name is still read.
                if (!refIds.isEmpty()) {
                    const QHash<QString, UnderstandingFacts> facts = store.understandingFacts(refIds);
                    for (auto fact = facts.constBegin(); fact != facts.constEnd(); ++fact) {
                        if (fact->note)
                            reading.notes.insert(fact.key(), *fact->note);
                    }
                }
                reading.spaceName = store.session(sessionId).name;
            } catch (const std::exception &) {
                logCaught();
                reading.error = std::current_exception();
            }
            return reading;
        },
        [this, generation, draft = std::move(draft)](StoreReading reading) mutable {
            // A cancelled request, or one overtaken by a later one, never lands.
            if (generation != m_agentContextRequestGeneration)
                return;
            // Lowered only after the generation check, because an overtaken answer must not clear
            // the flag that a newer request has raised.
            setAgentContextRequestInFlight(false);
            if (reading.error) {
                // The draft is dropped here without becoming pending, so a new request can be made
                // straight away.
                setAgentContextError(ReportedError::from(reading.error));
                return;
            }
            draft.spaceName = reading.spaceName;
            // A file without a stored note keeps what the capture gave it.
            for (AgentContextDraft::File &file : draft.files) {
                const auto note = reading.notes.constFind(file.reference.id);
                if (note != reading.notes.constEnd())
                    file.note = *note;
            }
            setPendingAgentContextDraft(std::move(draft));
        });
}

void AgentHandoff::cancelAgentContext()
{
    assertGuiThread();
    // The worker is not stopped; raising the number is what makes its answer void. The flag can
    // therefore be lowered at once, and a new request need not wait for the old reading.
    setAgentContextRequestGeneration(m_agentContextRequestGeneration + 1);
    setAgentContextRequestInFlight(false);
    setPendingAgentContextDraft(std::nullopt);
}

void AgentHandoff::dismissAgentContextError()
{
    assertGuiThread();
    setAgentContextError(std::nullopt);
}

} // namespace zelvo
