// `kitctl session play --db FILE --space ID < script.json`: opens a space through the same coordinator the window
// uses, on a manual clock, and runs a JSON list of operations against it, printing one JSON line per operation.
//
// Operations ({"op": NAME, ...}):
//   select {"cards"?: [id], "group"?: id|null, "association"?: id|null, "spatialGroups"?: [id]}
//                                  writes the given selection fields (a group first: it empties the spatial set)
//   clearSelection                 empties every selection field
//   selectionKind                  the kind of the current selection
//   selectedBlock                  the flow or calendar block the whole selection lies in
//   orderChangeAvailability        whether the space accepts changes now, and the refusal text
//   languageChangeBlocked          whether the AI content language may not be switched now
//   transferDestinations           the other spaces cards may be copied or moved to
//   newEmptyFile {"path"}          creates an empty file where nothing exists, and reports its identity
//   state                          the observed fields that are plain values
//   snapshot                       the canvas snapshot
//   wait {"advanceMs"?: N}         runs pending work (after moving the manual clock forward by N ms)
// Canvas editing (each answers {"recorded", "label"?} from the undo stack, plus its own result where it has one):
//   applyCardMoves {"moves"?: [{"cardId","x","y","zOrder"?}], "groupChanges"?: [{"cardId","group": id|null}],
//                   "raise"?: {"groupIds","cardIds"}, "label"?, "preserveLooseCardOrder"?}
//   moveCards {"cards": [id], "group": id|null}
//   createGroupSelecting / groupCards {"cards"}       moveCardsToNewGroup {"cards", "name", "collapseLarge"?}
//   dissolveGroup / removeGroup {"group"}             confirmPendingGroupDissolve / confirmPendingGroupRemove
//   toggleGroupCollapsed {"group"}                    materializeGroupVisibility {"groups", "collapsed", "all"?}
//   toggleCardPreview {"cards"}                       moveGroup {"group", "frame": [x, y, w, h]}
//   applyGroupMoves {"groups"?: [{"group", "frame"}], "moves"?, "raise"?}
//   liftSubgroup {"group", "frame", "moves"?}         reparentPlainGroup {"group", "into", "frame", "moves"?}
//   stowAllGroups / restoreGroupPositions             materializeGroupStow {"direction": "stowAll"|"restorePositions"}
//   undo / redo (through the restore queue)          jump {"position"} (0: the starting point)
//   history (the operation history rows)             undoApply / retry / rollback (the space's applied plans)
//   removeCard {"card"}                               setGroupKeepingFilesInPlace {"group", "keep"}
//   commitGroupRename {"group", "name"}               doomedGroups {"groups": [[refId]], "unsorted"?: [refId]}
// Selection reports, links and islands:
//   canvasViewDidChangeSelection {"cards", "groups"?}  canvasViewDidSelectGroup / adoptGroupSelection {"group"}
//   raiseGroupIsland {"group"}                         createAssociation {"from", "to"} (card ids)
//   selectAssociation / deleteAssociation {"association"}
//   setAssociationLabel {"association", "label": text|null}
//   setAssociationDirection {"association", "direction": "none"|"forward"|"backward"}
//   toggleShowAllAssociations
// Blocks and drops:
//   createBlock {"kind": "flow"|"calendar", "cards"?: [id], "at"?: [x, y]}  (cards, or an empty block at the point)
//   convertGroup {"group", "kind"}                    convertBlockToPlainGroup {"block"}
//   dropSelection {"groups"?: [{"group", "frame"}], "moves"?, "groupChanges"?: [{"cardId","group": id|null}],
//                  "parentChanges"?: [{"group", "parent": id|null}], "raise"?: {"groupIds","cardIds"}}
//   dropGroup {"group", "block", "at": [x, y]}        moveSubgroup {"group", "at": [x, y]}
//   createNewFile {"kind": "plainText"|"markdown", "at": [x, y]}  (in the space's default folder)
//   materializeAssignSlots {"block", "assignments": [{"stage": id|day|null, "files": [refId]}]}
//   renameStage {"block", "stage", "name"}  addStage {"block"}  removeStage {"block", "stage"}
//   moveStage {"block", "from", "to"}  setStageDestination {"block", "stage", "directory": path|null}
//   setStageColor {"block", "stage", "color": text|null}
//   setCalendarMode {"block", "mode": "week"|"month"}  navigateCalendar {"block", "steps"}
//   focusCalendarSlot {"block", "slot": id|null}
//   scheduleCalendarItems {"block", "cards"?: [id], "groups"?: [id], "day": "yyyy-MM-dd"|null}
// Card copies and group layout:
//   copyCardsToGroups {"moves": [{"cardId","x","y"}], "toGroups"?: {cardId: groupId}}  (loose without an entry)
//   performGroupLayout {"group", "action": "arrange"|"toggleAutomatic"|"fit", "rule"?: "compact"|"name"|...}
//   arrangeGroup {"group", "rule"}  setGroupAutoArrange {"group", "enabled"}  fitGroupToContents {"group"}
//   resizeGroup {"group", "frame": [x, y, w, h]}  setGroupDisplayStyle {"group", "style": "cards"|"thumbnails"}
//   reorderThumbnailMember {"member", "group", "index"}  canEditGroupLayout / canSetGroupDisplayStyle {"group"}
// Watching and new files:
//   watch / stopWatching           starts (stops) watching the space's folders
//   pending                        the new-file state: pending paths, arrivals, toast, scan truncation, ingest
//   merge {"paths"?}               merges pending files as loose cards (all of them without "paths")
//   mergeGroup {"paths", "directory"}   merges pending files of one folder as a group
//   ignore {"paths"?} / ignoreDirectory {"path"} / revert    ignores pending files or a folder, reverts the last
//   cancelIngest / archive / reactivate
//   wait {"pendingCount"?: N}      also waits (up to 30 s) for watcher batches and ingests, and for N pending files
// A refused or failed operation prints {"op", "error": {"case", "message"}} and the player goes on.

#include "tools/kitctl/kitctl.h"

#include <QDeadlineTimer>
#include <QThread>

#include "kit/base/clock.h"
#include "kit/base/named_pools.h"
#include "kit/canvas_model/canvas_selection_drop.h"
#include "kit/coordinator/coordinator_orderings.h"
#include "kit/database/calendar_day.h"
#include "kit/coordinator/empty_file_creation.h"
#include "kit/coordinator/selection_kind.h"
#include "kit/canvas_model/canvas_viewport.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/coordinator/transfer_destinations.h"
#include "kit/database/database_error.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/database/json_decoding_error.h"
#include "kit/database/plan_record.h"
#include "kit/database/session_record.h"
#include "kit/store/session_store.h"
#include "kit/store/store_error.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>

