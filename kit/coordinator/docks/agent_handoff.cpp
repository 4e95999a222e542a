#include "kit/coordinator/docks/agent_handoff.h"

#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_model/group_hierarchy.h"
#include "kit/coordinator/core/coordinator_log.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/coordinator/docks/agent_dock_identity.h"
#include "kit/coordinator/docks/app_dock_controller.h"
#include "kit/dock/agent_context_failure.h"
#include "kit/dock/app_dock_system_performing.h"
#include "kit/database/session_record.h"
#include "kit/store/session_store.h"
#include "kit/store/understanding_facts.h"

#include <QDir>

#include <algorithm>

namespace zelvo {

namespace {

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
            if (item.applicationURL && takesAgentHandoff(item.bundleIdentifier))
                return true;
        }
    }
    return false;
}

bool AgentHandoff::canAcceptAgentContextDrop(const AppDockItem &item) const
{
    assertGuiThread();
    return m_host.isDraggingOut() && item.isAvailable() && takesAgentHandoff(item.bundleIdentifier)
        && (m_host.hasAppDockDragSession() || m_agentContextDragGroupID);
}

bool AgentHandoff::canPrepareSelectedAgentContext() const
{
    assertGuiThread();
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
    std::stable_sort(cards.begin(), cards.end(), [](const CardRecord &a, const CardRecord &b) { return a.id < b.id; });
    QList<QUrl> fileURLs;
    for (const CardRecord &card : std::as_const(cards)) {
        const auto ref = snapshot.refsById.constFind(card.fileRefId);
        if (ref != snapshot.refsById.constEnd())
            fileURLs.append(QUrl::fromLocalFile(ref->currentPath));
    }
    QStringList cardIds(selected.begin(), selected.end());
    std::sort(cardIds.begin(), cardIds.end());
    return requestAgentContext(fileURLs, m_host.selectedGroupId(), cardIds, item);
}

QStringList AgentHandoff::noteRefIds(const QList<QUrl> &fileURLs, const std::optional<QString> &groupID,
                                     const std::optional<QStringList> &cardIDs) const
{
    const CanvasSnapshot &snapshot = m_publisher.snapshot();
    QStringList refIds;
    if (groupID || cardIDs) {
        const QStringList wanted = groupID ? GroupHierarchy::memberCardIds(*groupID, snapshot.groups, snapshot.cards) : *cardIDs;
        const QSet<QString> wantedIds(wanted.begin(), wanted.end());
        for (const CardRecord &card : snapshot.cards) {
            if (wantedIds.contains(card.id))
                refIds.append(card.fileRefId);
        }
        return refIds;
    }
    QSet<QString> paths;
    for (const QUrl &url : fileURLs)
        paths.insert(QDir::cleanPath(url.toLocalFile()));
    for (const FileRefRecord &ref : snapshot.refsById) {
        if (paths.contains(QDir::cleanPath(ref.currentPath)))
            refIds.append(ref.id);
    }
    return refIds;
}

bool AgentHandoff::requestAgentContext(const QList<QUrl> &fileURLs, const std::optional<QString> &groupID,
                                       const std::optional<QStringList> &cardIDs, const AppDockItem &item)
{
    assertGuiThread();
    // One hand-off at a time, never over a dock confirmation; other applications take none.
    if (m_pendingAgentContextDraft || m_dock.pendingAppDockOpenRequest())
        return false;
    const std::optional<AgentContextClient> client = agentHandoffClientOf(item.bundleIdentifier);
    if (!client)
        return false;
    const std::optional<AppDockResolvedApplication> application
        = findDockApplication(*m_space.services().appDockSystem, item.bundleIdentifier,
                              item.lastKnownPath.isEmpty() ? std::nullopt : std::optional(item.lastKnownPath));
    if (!application)
        return false;

    try {
        const QStringList refIds = noteRefIds(fileURLs, groupID, cardIDs);
        QHash<QString, QString> notes;
        if (!refIds.isEmpty()) {
            const QHash<QString, UnderstandingFacts> facts = m_space.sessionStore().understandingFacts(refIds);
            for (auto fact = facts.constBegin(); fact != facts.constEnd(); ++fact) {
                if (fact->note)
                    notes.insert(fact.key(), *fact->note);
            }
        }
        const QString spaceName = m_space.sessionStore().session(m_space.sessionId()).name;
        AgentContextDraft draft = AgentContextDraft::capture(*client, application->path(), spaceName,
                                                             m_publisher.snapshot(), fileURLs, groupID, cardIDs, notes);
        setPendingAgentContextDraft(std::move(draft));
        setAgentContextError(std::nullopt);
        return true;
    } catch (const AgentContextFailure &) {
        setAgentContextError(ReportedError::from(std::current_exception()));
        return false;
    } catch (const std::exception &) {
        logCaught();
        setAgentContextError(ReportedError::from(std::current_exception()));
        return false;
    }
}

void AgentHandoff::cancelAgentContext()
{
    assertGuiThread();
    setPendingAgentContextDraft(std::nullopt);
}

void AgentHandoff::dismissAgentContextError()
{
    assertGuiThread();
    setAgentContextError(std::nullopt);
}

} // namespace zelvo
