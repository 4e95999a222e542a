// Group destinations: the folder each group's files would go to, the user's own folders and keeping files in place,
// the generated folders a run proved, and the language that generated folder names are fixed in.

#include "kit/coordinator/audit/audit.h"
#include "kit/coordinator/core/language_anchor_prediction.h"

#include "kit/apply/apply_engine.h"
#include "kit/coordinator/core/canvas_history.h"
#include "kit/coordinator/core/canvas_step_table.h"
#include "kit/coordinator/core/coordinator_log.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/database/plan_item_record.h"
#include "kit/database/session_record.h"
#include "kit/planner/plan_build_context.h"
#include "kit/store/session_store.h"
#include "kit/vocabulary/canvas_operation_kind.h"
#include "kit/vocabulary/generated_name.h"
#include "kit/vocabulary/kit_localization.h"
#include "kit/vocabulary/timeline_localization.h"

#include <algorithm>

namespace zelvo {

namespace {

std::optional<GroupRecord> findGroup(const std::vector<GroupRecord> &groups, const QString &groupId)
{
    for (const GroupRecord &group : groups) {
        if (group.id == groupId)
            return group;
    }
    return std::nullopt;
}

QString parentFolder(const QString &path)
{
    return PlanBuildContext::parentPath(path);
}

} // namespace

CanonicalLanguage Audit::interfaceAnchor()
{
    return interfaceLanguageAnchor();
}

std::vector<GroupRecord> Audit::withUsableDestinations(std::vector<GroupRecord> groups,
                                                       const PlanBuilder::FSProbe &probe)
{
    const PlanBuildContext context(probe);
    for (GroupRecord &group : groups) {
        // A model's folder that is relative, climbs with "." or "..", or lies in the data folder or a Trash folder
        // is no destination at all: the group falls back to its generated folder.
        if (group.destSource == Source::Ai && group.suggestedDest && !group.suggestedDest->isEmpty()
            && !context.isAcceptableModelDestination(*group.suggestedDest)) {
            group.suggestedDest.reset();
            group.destSource.reset();
        }
    }
    return groups;
}

CanonicalLanguage Audit::queryAnchor() const
{
    assertGuiThread();
    // Read with the snapshot, off the GUI thread.
    const std::optional<CanonicalLanguage> &stored = m_host.publishedSnapshot().languageAnchor;
    return stored ? *stored : interfaceAnchor();
}

QHash<QString, QString> Audit::effectiveGroupDests() const
{
    assertGuiThread();
    // The groups, the base folder, the anchor and which model-written folders are unusable all come with the
    // published snapshot: nothing is read here, neither the database nor the disk.
    const CanvasSnapshot &snapshot = m_host.publishedSnapshot();
    std::vector<GroupRecord> groups(snapshot.groups.cbegin(), snapshot.groups.cend());
    for (GroupRecord &group : groups) {
        if (snapshot.unusableModelDestinationGroupIds.contains(group.id)) {
            group.suggestedDest.reset();
            group.destSource.reset();
        }
    }
    return GroupDestResolver::resolve(std::move(groups), snapshot.destinationBaseDir, queryAnchor());
}

QSet<QString> Audit::landedDefaultGroupIds(const std::vector<PlanItemRecord> &items,
                                           const QHash<QString, QString> &refGroups,
                                           const QHash<QString, QString> &dests)
{
    QSet<QString> landed;
    for (const PlanItemRecord &item : items) {
        if (item.status != PlanItemRecord::Status::Done)
            continue;
        const QString groupId = refGroups.value(item.fileRefId);
        if (groupId.isEmpty() || !dests.contains(groupId))
            continue;
        if (parentFolder(item.toPath) == dests.value(groupId))
            landed.insert(groupId);
    }
    return landed;
}

QHash<QString, QString> Audit::storeLandedDefaultDests(SessionStore &store, const QString &sessionId,
                                                      const std::vector<PlanItemRecord> &items,
                                                      const QHash<QString, QString> &refGroups,
                                                      const QHash<QString, QString> &dests)
{
    const QSet<QString> groupIds = landedDefaultGroupIds(items, refGroups, dests);
    if (groupIds.isEmpty())
        return {};
    QHash<QString, QString> landed;
    try {
        for (const GroupRecord &group : store.groups(sessionId)) {
            if (groupIds.contains(group.id) && !(group.suggestedDest && !group.suggestedDest->isEmpty())
                && dests.contains(group.id))
                landed.insert(group.id, dests.value(group.id));
        }
        if (!landed.isEmpty())
            store.setGroupDests(landed, Source::User, sessionId);
    } catch (...) {
        logCaught(); // no groups read or nothing written: no group gets a folder
        return {};
    }
    return landed;
}

void Audit::adoptStoredDefaultDests(const QHash<QString, QString> &stored)
{
    assertGuiThread();
    if (stored.isEmpty())
        return;
    // The folders are facts of the run: no history entry offers to take them back, and no redo restores a canvas
    // from before them. The snapshot is reloaded after every run anyway.
    m_history.cancelPendingHistoryRestore();
    m_history.truncateCanvasRedoRegion();
    invalidateOpenPreflightAfterDirectMutation();
}

bool Audit::storeGroupDestFact(SessionStore &store, const QString &sessionId, const QString &groupId,
                               const QString &dest)
{
    try {
        const std::optional<GroupRecord> group = findGroup(store.groups(sessionId), groupId);
        // A group gone meanwhile gets nothing; the folder the user chose already is not written again.
        if (!group || (group->suggestedDest == dest && group->destSource == Source::User))
            return false;
        store.setGroupDest(groupId, dest, Source::User, sessionId);
    } catch (...) {
        logCaught(); // the group keeps the folder it had
        return false;
    }
    return true;
}

bool Audit::adoptsGeneratedGroupName(const QString &toPath)
{
    const QStringList components = parentFolder(toPath).split(u'/');
    return std::any_of(components.cbegin(), components.cend(),
                       [](const QString &component) { return GeneratedName::isUnnamedGroupDerived(component); });
}

bool Audit::adoptsGeneratedGroupNames(const std::vector<PlanBuilder::DraftItem> &items)
{
    return std::any_of(items.cbegin(), items.cend(),
                       [](const PlanBuilder::DraftItem &item) { return adoptsGeneratedGroupName(item.toPath); });
}

std::optional<GroupRecord> Audit::writeGroupDest(const QString &groupId, const std::optional<QString> &dest)
{
    std::optional<GroupRecord> group;
    try {
        group = findGroup(m_space.sessionStore().groups(m_space.sessionId()), groupId);
    } catch (const std::exception &error) {
        logCoordinatorError(error);
        return std::nullopt;
    }
    // Asking again for the folder the user already chose writes nothing; a model's folder becomes the user's.
    if (group && group->suggestedDest == dest && (!dest || group->destSource == Source::User))
        return std::nullopt;
    try {
        m_space.sessionStore().setGroupDest(groupId, dest, dest ? std::optional(Source::User) : std::nullopt,
                                            m_space.sessionId());
    } catch (const std::exception &error) {
        logCoordinatorError(error);
        return std::nullopt;
    }
    if (!group)
        return std::nullopt; // the store took the write for a group it did not list
    invalidateOpenPreflightAfterDirectMutation();
    m_host.rebuild(RebuildReason::SearchSetMayChange);
    return group;
}

void Audit::setGroupDestination(const QString &groupId, const std::optional<QString> &dest)
{
    assertGuiThread();
    if (!m_gate.orderChangeAvailability().isAvailable())
        return;
    m_history.step(stepRow(CanvasStep::SetGroupDestination), [&]() -> CanvasStepOutcome {
        const std::optional<GroupRecord> before = writeGroupDest(groupId, dest);
        if (!before)
            return CanvasStepOutcome::unchanged();
        return CanvasStepOutcome::recorded(TimelineLocalization::setGroupDestination(before->name, !dest),
                                           CanvasOperationKind::SetGroupDest);
    });
}

void Audit::setGroupKeepingFilesInPlace(const QString &groupId, bool keepInPlace)
{
    assertGuiThread();
    if (!m_gate.orderChangeAvailability().isAvailable())
        return;
    std::optional<GroupRecord> group;
    try {
        group = findGroup(m_space.sessionStore().groups(m_space.sessionId()), groupId);
    } catch (const std::exception &error) {
        logCoordinatorError(error);
        return;
    }
    if (!group)
        return;
    const GroupRecord::Action target = keepInPlace ? GroupRecord::Action::Keep : GroupRecord::Action::Move;
    // A group the clean-up suggested is not the user's to keep or move from here.
    if (group->action == GroupRecord::Action::CleanupSuggest || group->action == target)
        return;
    const QString name = group->name;
    m_history.step(stepRow(CanvasStep::KeepGroupFilesInPlace), [&] {
        try {
            m_space.sessionStore().setGroupAction(groupId, target, m_space.sessionId());
        } catch (const std::exception &error) {
            logCoordinatorError(error);
            return CanvasStepOutcome::unchanged();
        }
        invalidateOpenPreflightAfterDirectMutation();
        m_host.rebuild(RebuildReason::SearchSetMayChange);
        return CanvasStepOutcome::recorded(TimelineLocalization::setGroupKeepingFilesInPlace(keepInPlace, name),
                                           CanvasOperationKind::SetGroupAction);
    });
}

void Audit::toggleGroupKeepingFilesInPlace(const QString &groupId)
{
    assertGuiThread();
    const QList<GroupRecord> &groups = m_host.publishedSnapshot().groups;
    const auto group =
        std::find_if(groups.cbegin(), groups.cend(), [&](const GroupRecord &g) { return g.id == groupId; });
    if (group == groups.cend())
        return;
    setGroupKeepingFilesInPlace(groupId, group->action != GroupRecord::Action::Keep);
}

} // namespace zelvo