namespace zelvo::kitctl {

namespace {

using nlohmann::json;

const char *const kUsage = "usage: kitctl session play --db FILE --space ID < script.json\n";

/// A refused operation: reported as its own JSON line, and the script goes on.
struct OperationError
{
    std::string errorCase;
    QString message;
};

// Command line ---------------------------------------------------------------------------------------------------

CommandSpec playSpec()
{
    CommandSpec spec;
    spec.usage = QString::fromLatin1(kUsage);
    spec.valueOptions = {QStringLiteral("space")};
    return spec;
}

// Values as JSON ---------------------------------------------------------------------------------------------------

std::string text(const QString &value)
{
    return value.toStdString();
}

json sortedIds(const QSet<QString> &ids)
{
    json list = json::array();
    for (const QString &id : CoordinatorOrderings::sortedIdentifiers(ids))
        list.push_back(text(id));
    return list;
}

json optionalText(const std::optional<QString> &value)
{
    return value ? json(text(*value)) : json(nullptr);
}

// The fields "state" prints: those whose type has a plain JSON form. Other fields (tasks, views, callbacks, caches)
// are not values and are left out.
template<typename T>
struct FieldJson
{
    static constexpr bool isValue = false;
};
template<>
struct FieldJson<bool>
{
    static constexpr bool isValue = true;
    static json of(bool value) { return value; }
};
template<>
struct FieldJson<qint64>
{
    static constexpr bool isValue = true;
    static json of(qint64 value) { return value; }
};
template<>
struct FieldJson<int>
{
    static constexpr bool isValue = true;
    static json of(int value) { return value; }
};
template<>
struct FieldJson<double>
{
    static constexpr bool isValue = true;
    static json of(double value) { return value; }
};
template<>
struct FieldJson<QString>
{
    static constexpr bool isValue = true;
    static json of(const QString &value) { return text(value); }
};
template<>
struct FieldJson<QStringList>
{
    static constexpr bool isValue = true;
    static json of(const QStringList &value)
    {
        json list = json::array();
        for (const QString &item : value)
            list.push_back(text(item));
        return list;
    }
};
template<>
struct FieldJson<QSet<QString>>
{
    static constexpr bool isValue = true;
    static json of(const QSet<QString> &value) { return sortedIds(value); }
};
template<>
struct FieldJson<RightDock>
{
    static constexpr bool isValue = true;
    static json of(RightDock value) { return text(rightDockRawValue(value)); }
};
template<>
struct FieldJson<FileMoveOutcome>
{
    static constexpr bool isValue = true;
    static json of(const FileMoveOutcome &value)
    {
        static const char *const operations[] = {"move", "copy", "trash"};
        return json{{"planId", text(value.planId)},
                    {"count", value.count},
                    {"operation", operations[int(value.operation)]},
                    {"failed", value.failed}};
    }
};
template<>
struct FieldJson<ApplyResultSummary>
{
    static constexpr bool isValue = true;
    static json of(const ApplyResultSummary &value)
    {
        return json{{"done", value.done}, {"failed", value.failed}, {"notExecuted", value.notExecuted}};
    }
};
template<>
struct FieldJson<ApplyFailure>
{
    static constexpr bool isValue = true;
    static json of(const ApplyFailure &value)
    {
        return json{{"id", text(value.id)}, {"name", text(value.name)}, {"reason", text(value.reason)}};
    }
};
template<>
struct FieldJson<ApplyCompletion>
{
    static constexpr bool isValue = true;
    static json of(const ApplyCompletion &value)
    {
        return json{{"id", text(value.id)},
                    {"name", text(value.name)},
                    {"fromPath", text(value.fromPath)},
                    {"toPath", text(value.toPath)}};
    }
};
template<>
struct FieldJson<DirectoryMoveRequest>
{
    static constexpr bool isValue = true;
    static json of(const DirectoryMoveRequest &value)
    {
        return json{{"cardIds", sortedIds(value.cardIds)},
                    {"directory", text(value.directory)},
                    {"groupId", optionalText(value.groupId)}};
    }
};
template<>
struct FieldJson<PendingAppDockOpenRequest>
{
    static constexpr bool isValue = true;
    static json of(const PendingAppDockOpenRequest &value)
    {
        return json{{"bundleIdentifier", text(value.bundleIdentifier)},
                    {"applicationName", text(value.applicationName)},
                    {"lastKnownPath", optionalText(value.lastKnownPath)},
                    {"orderedFileRefIds", FieldJson<QStringList>::of(value.orderedFileRefIds)}};
    }
};
template<>
struct FieldJson<AppDockDragSession>
{
    static constexpr bool isValue = true;
    static json of(const AppDockDragSession &value)
    {
        return json{{"fileCount", value.fileCount},
                    {"ineligibleBundleIdentifiers", sortedIds(value.ineligibleBundleIdentifiers)}};
    }
};
template<typename T>
struct FieldJson<std::optional<T>>
{
    static constexpr bool isValue = FieldJson<T>::isValue;
    static json of(const std::optional<T> &value) { return value ? FieldJson<T>::of(*value) : json(nullptr); }
};
template<typename T>
struct FieldJson<QList<T>>
{
    static constexpr bool isValue = FieldJson<T>::isValue;
    static json of(const QList<T> &value)
    {
        json list = json::array();
        for (const T &item : value)
            list.push_back(FieldJson<T>::of(item));
        return list;
    }
};

/// One field of a table of the coordinator or of one of its parts (`Owner`), when it is observed and a value.
template<typename Owner, typename T>
void addField(json &state, typename Owner::Field field, const char *name, const T &value)
{
    if constexpr (FieldJson<T>::isValue) {
        if (Owner::isObserved(field))
            state[name] = FieldJson<T>::of(value);
    }
}

json stateJson(const SessionCoordinator &coordinator)
{
    json state = json::object();
#define ZELVO_FIELD(kind, Type, name, Name, initial)                                                                \
    addField<SessionCoordinator>(state, SessionCoordinator::Field::name, #name, coordinator.name());
#include "kit/coordinator/session_coordinator_fields.h"
#undef ZELVO_FIELD
#define ZELVO_FIELD(kind, Type, name, Name, initial)                                                                \
    addField<EditGate>(state, EditGate::Field::name, #name, coordinator.editGate().name());
#include "kit/coordinator/core/edit_gate_fields.h"
#undef ZELVO_FIELD
    const CanvasHistory &history = coordinator.history();
#define ZELVO_FIELD(kind, Type, name, Name, initial)                                                                \
    addField<CanvasHistory>(state, CanvasHistory::Field::name, #name, history.name());
#include "kit/coordinator/core/canvas_history_fields.h"
#undef ZELVO_FIELD
    return state;
}

json snapshotJson(const CanvasSnapshot &snapshot)
{
    json cards = json::array();
    for (const CardRecord &card : snapshot.cards) {
        cards.push_back(json{{"id", text(card.id)},
                             {"fileRefId", text(card.fileRefId)},
                             {"groupId", optionalText(card.groupId)},
                             {"x", card.x},
                             {"y", card.y},
                             {"zOrder", card.zOrder},
                             {"slot", optionalText(card.slot)},
                             {"slotOrder", card.slotOrder}});
    }
    json groups = json::array();
    for (const GroupRecord &group : snapshot.groups) {
        groups.push_back(json{{"id", text(group.id)},
                              {"name", text(group.name)},
                              {"kind", text(groupKindRawValue(group.kind))},
                              {"parentId", optionalText(group.parentId)},
                              {"frame", {{"x", group.x}, {"y", group.y}, {"w", group.w}, {"h", group.h}}},
                              {"collapsed", group.collapsed},
                              {"zOrder", group.zOrder},
                              {"slot", optionalText(group.slot)}});
    }
    QList<FileRefRecord> refs = snapshot.refsById.values();
    CoordinatorOrderings::sortFileIdentifierOrder(refs);
    json refsJson = json::array();
    for (const FileRefRecord &ref : refs) {
        refsJson.push_back(json{{"id", text(ref.id)},
                                {"currentPath", text(ref.currentPath)},
                                {"status", text(fileRefStatusRawValue(ref.status))},
                                {"spaceCount", snapshot.spaceCountByRefId.value(ref.id)}});
    }
    json associations = json::array();
    for (const AssociationRecord &association : snapshot.associations) {
        associations.push_back(json{{"id", text(association.id)},
                                    {"fromRefId", text(association.fromRefId)},
                                    {"toRefId", text(association.toRefId)}});
    }
    json relations = json::array();
    for (const RelationGroupWithMembers &relation : snapshot.relationGroups) {
        json members = json::array();
        for (const RelationMemberRecord &member : relation.members)
            members.push_back(text(member.refId));
        relations.push_back(json{{"id", text(relation.group.id)}, {"members", members}});
    }
    return json{{"cards", cards},           {"groups", groups},           {"refs", refsJson},
                {"associations", associations}, {"relationGroups", relations}};
}

json selectionKindJson(const SelectionKind &kind)
{
    return std::visit(
        [](const auto &value) -> json {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, SelectionKind::SpatialSelection>)
                return json{{"kind", "spatialSelection"},
                            {"groupIds", sortedIds(value.groupIds)},
                            {"cardIds", sortedIds(value.cardIds)}};
            else if constexpr (std::is_same_v<T, SelectionKind::SingleCard>)
                return json{{"kind", "singleCard"}, {"cardId", text(value.cardId)}};
            else if constexpr (std::is_same_v<T, SelectionKind::MultiCard>)
                return json{{"kind", "multiCard"}, {"cardIds", sortedIds(value.cardIds)}};
            else if constexpr (std::is_same_v<T, SelectionKind::Group>)
                return json{{"kind", "group"}, {"groupId", text(value.groupId)}};
            else if constexpr (std::is_same_v<T, SelectionKind::Association>)
                return json{{"kind", "association"}, {"associationId", text(value.associationId)}};
            else
                return json{{"kind", "none"}};
        },
        kind.value);
}

// Arguments of one operation ----------------------------------------------------------------------------------------

QString textArgument(const json &step, const char *key)
{
    if (!step.contains(key) || !step.at(key).is_string())
        throw OperationError{"invalidArgument", QStringLiteral("\"%1\" must be a text").arg(QLatin1String(key))};
    return QString::fromStdString(step.at(key).get<std::string>());
}

std::optional<QString> optionalTextArgument(const json &step, const char *key)
{
    if (step.at(key).is_null())
        return std::nullopt;
    return textArgument(step, key);
}

QSet<QString> idSetArgument(const json &step, const char *key)
{
    const json &value = step.at(key);
    if (!value.is_array())
        throw OperationError{"invalidArgument", QStringLiteral("\"%1\" must be a list of ids").arg(QLatin1String(key))};
    QSet<QString> ids;
    for (const json &item : value) {
        if (!item.is_string())
            throw OperationError{"invalidArgument",
                                 QStringLiteral("\"%1\" must be a list of ids").arg(QLatin1String(key))};
        ids.insert(QString::fromStdString(item.get<std::string>()));
    }
    return ids;
}

// The player -------------------------------------------------------------------------------------------------------

class Player
{
public:
    Player(std::shared_ptr<DatabaseQueue> db, std::shared_ptr<SessionCoordinator> coordinator,
           std::shared_ptr<ManualClock> clock)
        : m_db(std::move(db))
        , m_coordinator(std::move(coordinator))
        , m_clock(std::move(clock))
    {
    }

    /// The result of one operation; throws `OperationError` (or a store's error) for a refused one.
    json run(const QString &op, const json &step)
    {
        using Operation = json (Player::*)(const json &);
        static const std::map<QString, Operation> operations = {
            {QStringLiteral("select"), &Player::select},
            {QStringLiteral("clearSelection"), &Player::clearSelection},
            {QStringLiteral("selectionKind"), &Player::selectionKind},
            {QStringLiteral("selectedBlock"), &Player::selectedBlock},
            {QStringLiteral("orderChangeAvailability"), &Player::orderChangeAvailability},
            {QStringLiteral("languageChangeBlocked"), &Player::languageChangeBlocked},
            {QStringLiteral("transferDestinations"), &Player::transferDestinations},
            {QStringLiteral("newEmptyFile"), &Player::newEmptyFile},
            {QStringLiteral("state"), &Player::state},
            {QStringLiteral("snapshot"), &Player::snapshot},
            {QStringLiteral("wait"), &Player::wait},
            // Canvas editing
            {QStringLiteral("applyCardMoves"), &Player::applyCardMoves},
            {QStringLiteral("moveCards"), &Player::moveCards},
            {QStringLiteral("createGroupSelecting"), &Player::createGroupSelecting},
            {QStringLiteral("groupCards"), &Player::groupCards},
            {QStringLiteral("moveCardsToNewGroup"), &Player::moveCardsToNewGroup},
            {QStringLiteral("dissolveGroup"), &Player::dissolveGroup},
            {QStringLiteral("removeGroup"), &Player::removeGroup},
            {QStringLiteral("confirmPendingGroupDissolve"), &Player::confirmPendingGroupDissolve},
            {QStringLiteral("confirmPendingGroupRemove"), &Player::confirmPendingGroupRemove},
            {QStringLiteral("toggleGroupCollapsed"), &Player::toggleGroupCollapsed},
            {QStringLiteral("materializeGroupVisibility"), &Player::materializeGroupVisibility},
            {QStringLiteral("toggleCardPreview"), &Player::toggleCardPreview},
            {QStringLiteral("moveGroup"), &Player::moveGroup},
            {QStringLiteral("applyGroupMoves"), &Player::applyGroupMoves},
            {QStringLiteral("liftSubgroup"), &Player::liftSubgroup},
            {QStringLiteral("reparentPlainGroup"), &Player::reparentPlainGroup},
            {QStringLiteral("stowAllGroups"), &Player::stowAllGroups},
            {QStringLiteral("restoreGroupPositions"), &Player::restoreGroupPositions},
            {QStringLiteral("materializeGroupStow"), &Player::materializeGroupStow},
            // Selection reports, links, islands, blocks and drops
            {QStringLiteral("canvasViewDidChangeSelection"), &Player::canvasViewDidChangeSelection},
            {QStringLiteral("canvasViewDidSelectGroup"), &Player::canvasViewDidSelectGroup},
            {QStringLiteral("adoptGroupSelection"), &Player::canvasViewDidSelectGroup},
            {QStringLiteral("raiseGroupIsland"), &Player::raiseGroupIsland},
            {QStringLiteral("createAssociation"), &Player::createAssociation},
            {QStringLiteral("selectAssociation"), &Player::selectAssociation},
            {QStringLiteral("deleteAssociation"), &Player::deleteAssociation},
            {QStringLiteral("setAssociationLabel"), &Player::setAssociationLabel},
            {QStringLiteral("setAssociationDirection"), &Player::setAssociationDirection},
            {QStringLiteral("toggleShowAllAssociations"), &Player::toggleShowAllAssociations},
            {QStringLiteral("createBlock"), &Player::createBlock},
            {QStringLiteral("convertGroup"), &Player::convertGroup},
            {QStringLiteral("convertBlockToPlainGroup"), &Player::convertBlockToPlainGroup},
            {QStringLiteral("dropSelection"), &Player::dropSelection},
            {QStringLiteral("dropGroup"), &Player::dropGroup},
            {QStringLiteral("moveSubgroup"), &Player::moveSubgroup},
            {QStringLiteral("createNewFile"), &Player::createNewFile},
            {QStringLiteral("materializeAssignSlots"), &Player::materializeAssignSlots},
            {QStringLiteral("renameStage"), &Player::renameStage},
            {QStringLiteral("addStage"), &Player::addStage},
            {QStringLiteral("removeStage"), &Player::removeStage},
            {QStringLiteral("moveStage"), &Player::moveStage},
            {QStringLiteral("setStageDestination"), &Player::setStageDestination},
            {QStringLiteral("setStageColor"), &Player::setStageColor},
            {QStringLiteral("setCalendarMode"), &Player::setCalendarMode},
            {QStringLiteral("navigateCalendar"), &Player::navigateCalendar},
            {QStringLiteral("focusCalendarSlot"), &Player::focusCalendarSlot},
            {QStringLiteral("scheduleCalendarItems"), &Player::scheduleCalendarItems},
            // (end of selection reports, links, islands, blocks and drops)
            // Card copies and group layout
            {QStringLiteral("copyCardsToGroups"), &Player::copyCardsToGroups},
            {QStringLiteral("performGroupLayout"), &Player::performGroupLayout},
            {QStringLiteral("arrangeGroup"), &Player::arrangeGroup},
            {QStringLiteral("setGroupAutoArrange"), &Player::setGroupAutoArrange},
            {QStringLiteral("fitGroupToContents"), &Player::fitGroupToContents},
            {QStringLiteral("resizeGroup"), &Player::resizeGroup},
            {QStringLiteral("setGroupDisplayStyle"), &Player::setGroupDisplayStyle},
            {QStringLiteral("reorderThumbnailMember"), &Player::reorderThumbnailMember},
            {QStringLiteral("canEditGroupLayout"), &Player::canEditGroupLayout},
            {QStringLiteral("canSetGroupDisplayStyle"), &Player::canSetGroupDisplayStyle},
            // (end of card copies and group layout)
            // (end of canvas editing)            // Canvas history
            {QStringLiteral("undo"), &Player::historyUndo},
            {QStringLiteral("redo"), &Player::historyRedo},
            {QStringLiteral("jump"), &Player::historyJump},
            {QStringLiteral("history"), &Player::history},
            {QStringLiteral("undoApply"), &Player::undoApply},
            {QStringLiteral("retry"), &Player::retryApply},
            {QStringLiteral("rollback"), &Player::rollbackApply},
            // (end of canvas history)
            // Editing step bodies
            {QStringLiteral("removeCard"), &Player::removeCard},
            {QStringLiteral("setGroupKeepingFilesInPlace"), &Player::setGroupKeepingFilesInPlace},
            {QStringLiteral("commitGroupRename"), &Player::commitGroupRename},
            {QStringLiteral("doomedGroups"), &Player::doomedGroups},
            // (end of editing step bodies)
            // Canvas view requests
            {QStringLiteral("removeCards"), &Player::removeCards},
            {QStringLiteral("toggleGroupKeepingFilesInPlace"), &Player::toggleGroupKeepingFilesInPlace},
            {QStringLiteral("setGroupDestination"), &Player::setGroupDestination},
            {QStringLiteral("requestGroupDissolve"), &Player::requestGroupDissolve},
            {QStringLiteral("requestGroupRemove"), &Player::requestGroupRemove},
            {QStringLiteral("compare"), &Player::compare},
            {QStringLiteral("closeCompare"), &Player::closeCompare},
            {QStringLiteral("escape"), &Player::escape},
            {QStringLiteral("viewport"), &Player::viewport},
            // (end of canvas view requests)
            // Watching and new files
            {QStringLiteral("watch"), &Player::watch},
            {QStringLiteral("stopWatching"), &Player::stopWatching},
            {QStringLiteral("pending"), &Player::pending},
            {QStringLiteral("merge"), &Player::merge},
            {QStringLiteral("mergeGroup"), &Player::mergeGroup},
            {QStringLiteral("ignore"), &Player::ignore},
            {QStringLiteral("ignoreDirectory"), &Player::ignoreDirectory},
            {QStringLiteral("revert"), &Player::revertIgnore},
            {QStringLiteral("cancelIngest"), &Player::cancelIngest},
            {QStringLiteral("archive"), &Player::archive},
            {QStringLiteral("reactivate"), &Player::reactivate},
            // (end of watching and new files)
        };
        const auto it = operations.find(op);
        if (it == operations.end())
            throw OperationError{"unknownOperation", QStringLiteral("unknown operation: %1").arg(op)};
        return (this->*(it->second))(step);
    }

private:
    // Canvas editing ------------------------------------------------------------------------------------------------

    /// Runs the edit and answers whether it added an undo entry, with that entry's label.
    template<typename Edit>
    json edit(Edit &&run)
    {
        const qint64 before = m_coordinator->nextCanvasUndoStepId();
        json result = json::object();
        if constexpr (std::is_void_v<decltype(run())>)
            run();
        else
            result["result"] = run();
        const bool recorded = m_coordinator->nextCanvasUndoStepId() != before;
        result["recorded"] = recorded;
        if (recorded)
            result["label"] = text(m_coordinator->canvasUndoStack().last().label);
        return result;
    }
    static json optionalText(const std::optional<QString> &value) { return value ? json(text(*value)) : json(); }

    static double number(const json &value, const char *key)
    {
        if (!value.contains(key) || !value.at(key).is_number())
            throw OperationError{"invalidArgument", QStringLiteral("\"%1\" must be a number").arg(QLatin1String(key))};
        return value.at(key).get<double>();
    }
    static QRectF frameArgument(const json &step, const char *key)
    {
        const json &value = step.contains(key) ? step.at(key) : json();
        if (!value.is_array() || value.size() != 4 || !std::all_of(value.begin(), value.end(), [](const json &v) {
                return v.is_number();
            }))
            throw OperationError{"invalidArgument", QStringLiteral("\"%1\" must be [x, y, w, h]").arg(QLatin1String(key))};
        return QRectF(value[0].get<double>(), value[1].get<double>(), value[2].get<double>(), value[3].get<double>());
    }
    static QList<CardMove> movesArgument(const json &step, const char *key)
    {
        QList<CardMove> moves;
        if (!step.contains(key))
            return moves;
        if (!step.at(key).is_array())
            throw OperationError{"invalidArgument", QStringLiteral("\"%1\" must be a list").arg(QLatin1String(key))};
        for (const json &move : step.at(key)) {
            if (!move.is_object())
                throw OperationError{"invalidArgument", QStringLiteral("each move is an object")};
            moves.append({textArgument(move, "cardId"), number(move, "x"), number(move, "y"),
                          move.contains("zOrder") ? qint64(number(move, "zOrder")) : 0});
        }
        return moves;
    }
    static std::optional<CanvasZIslandRaiseRequest> raiseArgument(const json &step)
    {
        if (!step.contains("raise"))
            return std::nullopt;
        const json &raise = step.at("raise");
        CanvasZIslandRaiseRequest request;
        if (raise.contains("groupIds"))
            request.groupIds = idSetArgument(raise, "groupIds");
        if (raise.contains("cardIds"))
            request.cardIds = idSetArgument(raise, "cardIds");
        return request;
    }
    static QStringList idListArgument(const json &step, const char *key)
    {
        idSetArgument(step, key); // checks the shape
        QStringList list;
        for (const json &item : step.at(key))
            list.append(QString::fromStdString(item.get<std::string>()));
        list.removeDuplicates();
        return list;
    }

    json applyCardMoves(const json &step)
    {
        QList<CardGroupChange> changes;
        if (step.contains("groupChanges")) {
            if (!step.at("groupChanges").is_array())
                throw OperationError{"invalidArgument", QStringLiteral("\"groupChanges\" must be a list")};
            for (const json &change : step.at("groupChanges"))
                changes.append({textArgument(change, "cardId"), optionalTextArgument(change, "group")});
        }
        const QList<CardMove> moves = movesArgument(step, "moves");
        const std::optional<QString> label = step.contains("label") ? optionalTextArgument(step, "label") : std::nullopt;
        const bool preserve = step.value("preserveLooseCardOrder", false);
        return edit([&] {
            m_coordinator->applyCardMoves(moves, changes, raiseArgument(step), label, CanvasOperationKind::MoveCards,
                                          preserve);
        });
    }
    json moveCards(const json &step)
    {
        const QStringList cards = idListArgument(step, "cards");
        const std::optional<QString> group = optionalTextArgument(step, "group");
        return edit([&] { m_coordinator->moveCards(cards, group); });
    }
    json createGroupSelecting(const json &step)
    {
        const QSet<QString> cards = idSetArgument(step, "cards");
        return edit([&] { return optionalText(m_coordinator->createGroupSelecting(cards)); });
    }
    json groupCards(const json &step)
    {
        const QSet<QString> cards = idSetArgument(step, "cards");
        return edit([&] { return optionalText(m_coordinator->groupCards(cards)); });
    }
    json moveCardsToNewGroup(const json &step)
    {
        const QSet<QString> cards = idSetArgument(step, "cards");
        const QString name = textArgument(step, "name");
        return edit([&] {
            return optionalText(m_coordinator->moveCardsToNewGroup(cards, name, step.value("collapseLarge", false)));
        });
    }
    json dissolveGroup(const json &step)
    {
        const QString group = textArgument(step, "group");
        return edit([&] { m_coordinator->dissolveGroup(group); });
    }
    json removeGroup(const json &step)
    {
        const QString group = textArgument(step, "group");
        return edit([&] { m_coordinator->removeGroup(group); });
    }
    json confirmPendingGroupDissolve(const json &)
    {
        return edit([&] { m_coordinator->confirmPendingGroupDissolve(); });
    }
    json confirmPendingGroupRemove(const json &) { return edit([&] { m_coordinator->confirmPendingGroupRemove(); }); }
    json toggleGroupCollapsed(const json &step)
    {
        const QString group = textArgument(step, "group");
        return edit([&] { m_coordinator->toggleGroupCollapsed(group); });
    }
    json materializeGroupVisibility(const json &step)
    {
        const QSet<QString> groups = idSetArgument(step, "groups");
        if (!step.contains("collapsed") || !step.at("collapsed").is_boolean())
            throw OperationError{"invalidArgument", QStringLiteral("\"collapsed\" must be true or false")};
        const bool collapsed = step.at("collapsed").get<bool>();
        return edit([&] {
            return optionalText(
                m_coordinator->materializeGroupVisibility(groups, collapsed, step.value("all", false)));
        });
    }
    json toggleCardPreview(const json &step)
    {
        const QSet<QString> cards = idSetArgument(step, "cards");
        return edit([&] { m_coordinator->toggleCardPreview(cards); });
    }
    json moveGroup(const json &step)
    {
        const QString group = textArgument(step, "group");
        const QRectF frame = frameArgument(step, "frame");
        return edit([&] { m_coordinator->moveGroup(group, frame); });
    }
    json applyGroupMoves(const json &step)
    {
        QList<GroupMove> groups;
        if (step.contains("groups")) {
            if (!step.at("groups").is_array())
                throw OperationError{"invalidArgument", QStringLiteral("\"groups\" must be a list")};
            for (const json &move : step.at("groups"))
                groups.append({textArgument(move, "group"), frameArgument(move, "frame")});
        }
        const QList<CardMove> moves = movesArgument(step, "moves");
        return edit([&] { m_coordinator->applyGroupMoves(groups, moves, raiseArgument(step)); });
    }
    json liftSubgroup(const json &step)
    {
        const QString group = textArgument(step, "group");
        const QRectF frame = frameArgument(step, "frame");
        const QList<CardMove> moves = movesArgument(step, "moves");
        return edit([&] { m_coordinator->liftSubgroup(group, frame, moves, true); });
    }
    json reparentPlainGroup(const json &step)
    {
        const QString group = textArgument(step, "group");
        const QString into = textArgument(step, "into");
        const QRectF frame = frameArgument(step, "frame");
        const QList<CardMove> moves = movesArgument(step, "moves");
        return edit([&] { m_coordinator->reparentPlainGroup(group, into, frame, moves, true); });
    }
    json stowAllGroups(const json &) { return edit([&] { return m_coordinator->stowAllGroups(); }); }
    json restoreGroupPositions(const json &) { return edit([&] { return m_coordinator->restoreGroupPositions(); }); }
    json materializeGroupStow(const json &step)
    {
        const QString direction = textArgument(step, "direction");
        if (direction != QLatin1String("stowAll") && direction != QLatin1String("restorePositions"))
            throw OperationError{"invalidArgument", QStringLiteral("\"direction\" must be stowAll or restorePositions")};
        return edit([&] {
            return optionalText(m_coordinator->materializeGroupStow(direction == QLatin1String("stowAll")
                                                                        ? GroupStowDirection::StowAll
                                                                        : GroupStowDirection::RestorePositions));
        });
    }
    // (end of canvas editing)

    // Selection reports, links, islands, blocks and drops --------------------------------------------------------

    json canvasViewDidChangeSelection(const json &step)
    {
        const QSet<QString> cards = idSetArgument(step, "cards");
        if (step.contains("groups"))
            m_coordinator->canvasViewDidChangeSelection(cards, idSetArgument(step, "groups"));
        else
            m_coordinator->canvasViewDidChangeSelection(cards);
        return json::object();
    }
    json canvasViewDidSelectGroup(const json &step)
    {
        m_coordinator->adoptGroupSelection(textArgument(step, "group"));
        return json::object();
    }
    json raiseGroupIsland(const json &step)
    {
        const QString group = textArgument(step, "group");
        return edit([&] { m_coordinator->raiseGroupIsland(group); });
    }
    json createAssociation(const json &step)
    {
        const QString from = textArgument(step, "from"), to = textArgument(step, "to");
        return edit([&] {
            const std::optional<AssociationCreateOutcome> outcome = m_coordinator->createAssociation(from, to);
            if (!outcome)
                return json();
            return json{{"outcome", outcome->kind == AssociationCreateOutcome::Kind::Created ? "created" : "existing"},
                        {"association", text(outcome->record.id)}};
        });
    }
    json selectAssociation(const json &step)
    {
        m_coordinator->selectAssociation(textArgument(step, "association"));
        return json{{"selected", optionalText(m_coordinator->selectedAssociationId())}};
    }
    json deleteAssociation(const json &step)
    {
        const QString id = textArgument(step, "association");
        return edit([&] { return m_coordinator->deleteAssociation(id); });
    }
    json setAssociationLabel(const json &step)
    {
        const QString id = textArgument(step, "association");
        const std::optional<QString> label = optionalTextArgument(step, "label");
        return edit([&] { return m_coordinator->setAssociationLabel(id, label); });
    }
    json setAssociationDirection(const json &step)
    {
        const QString id = textArgument(step, "association");
        const std::optional<AssociationRecord::Direction> direction =
            associationDirectionFromRawValue(textArgument(step, "direction"));
        if (!direction)
            throw OperationError{"invalidArgument", QStringLiteral("\"direction\" must be none, forward or backward")};
        return edit([&] { return m_coordinator->setAssociationDirection(id, *direction); });
    }
    json toggleShowAllAssociations(const json &)
    {
        m_coordinator->toggleShowAllAssociations();
        return json{{"showAllAssociations", m_coordinator->showAllAssociations()}};
    }
    static GroupRecord::Kind kindArgument(const json &step)
    {
        const std::optional<GroupRecord::Kind> kind = groupKindFromRawValue(textArgument(step, "kind"));
        if (!kind)
            throw OperationError{"invalidArgument", QStringLiteral("\"kind\" must be plain, flow or calendar")};
        return *kind;
    }
    json createBlock(const json &step)
    {
        const GroupRecord::Kind kind = kindArgument(step);
        if (step.contains("at")) {
            const json &at = step.at("at");
            if (!at.is_array() || at.size() != 2 || !at[0].is_number() || !at[1].is_number())
                throw OperationError{"invalidArgument", QStringLiteral("\"at\" must be [x, y]")};
            const QPointF point(at[0].get<double>(), at[1].get<double>());
            return edit([&] { return optionalText(m_coordinator->createBlock(kind, point)); });
        }
        const QSet<QString> cards = idSetArgument(step, "cards");
        return edit([&] { return optionalText(m_coordinator->createBlock(cards, kind)); });
    }
    json convertGroup(const json &step)
    {
        const QString group = textArgument(step, "group");
        const GroupRecord::Kind kind = kindArgument(step);
        return edit([&] { m_coordinator->convertGroup(group, kind); });
    }
    json convertBlockToPlainGroup(const json &step)
    {
        const QString block = textArgument(step, "block");
        return edit([&] { m_coordinator->convertBlockToPlainGroup(block); });
    }
    json dropSelection(const json &step)
    {
        CanvasSelectionDrop drop;
        const auto listOf = [&](const char *key) {
            if (!step.contains(key))
                return json::array();
            if (!step.at(key).is_array())
                throw OperationError{"invalidArgument", QStringLiteral("\"%1\" must be a list").arg(QLatin1String(key))};
            return step.at(key);
        };
        for (const json &group : listOf("groups"))
            drop.groupFrames.append({textArgument(group, "group"), frameArgument(group, "frame")});
        drop.cardMoves = movesArgument(step, "moves");
        for (const json &change : listOf("groupChanges"))
            drop.cardGroupChanges.append({textArgument(change, "cardId"), optionalTextArgument(change, "group")});
        for (const json &change : listOf("parentChanges"))
            drop.groupParentChanges.append({textArgument(change, "group"), optionalTextArgument(change, "parent")});
        if (const std::optional<CanvasZIslandRaiseRequest> raise = raiseArgument(step))
            drop.raiseIslands = *raise;
        return edit([&] { m_coordinator->dropSelection(drop); });
    }

    static QPointF pointArgument(const json &step, const char *key)
    {
        const json &at = step.contains(key) ? step.at(key) : json();
        if (!at.is_array() || at.size() != 2 || !at[0].is_number() || !at[1].is_number())
            throw OperationError{"invalidArgument", QStringLiteral("\"%1\" must be [x, y]").arg(QLatin1String(key))};
        return QPointF(at[0].get<double>(), at[1].get<double>());
    }
    json dropGroup(const json &step)
    {
        const QString group = textArgument(step, "group"), block = textArgument(step, "block");
        const QPointF point = pointArgument(step, "at");
        return edit([&] { m_coordinator->dropGroup(group, block, point); });
    }
    json createNewFile(const json &step)
    {
        const QString kind = textArgument(step, "kind");
        if (kind != QLatin1String("plainText") && kind != QLatin1String("markdown"))
            throw OperationError{"invalidArgument", QStringLiteral("\"kind\" must be plainText or markdown")};
        const QPointF point = pointArgument(step, "at");
        return edit([&] {
            return optionalText(m_coordinator->createNewFile(
                kind == QLatin1String("markdown") ? NewFileKind::Markdown : NewFileKind::PlainText, point));
        });
    }
    json moveSubgroup(const json &step)
    {
        const QString group = textArgument(step, "group");
        const QPointF point = pointArgument(step, "at");
        return edit([&] { m_coordinator->moveSubgroup(group, point); });
    }
    json materializeAssignSlots(const json &step)
    {
        const QString block = textArgument(step, "block");
        if (!step.contains("assignments") || !step.at("assignments").is_array())
            throw OperationError{"invalidArgument", QStringLiteral("\"assignments\" must be a list")};
        QList<SlotAssignment> assignments;
        for (const json &assignment : step.at("assignments"))
            assignments.append({optionalTextArgument(assignment, "stage"), idListArgument(assignment, "files")});
        return edit([&] { return optionalText(m_coordinator->materializeAssignSlots(block, assignments)); });
    }
    json renameStage(const json &step)
    {
        const QString block = textArgument(step, "block"), stage = textArgument(step, "stage");
        const QString name = textArgument(step, "name");
        return edit([&] { m_coordinator->renameStage(block, stage, name); });
    }
    json addStage(const json &step)
    {
        const QString block = textArgument(step, "block");
        return edit([&] { m_coordinator->addStage(block); });
    }
    json removeStage(const json &step)
    {
        const QString block = textArgument(step, "block"), stage = textArgument(step, "stage");
        return edit([&] { m_coordinator->removeStage(block, stage); });
    }
    json moveStage(const json &step)
    {
        const QString block = textArgument(step, "block");
        const qsizetype from = qsizetype(number(step, "from")), to = qsizetype(number(step, "to"));
        return edit([&] { m_coordinator->moveStage(block, from, to); });
    }
    json setStageDestination(const json &step)
    {
        const QString block = textArgument(step, "block"), stage = textArgument(step, "stage");
        const std::optional<QString> directory = optionalTextArgument(step, "directory");
        return edit([&] { m_coordinator->setStageDestination(block, stage, directory); });
    }
    json setStageColor(const json &step)
    {
        const QString block = textArgument(step, "block"), stage = textArgument(step, "stage");
        const std::optional<QString> color = optionalTextArgument(step, "color");
        return edit([&] { m_coordinator->setStageColor(block, stage, color); });
    }
    json setCalendarMode(const json &step)
    {
        const QString block = textArgument(step, "block");
        const std::optional<CalendarBlockConfiguration::Mode> mode = calendarModeFromRawValue(textArgument(step, "mode"));
        if (!mode)
            throw OperationError{"invalidArgument", QStringLiteral("\"mode\" must be week or month")};
        return edit([&] { m_coordinator->setCalendarMode(block, *mode); });
    }
    json navigateCalendar(const json &step)
    {
        const QString block = textArgument(step, "block");
        const int steps = int(number(step, "steps"));
        return edit([&] { m_coordinator->navigateCalendar(block, steps); });
    }
    json focusCalendarSlot(const json &step)
    {
        const QString block = textArgument(step, "block");
        const std::optional<QString> slot = optionalTextArgument(step, "slot");
        return edit([&] { m_coordinator->focusCalendarSlot(block, slot); });
    }
    json scheduleCalendarItems(const json &step)
    {
        const QString block = textArgument(step, "block");
        const QSet<QString> cards = step.contains("cards") ? idSetArgument(step, "cards") : QSet<QString>();
        const QSet<QString> groups = step.contains("groups") ? idSetArgument(step, "groups") : QSet<QString>();
        std::optional<CalendarDay> day;
        if (const std::optional<QString> text = optionalTextArgument(step, "day")) {
            day = CalendarDay::fromRawValue(*text);
            if (!day)
                throw OperationError{"invalidArgument", QStringLiteral("\"day\" must be yyyy-MM-dd or null")};
        }
        return edit([&] { return m_coordinator->scheduleCalendarItems(cards, groups, block, day); });
    }

    // Card copies and group layout ----------------------------------------------------------------------------------
    json copyCardsToGroups(const json &step)
    {
        const QList<CardMove> moves = movesArgument(step, "moves");
        QHash<QString, QString> toGroups;
        if (step.contains("toGroups")) {
            const json &map = step.at("toGroups");
            if (!map.is_object())
                throw OperationError{"invalidArgument", QStringLiteral("\"toGroups\" must map card ids to group ids")};
            for (auto it = map.begin(); it != map.end(); ++it) {
                if (!it.value().is_string())
                    throw OperationError{"invalidArgument",
                                         QStringLiteral("\"toGroups\" must map card ids to group ids")};
                toGroups.insert(QString::fromStdString(it.key()), QString::fromStdString(it.value().get<std::string>()));
            }
        }
        return edit([&] { m_coordinator->copyCardsToGroups(moves, toGroups); });
    }
    static GroupRecord::ArrangementRule ruleArgument(const json &step)
    {
        const std::optional<GroupRecord::ArrangementRule> rule = arrangementRuleFromRawValue(textArgument(step, "rule"));
        if (!rule)
            throw OperationError{"invalidArgument", QStringLiteral("\"rule\" must be compact, name, type or modified")};
        return *rule;
    }
    json performGroupLayout(const json &step)
    {
        const QString group = textArgument(step, "group");
        const QString action = textArgument(step, "action");
        const auto verb = [&]() -> GroupLayoutAction {
            if (action == QLatin1String("arrange"))
                return GroupLayoutAction::arrange(ruleArgument(step));
            if (action == QLatin1String("toggleAutomatic"))
                return GroupLayoutAction::toggleAutomatic();
            if (action == QLatin1String("fit"))
                return GroupLayoutAction::fit();
            throw OperationError{"invalidArgument",
                                 QStringLiteral("\"action\" must be arrange, toggleAutomatic or fit")};
        };
        const GroupLayoutAction layout = verb();
        return edit([&] { m_coordinator->performGroupLayout(layout, group); });
    }
    json arrangeGroup(const json &step)
    {
        const QString group = textArgument(step, "group");
        const GroupRecord::ArrangementRule rule = ruleArgument(step);
        return edit([&] { m_coordinator->arrangeGroup(group, rule); });
    }
    json setGroupAutoArrange(const json &step)
    {
        const QString group = textArgument(step, "group");
        if (!step.contains("enabled") || !step.at("enabled").is_boolean())
            throw OperationError{"invalidArgument", QStringLiteral("\"enabled\" must be true or false")};
        const bool enabled = step.at("enabled").get<bool>();
        return edit([&] { m_coordinator->setGroupAutoArrange(group, enabled); });
    }
    json fitGroupToContents(const json &step)
    {
        const QString group = textArgument(step, "group");
        return edit([&] { m_coordinator->fitGroupToContents(group); });
    }
    json resizeGroup(const json &step)
    {
        const QString group = textArgument(step, "group");
        const QRectF frame = frameArgument(step, "frame");
        return edit([&] { m_coordinator->resizeGroup(group, frame); });
    }
    json setGroupDisplayStyle(const json &step)
    {
        const QString group = textArgument(step, "group");
        const std::optional<GroupRecord::DisplayStyle> style = displayStyleFromRawValue(textArgument(step, "style"));
        if (!style)
            throw OperationError{"invalidArgument", QStringLiteral("\"style\" must be cards or thumbnails")};
        return edit([&] { m_coordinator->setGroupDisplayStyle(group, *style); });
    }
    json reorderThumbnailMember(const json &step)
    {
        const QString member = textArgument(step, "member");
        const QString group = textArgument(step, "group");
        const double index = number(step, "index");
        if (!std::isfinite(index))
            throw OperationError{"invalidArgument", QStringLiteral("\"index\" must be a whole number")};
        const qsizetype target = qsizetype(std::clamp(index, -1e9, 1e9));
        return edit([&] { m_coordinator->reorderThumbnailMember(member, group, target); });
    }
    json canEditGroupLayout(const json &step)
    {
        return json{{"result", m_coordinator->canEditGroupLayout(textArgument(step, "group"))}};
    }
    json canSetGroupDisplayStyle(const json &step)
    {
        return json{{"result", m_coordinator->canSetGroupDisplayStyle(textArgument(step, "group"))}};
    }
    // (end of card copies and group layout)

    json select(const json &step)
    {
        SelectionParts parts;
        if (step.contains("group"))
            parts.groupId = optionalTextArgument(step, "group");
        if (step.contains("association"))
            parts.associationId = optionalTextArgument(step, "association");
        if (step.contains("cards"))
            parts.cardIds = idSetArgument(step, "cards");
        if (step.contains("spatialGroups"))
            parts.spatialGroupIds = idSetArgument(step, "spatialGroups");
        m_coordinator->imposeSelection(parts);
        return selectionKind(step);
    }

    json clearSelection(const json &step)
    {
        m_coordinator->clearSelection();
        return selectionKind(step);
    }

    json selectionKind(const json &)
    {
        return json{{"selection", selectionKindJson(m_coordinator->selectionKind())}};
    }

    json selectedBlock(const json &)
    {
        const SessionCoordinator &c = *m_coordinator;
        std::optional<QString> block;
        // An association is never inside a block.
        if (!c.selectedAssociationId()) {
            block = SelectionKind::selectedBlockId(c.snapshot().groups, c.snapshot().cards, c.selectedGroupId(),
                                                   c.selectedCardIds(), c.spatialSelectionGroupIds());
        }
        return json{{"blockId", optionalText(block)}};
    }

    json orderChangeAvailability(const json &)
    {
        const ActionAvailability availability = m_coordinator->orderChangeAvailability();
        return json{{"available", availability.isAvailable()}, {"reason", optionalText(availability.reason())}};
    }

    json languageChangeBlocked(const json &)
    {
        return json{{"blocked", SessionCoordinator::hasLanguageChangeBlocker(m_db.get())}};
    }

    json transferDestinations(const json &)
    {
        const std::vector<SessionRecord> sessions = m_coordinator->sessionStore().listSessions();
        json list = json::array();
        for (const CanvasTransferDestination &destination : TransferDestinations::from(
                 QList<SessionRecord>(sessions.begin(), sessions.end()), m_coordinator->sessionId())) {
            list.push_back(json{{"id", text(destination.id)},
                                {"name", text(destination.name)},
                                {"detail", optionalText(destination.detail)}});
        }
        return json{{"destinations", list}};
    }

    json newEmptyFile(const json &step)
    {
        const QString path = textArgument(step, "path");
        if (!QFileInfo(path).isAbsolute())
            throw OperationError{"invalidArgument", QStringLiteral("\"path\" must be absolute")};
        // Through the coordinator's replaceable hook, as the canvas creates new files.
        const CreatedEmptyFileIdentity identity = m_coordinator->createEmptyFileExclusively()(path);
        return json{{"path", text(path)}, {"inode", identity.inode}, {"device", identity.device}};
    }

    json state(const json &) { return json{{"state", stateJson(*m_coordinator)}}; }

    json snapshot(const json &) { return json{{"snapshot", snapshotJson(m_coordinator->snapshot())}}; }

    json wait(const json &step)
    {
        if (step.contains("advanceMs")) {
            if (!step.at("advanceMs").is_number_integer() || step.at("advanceMs").get<qint64>() < 0)
                throw OperationError{"invalidArgument", QStringLiteral("\"advanceMs\" must be a whole number >= 0")};
            m_clock->advance(std::chrono::milliseconds(step.at("advanceMs").get<qint64>()));
        }
        settle();
        // Watching and new files: batches on their way, scans, reconciliations and ingests.
        const int pendingCount = step.contains("pendingCount") ? step.at("pendingCount").get<int>() : -1;
        QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired()
               && (m_coordinator->hasPendingWatchWork()
                   || (pendingCount >= 0 && m_coordinator->pendingNewFilePaths().size() < pendingCount))) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::yieldCurrentThread();
        }
        settle();
        return json{{"pendingTimers", m_clock->pendingCount()}};
    }

    // Watching and new files --------------------------------------------------------------------------------------

    json watch(const json &)
    {
        m_coordinator->startWatching();
        return json{{"watching", bool(m_coordinator->watcher())}};
    }
    json stopWatching(const json &)
    {
        m_coordinator->stopWatching(false);
        return json::object();
    }
    json pending(const json &)
    {
        QStringList paths(m_coordinator->pendingNewFilePaths().cbegin(), m_coordinator->pendingNewFilePaths().cend());
        std::sort(paths.begin(), paths.end());
        json list = json::array();
        for (const QString &path : paths)
            list.push_back(text(path));
        json result{{"paths", list},
                    {"arrivalGeneration", m_coordinator->newFileArrivalGeneration()},
                    {"toastVisible", m_coordinator->newFileToastVisible()},
                    {"scanTruncated", m_coordinator->newFileScanTruncated()},
                    {"watching", bool(m_coordinator->watcher())},
                    {"archived", m_coordinator->isArchived()}};
        if (const auto &progress = m_coordinator->ingestProgress())
            result["ingest"] = json{{"done", progress->done},
                                    {"total", progress->total},
                                    {"phase", progress->phase == IngestProgress::Phase::Reading ? "reading" : "placing"}};
        if (const auto &outcome = m_coordinator->lastIgnoreOutcome())
            result["lastIgnore"] = json{{"files", sortedIds(outcome->ignoredFilePaths)},
                                        {"directories", sortedIds(outcome->ignoredDirectories)},
                                        {"revertFailed", m_coordinator->lastIgnoreRevertFailed()}};
        return result;
    }
    QStringList pathsOrPending(const json &step)
    {
        if (!step.contains("paths"))
            return QStringList(m_coordinator->pendingNewFilePaths().cbegin(),
                               m_coordinator->pendingNewFilePaths().cend());
        const QSet<QString> paths = idSetArgument(step, "paths");
        return QStringList(paths.cbegin(), paths.cend());
    }
    json cardCountAfter(const std::function<void()> &run)
    {
        run();
        // A merge's cards reach the snapshot through a reload off the GUI thread: the count waits for it.
        QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired() && m_coordinator->isSnapshotReloadPending())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return json{{"cards", m_coordinator->snapshot().cards.size()},
                    {"pending", m_coordinator->pendingNewFilePaths().size()},
                    {"ingesting", m_coordinator->ingestProgress().has_value()}};
    }
    json merge(const json &step)
    {
        const QStringList paths = pathsOrPending(step);
        return cardCountAfter([&] { m_coordinator->mergeNewFiles(paths); });
    }
    json mergeGroup(const json &step)
    {
        const QStringList paths = pathsOrPending(step);
        const QString directory = textArgument(step, "directory");
        return cardCountAfter([&] { m_coordinator->mergeNewFilesAsGroup(paths, directory); });
    }
    json ignore(const json &step)
    {
        const QStringList paths = pathsOrPending(step);
        return cardCountAfter([&] { m_coordinator->ignoreNewFiles(paths); });
    }
    json ignoreDirectory(const json &step)
    {
        const QString path = textArgument(step, "path");
        return cardCountAfter([&] { m_coordinator->ignoreDirectory(path); });
    }
    json revertIgnore(const json &)
    {
        m_coordinator->revertLastIgnore();
        return json{{"revertFailed", m_coordinator->lastIgnoreRevertFailed()}};
    }
    json cancelIngest(const json &)
    {
        m_coordinator->cancelIngest();
        return json{{"ingesting", m_coordinator->ingestProgress().has_value()}};
    }
    json archive(const json &)
    {
        m_coordinator->archiveCurrentSession();
        return json{{"archived", m_coordinator->isArchived()}, {"notice", optionalText(m_coordinator->lastCommandMessage())}};
    }
    json reactivate(const json &)
    {
        const bool done = m_coordinator->reactivateCurrentSession();
        return json{{"reactivated", done}, {"watching", bool(m_coordinator->watcher())}};
    }
    // (end of watching and new files)

    // Canvas history ------------------------------------------------------------------------------------------------
    // Undo, redo and jumps go through the restore queue as the canvas view's actions do; the queue is run at once.

    json historyCursorResult(bool accepted)
    {
        for (int round = 0; round < 200 && m_coordinator->historyRestoreTask(); ++round) {
            m_clock->advance(std::chrono::milliseconds(0));
            settle();
        }
        return json{{"accepted", accepted}, {"cursor", m_coordinator->canvasTimelineCursor()},
                    {"entries", m_coordinator->canvasUndoStack().size()},
                    {"hint", m_coordinator->canvasUndoHint() ? json(text(*m_coordinator->canvasUndoHint())) : json()}};
    }

    json historyUndo(const json &) { return historyCursorResult(m_coordinator->canvasViewUndoCanvasMutation()); }
    json historyRedo(const json &) { return historyCursorResult(m_coordinator->canvasViewRedoCanvasMutation()); }

    json historyJump(const json &step)
    {
        if (!step.contains("position") || !step.at("position").is_number_integer())
            throw OperationError{"invalidArgument", QStringLiteral("\"position\" must be a whole number")};
        const qint64 position = step.at("position").get<qint64>();
        const bool queued = position >= 0 && position <= m_coordinator->canvasUndoStack().size()
            && position != m_coordinator->requestedHistoryCursor();
        m_coordinator->requestCanvasTimelineScrub(position == 0 ? std::nullopt : std::optional<qint64>(position - 1));
        return historyCursorResult(queued && !m_coordinator->pendingHistoryTargets().isEmpty());
    }

    json history(const json &)
    {
        json rows = json::array();
        for (const OperationHistoryEntry &entry : m_coordinator->operationHistory().entries) {
            json row{{"performedAt", text(entry.performedAt.toString(Qt::ISODateWithMs))},
                     {"isCurrent", entry.isCurrent},
                     {"isRedoable", entry.isRedoable}};
            if (const auto *canvas = std::get_if<CanvasTimelineStep>(&entry.source.value)) {
                row["kind"] = "canvas";
                row["id"] = canvas->id;
                row["label"] = text(canvas->label);
                row["operation"] = text(canvasOperationKindRawValue(canvas->kind));
                row["canvasIndex"] = entry.canvasIndex ? json(*entry.canvasIndex) : json();
            } else if (const auto *landed = std::get_if<LandedTimelineStep>(&entry.source.value)) {
                row["kind"] = "landed";
                row["id"] = landed->id;
            } else {
                row["kind"] = "baseline";
            }
            rows.push_back(row);
        }
        return json{{"entries", rows}, {"cursor", m_coordinator->canvasTimelineCursor()}};
    }

    static json reportJson(const std::optional<ApplyEngine::ExecutionReport> &report)
    {
        if (!report)
            return json{{"report", nullptr}};
        return json{{"report",
                     {{"planId", text(report->planId)},
                      {"done", report->done},
                      {"failed", report->failed},
                      {"pending", report->pending},
                      {"finalStatus", text(planStatusRawValue(report->finalStatus))}}}};
    }

    // The engine works on the coordinator's apply runner; the player waits for the task (the event loop turns).
    json undoApply(const json &) { return reportJson(QCoro::waitFor(m_coordinator->undoLastApply())); }
    json retryApply(const json &) { return reportJson(QCoro::waitFor(m_coordinator->retryFailed())); }
    json rollbackApply(const json &) { return reportJson(QCoro::waitFor(m_coordinator->rollback())); }
    // (end of canvas history)

    // Editing step bodies ---------------------------------------------------------------------------------------------
    // Canvas view requests -------------------------------------------------------------------------------------------
    json removeCards(const json &step)
    {
        const QStringList cards = idListArgument(step, "cards");
        return edit([&] { m_coordinator->removeCards(cards); });
    }
    json toggleGroupKeepingFilesInPlace(const json &step)
    {
        const QString group = textArgument(step, "group");
        return edit([&] { m_coordinator->toggleGroupKeepingFilesInPlace(group); });
    }
    json setGroupDestination(const json &step)
    {
        const QString group = textArgument(step, "group");
        const std::optional<QString> directory = optionalTextArgument(step, "directory");
        return edit([&] { m_coordinator->setGroupDestination(group, directory); });
    }
    json requestGroupDissolve(const json &step)
    {
        m_coordinator->requestGroupDissolve(textArgument(step, "group"));
        return json{{"pendingGroupDissolve", optionalText(m_coordinator->pendingGroupDissolve())}};
    }
    json requestGroupRemove(const json &step)
    {
        m_coordinator->requestGroupRemove(textArgument(step, "group"));
        return json{{"pendingGroupRemove", optionalText(m_coordinator->pendingGroupRemove())}};
    }
    json compareState() const
    {
        json refs = json::array();
        for (const FileRefRecord &ref : m_coordinator->compareRefs())
            refs.push_back(text(ref.id));
        return json{{"compareRefs", refs}, {"compareLimitHint", optionalText(m_coordinator->compareLimitHint())}};
    }
    json compare(const json &step)
    {
        m_coordinator->requestCompare(idListArgument(step, "cards"));
        return compareState();
    }
    json closeCompare(const json &)
    {
        m_coordinator->closeCompare();
        return compareState();
    }
    json escape(const json &) { return json{{"consumed", m_coordinator->canvasViewHandleEscape()}}; }
    /// A viewport reported by the canvas; stored once "wait" advances the clock past the save delay.
    json viewport(const json &step)
    {
        m_coordinator->canvasViewDidChangeViewport(
            CanvasViewport{number(step, "x"), number(step, "y"), number(step, "scale")});
        return json{{"canvasScale", m_coordinator->canvasScale()}};
    }
    // (end of canvas view requests)

    json removeCard(const json &step)
    {
        const QString card = textArgument(step, "card");
        return edit([&] { m_coordinator->removeCard(card); });
    }
    json setGroupKeepingFilesInPlace(const json &step)
    {
        const QString group = textArgument(step, "group");
        if (!step.contains("keep") || !step.at("keep").is_boolean())
            throw OperationError{"invalidArgument", QStringLiteral("\"keep\" must be true or false")};
        const bool keep = step.at("keep").get<bool>();
        return edit([&] { m_coordinator->setGroupKeepingFilesInPlace(group, keep); });
    }
    json commitGroupRename(const json &step)
    {
        const QString group = textArgument(step, "group");
        const QString name = textArgument(step, "name");
        return edit([&] { m_coordinator->commitGroupRename(group, name); });
    }
    /// The groups a proposal of {"groups": [[refId]], "unsorted"?: [refId]} would dissolve, by id.
    json doomedGroups(const json &step)
    {
        OrganizeProposal proposal;
        if (!step.contains("groups") || !step.at("groups").is_array())
            throw OperationError{"invalidArgument", QStringLiteral("\"groups\" must be a list of lists of ids")};
        for (const json &members : step.at("groups")) {
            OrganizeProposal::Group group;
            group.fileRefIds = idListOf(members, "groups");
            proposal.groups.append(group);
        }
        if (step.contains("unsorted"))
            proposal.unsorted = idListOf(step.at("unsorted"), "unsorted");
        json ids = json::array();
        for (const GroupRecord &group : m_coordinator->doomedGroups(proposal))
            ids.push_back(text(group.id));
        return json{{"groups", ids}};
    }
    static QStringList idListOf(const json &value, const char *name)
    {
        if (!value.is_array())
            throw OperationError{"invalidArgument", QStringLiteral("\"%1\" must hold lists of ids").arg(name)};
        QStringList ids;
        for (const json &id : value) {
            if (!id.is_string())
                throw OperationError{"invalidArgument", QStringLiteral("\"%1\" must hold ids").arg(name)};
            ids << QString::fromStdString(id.get<std::string>());
        }
        return ids;
    }
    // (end of editing step bodies)

public:
    /// Runs queued calls and finished background work until nothing more arrives.
    void settle()
    {
        for (int round = 0; round < 1000; ++round) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            const bool idle = NamedPools::isIdle();
            NamedPools::drain(50);
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            if (idle && NamedPools::isIdle())
                return;
        }
    }

private:
    std::shared_ptr<DatabaseQueue> m_db;
    std::shared_ptr<SessionCoordinator> m_coordinator;
    std::shared_ptr<ManualClock> m_clock;
};

json errorLine(const QString &op, const std::string &errorCase, const QString &message)
{
    return json{{"op", text(op)}, {"error", {{"case", errorCase}, {"message", text(message)}}}};
}

std::string posixCaseName(int code)
{
    const char *name = strerrorname_np(code);
    return name ? std::string(name) : std::to_string(code);
}

json runStep(Player &player, const json &step)
{
    if (!step.is_object() || !step.contains("op") || !step.at("op").is_string())
        return errorLine({}, "invalidOperation", QStringLiteral("each operation is an object with a text \"op\""));
    const QString op = QString::fromStdString(step.at("op").get<std::string>());
    try {
        json result = player.run(op, step);
        result["op"] = text(op);
        return result;
    } catch (const OperationError &error) {
        return errorLine(op, error.errorCase, error.message);
    } catch (const PosixError &error) {
        return errorLine(op, posixCaseName(error.code()), QString::fromUtf8(error.what()));
    } catch (const SessionStore::StoreError &error) {
        return errorLine(op, text(SessionStore::StoreError::caseName(error.errorCase())), error.description());
    } catch (const DatabaseError &error) {
        return errorLine(op, "database", error.description());
    } catch (const json::exception &error) {
        return errorLine(op, "invalidArgument", QString::fromUtf8(error.what()));
    }
}

int play(const QStringList &args)
{
    const Invocation invocation = parseAndOpen(args, playSpec());
    const std::optional<QString> spaceId = invocation.arguments.option(QStringLiteral("space"));
    if (!spaceId || spaceId->isEmpty())
        throw UsageError(QString::fromLatin1(kUsage));
    const std::shared_ptr<DatabaseQueue> &db = invocation.db;
    const bool spaceExists = db->read([&](Database &d) { return SessionRecord::fetchOne(d, *spaceId).has_value(); });
    if (!spaceExists)
        throw CommandError(QStringLiteral("sessionNotFound"), QStringLiteral("no space with id %1").arg(*spaceId));

    const std::string input{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    const json script = json::parse(input, nullptr, false);
    if (script.is_discarded() || !script.is_array())
        throw UsageError(QStringLiteral("the script on standard input must be a JSON list of operations"));

    auto clock = std::make_shared<ManualClock>();
    SessionCoordinator::Services services;
    services.clock = clock;
    const auto coordinator = SessionCoordinator::create(db, *spaceId, clock->now(), services);
    Player player(db, coordinator, clock);
    player.settle();
    for (const json &step : script)
        printLine(runStep(player, step).dump());
    std::fflush(stdout);
    return 0;
}

int dispatch(const QStringList &args)
{
    return dispatchSubcommand("session", kUsage, {{QStringLiteral("play"), &play}}, args);
}

const Registrar sessionCommand({"session", "plays a script of operations against an open space", dispatch});

} // namespace

} // namespace zelvo::kitctl
