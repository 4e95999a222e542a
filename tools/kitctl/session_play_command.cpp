// `kitctl session play --db FILE --space ID < script.json`: opens a space through the same coordinator the window
// uses, on a manual clock, and runs a JSON list of operations against it, printing one JSON line per operation.
//
// Each operation is {"op": ID, ...arguments}: any command of the space's registry by its id (`kitctl commands list`
// prints them with their arguments), with its arguments checked against the command's schema first. A command that
// records a canvas step answers {"recorded", "label"?} from the undo stack, plus its own "result" where it has one.
// These operations belong to the player itself:
//   state                          the observed fields that are plain values
//   snapshot                       the canvas snapshot
//   shelf                          the shelf's items in shelf order, each with its file, source and group
//   dropFiles {"paths", "at"?}      files dropped from another application at a canvas point
//   dropMime {"mime": {"uriList"?, "png"?, "tiff"?, "text"?}, "at"?}
//                                  a drop of mime data (images in base64); both print "taken" and the import state
//   importState                    imports running, and the last import error
//   wait {"advanceMs"?: N, "pendingCount"?: N}
//                                  runs pending work (after moving the manual clock forward by N ms); also waits
//                                  (up to 30 s) for watcher batches and ingests, and for N pending files
// and three of the inspector:
//   relatedFiles {"ref"}           the file's related files: associations, relationships and suggestions
//   resolveRelatedFileProposal {"group", "decision": "confirm"|"dismiss"}
//                                  {"recorded"} and the proposal's status afterwards
//   fileInfo {"ref"}               the file's creation and modification dates, or {"unreadable": true}
// The command bar (tools/kitctl/command_bar_play.h): bar.submit {"text"}, bar.edit {"text"}, bar.confirm,
// bar.cancel, bar.dismiss, bar.understand, bar.tick {"file", "included"}, bar.state, each answering the bar's state;
// and those of understanding (tools/kitctl/session_understanding_commands.h): understandingMetadata {"ref"},
// setNote {"ref", "note"}, setTags {"ref", "tags"}, setFileSummary {"ref", "summary"}, and understand
// {"refs", "force"?}, a batch with the space's callbacks against the services of --base-url, --model and --key-env
// (--vision-base-url, --vision-model, --vision-key-env); "state" shows understandingBatchStopError.
// The registry's understandOnDemand {"refs"} and retryUnderstanding {"ref"} run against those same services and
// print the files being retried, the batch's stop error and (on demand) its progress; a refusal prints case
// "rejected" (an archived space, an unreadable language) or "notConfigured" (no --base-url).
// The registry's agentCommand {"text", "cards"?} reads the instruction with the model of those same services and
// prints its read steps, its sends and then its outcome, or its failure with the command bar's sentence; search
// {"query"} types the query into the search field and prints the ranked hits once they are in.
// The registry's startSmartOrganize {"group"?, "instruction"?, "cards"?, "wait"?} runs against those same services
// (without them it groups by file type) and, unless "wait" is false, until its proposal is ready; it prints what
// "organize" prints (the run's progress and proposal) with the start's "feedback". pauseOrganize, resumeOrganize,
// cancelOrganize, renameProposalGroup, acceptProposal and cancelProposal are the registry's own, as are the rename
// steps: runManualRename {"card", "name"} (the re-check runs until the next "wait"; the proposal resolves once
// "wait" moved the clock 160 ms on), runTemplateRename {"template", "cards"?}, runSmartRename {"cards"?} (against
// the services of --base-url, --model and --key-env; without them it fails as not configured; the model is asked
// until the next "wait"), updateRenameEntry {"ref", "name"}, acceptRenameProposal (the plan runs on the apply runner;
// prints the report, null when nothing ran), cancelRenameProposal, dismissRenameError, renameItems {"cards"?}, and
// renameState (every rename field, the gate of file-system plans and whether a re-check runs).
// A refused or failed operation prints {"op", "error": {"case", "message"}} and the player goes on. A command that
// is not available now (any edit of an archived space, say) is refused before it runs: case "unavailable", with the
// command's reason as the message.
//
// Files dropped from other places that must be copied first (they lie in a temporary place) are copied below
// --import-dir DIR; without it such a drop is refused, so no script writes into the user's own import folder. Each
// --temporary-root DIR then stands for the system's temporary places (the import folder may not lie in one).
//
// With --view WxH the space is also shown in an offscreen canvas of that size, as the window shows it (its controller,
// context menu, keys and the window's canvas delegate; folders are chosen by the script, nothing is opened or
// revealed for real). Steps through the view print the selection after them and the canvas steps they recorded:
//   setViewport {"x", "y", "scale"?}   the canvas point at the top left corner, and the scale (0.25 to 4)
//   contextMenu {"at": {"x", "y"}}     right-click at a canvas point: the menu's tree (titles, enabled, checked,
//                                      tooltips, keys, danger, headers, separators, submenus)
//   menuTrigger {"path": [titles], "pick"?: folder}
//                                      chooses an item of the last menu; "pick" answers its folder choice (absent:
//                                      cancelled)
//   key {"key", "modifiers"?: ["ctrl", "shift", "alt"], "release"?, "repeat"?}
//   hover {"at": {"x", "y"}}           tool tip, port card, hovered card, tile name tag, cursor
//   align {"action", "cards": [ids]}
//   actionMenu {"target": "canvas" | {"card"} | {"cards"} | {"group"}, "context"?: "menu" | "destination"}
//                                      the menu of a target without a right-click (the context menu, or a group's
//                                      destination chip); menuTrigger chooses from it
// The pointer steps take canvas points too and print the pointer state after them:
//   press {"at", "modifiers"?, "clicks"?}   drag {"to", "steps"?}   release   flags {"modifiers"}   pointerState
//                                      (session case, the cards drawn over everything, guides, highlight, gravity
//                                      target, reference copy, what is being dragged out, cursor)
//   frames {"groups"?: [ids], "cards"?: [ids]}
//                                      where the view draws each group and card now, in canvas points (a nested
//                                      group or a card in a block is not drawn at its stored frame)
//   endDrag                            ends the drag out of the canvas the last step started
//   drop {"at", "mime": {"urls"?, "data"?} | "fromDrag": true, "source"?: "self" | "other", "actions"?,
//         "modifiers"?}                a drop from elsewhere (or of the canvas's own last drag)
// Every view step also prints the delegate calls it caused ("delegateCalls") and the drags it started ("drags":
// each item's URL, card id, frame and image size).
// The stack browse panel and the calendar day drawer:
//   stackBrowse {"open": G} | {"close": reselect} | {"into": G} | {"back": true}
//                                      and the panel's state after it
//   stackBrowseState                   presentation (group, frame), path, header, items, selected cards
//   stackBrowseClick {"item", "modifiers"?, "clicks"?}
//   stackBrowseDrag {"item"}           drags the tile out through the canvas's drag (see "drags"; drop it with
//                                      drop {"fromDrag": true, "source": "self"})
//   drawer                             the focused block, the title, the listed ids and the rows' selection
//   drawerSelect {"item", "modifiers"?}
//   drawerDrag {"item", "at"?, "modifiers"?}
//                                      the lanes lit up and the cursor; without "at" the drag ends
//   drawerDrop {"item", "at", "modifiers"?}
//                                      drops the row at a canvas point (ctrl: copies)
//   blockLanes {"block"}               the block's lane frames in lane order

#include "tools/kitctl/json_object.h"
#include "tools/kitctl/kitctl.h"
#include "tools/kitctl/script_space.h"
#include "tools/kitctl/session_understanding_commands.h"
#ifdef ZELVO_KITCTL_COMMAND_BAR
#include "tools/kitctl/command_bar_play.h"
#endif
#include "tools/kitctl/view_player.h"
#include "kit/base/json_nesting.h"

#include <QDeadlineTimer>
#include <QThread>

#include "kit/base/clock.h"
#include "kit/ai_providers/model_provider_error.h"
#include "kit/commands/command_argument_error.h"
#include "kit/commands/command_arguments.h"
#include "kit/commands/command_unavailable_error.h"
#include "kit/commands/command_registry.h"
#include "kit/coordinator/core/action_availability.h"
#include "kit/shelf/shelf_store.h"
#include "kit/coordinator/core/coordinator_orderings.h"
#include "kit/coordinator/related_files/related_files.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/coordinator/audit/audit.h"
#include "kit/coordinator/core/flow_slot.h"
#include "kit/coordinator/session_coordinator_command.h"
#include "kit/coordinator/session_coordinator_organize.h"
#include "kit/relations/relation_precheck.h"
#include "kit/coordinator/core/canvas_history.h"
#include "kit/coordinator/core/command_gate_error.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/core/view_link.h"
#include "kit/coordinator/editing/group_editing.h"
#include "kit/coordinator/selection/selection.h"
#include "kit/coordinator/transfers/file_transfers.h"
#include "kit/coordinator/watching/watch_and_ingest.h"
#include "kit/coordinator/view_requests/view_requests.h"
#include "kit/database/database_error.h"
#include "kit/database/file_info_timestamps.h"
#include "kit/database/database_queue.h"
#include "kit/store/session_store.h"
#include "kit/store/store_error.h"

#include <QCoreApplication>
#include <QMimeData>
#include <QPointF>
#include <QUrl>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>

namespace zelvo::kitctl {

namespace {

using nlohmann::json;

const char *const kSessionUsage =
    "usage: kitctl session play --db FILE --space ID [--view WxH] [--import-dir DIR [--temporary-root DIR]...]"
    " < script.json\n";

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
    spec.usage = QString::fromLatin1(kSessionUsage);
    spec.valueOptions = {QStringLiteral("space"), QStringLiteral("view"), QStringLiteral("import-dir"),
                         QStringLiteral("temporary-root")};
    // Understanding: the model services of "understand".
    spec.valueOptions += understandingPlayOptions();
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
        return jsonObject({{"planId", text(value.planId)},
                           {"count", value.count},
                           {"operation", operations[int(value.operation)]},
                           {"failed", value.failed}});
    }
};
template<>
struct FieldJson<ApplyResultSummary>
{
    static constexpr bool isValue = true;
    static json of(const ApplyResultSummary &value)
    {
        return jsonObject({{"done", value.done}, {"failed", value.failed}, {"notExecuted", value.notExecuted}});
    }
};
template<>
struct FieldJson<ApplyFailure>
{
    static constexpr bool isValue = true;
    static json of(const ApplyFailure &value)
    {
        return jsonObject({{"id", text(value.id)}, {"name", text(value.name)}, {"reason", text(value.reason)}});
    }
};
template<>
struct FieldJson<ApplyCompletion>
{
    static constexpr bool isValue = true;
    static json of(const ApplyCompletion &value)
    {
        return jsonObject({{"id", text(value.id)},
                           {"name", text(value.name)},
                           {"fromPath", text(value.fromPath)},
                           {"toPath", text(value.toPath)}});
    }
};
template<>
struct FieldJson<DirectoryMoveRequest>
{
    static constexpr bool isValue = true;
    static json of(const DirectoryMoveRequest &value)
    {
        return jsonObject({{"cardIds", sortedIds(value.cardIds)},
                           {"directory", text(value.directory)},
                           {"groupId", optionalText(value.groupId)}});
    }
};
template<>
struct FieldJson<PendingAppDockOpenRequest>
{
    static constexpr bool isValue = true;
    static json of(const PendingAppDockOpenRequest &value)
    {
        return jsonObject({{"bundleIdentifier", text(value.bundleIdentifier)},
                           {"applicationName", text(value.applicationName)},
                           {"lastKnownPath", optionalText(value.lastKnownPath)},
                           {"orderedFileRefIds", FieldJson<QStringList>::of(value.orderedFileRefIds)}});
    }
};
template<>
struct FieldJson<AppDockDragSession>
{
    static constexpr bool isValue = true;
    static json of(const AppDockDragSession &value)
    {
        return jsonObject({{"fileCount", value.fileCount},
                           {"ineligibleBundleIdentifiers", sortedIds(value.ineligibleBundleIdentifiers)}});
    }
};
template<>
struct FieldJson<ApplyEngine::ExecutionReport>
{
    static constexpr bool isValue = true;
    static json of(const ApplyEngine::ExecutionReport &value)
    {
        return jsonObject({{"planId", text(value.planId)},
                           {"done", value.done},
                           {"failed", value.failed},
                           {"pending", value.pending},
                           {"finalStatus", text(planStatusRawValue(value.finalStatus))}});
    }
};
template<>
struct FieldJson<TransferFailure>
{
    static constexpr bool isValue = true;
    static json of(const TransferFailure &value)
    {
        return jsonObject({{"operation", text(transferOperationRawValue(value.operation))},
                           {"failedCount", value.failedCount},
                           {"errorDescription", optionalText(value.errorDescription)}});
    }
};
template<>
struct FieldJson<NLBlockTargetFlight>
{
    static constexpr bool isValue = true;
    static json of(const NLBlockTargetFlight &value)
    {
        return jsonObject({{"utterance", optionalText(value.utterance)},
                           {"selectedBlockId", optionalText(value.selectedBlockId)}});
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
    const SnapshotPublisher &publisher = coordinator.publisher();
#define ZELVO_FIELD(kind, Type, name, Name, initial)                                                                \
    addField<SnapshotPublisher>(state, SnapshotPublisher::Field::name, #name, publisher.name());
#include "kit/coordinator/core/snapshot_publisher_fields.h"
#undef ZELVO_FIELD
    const ViewLink &viewLink = coordinator.viewLink();
#define ZELVO_FIELD(kind, Type, name, Name, initial)                                                                \
    addField<ViewLink>(state, ViewLink::Field::name, #name, viewLink.name());
#include "kit/coordinator/core/view_link_fields.h"
#undef ZELVO_FIELD
    const WatchAndIngest &watching = coordinator.watching();
#define ZELVO_FIELD(kind, Type, name, Name, initial)                                                                \
    addField<WatchAndIngest>(state, WatchAndIngest::Field::name, #name, watching.name());
#include "kit/coordinator/watching/watch_and_ingest_fields.h"
#undef ZELVO_FIELD
#define ZELVO_FIELD(kind, Type, name, Name, initial)                                                                \
    addField<Selection>(state, Selection::Field::name, #name, coordinator.selection().name());
#include "kit/coordinator/selection/selection_fields.h"
#undef ZELVO_FIELD
#define ZELVO_FIELD(kind, Type, name, Name, initial)                                                                \
    addField<RelatedFiles>(state, RelatedFiles::Field::name, #name, coordinator.related().name());
#include "kit/coordinator/related_files/related_files_fields.h"
#undef ZELVO_FIELD
#define ZELVO_FIELD(kind, Type, name, Name, initial)                                                                \
    addField<ViewRequests>(state, ViewRequests::Field::name, #name, coordinator.viewRequests().name());
#include "kit/coordinator/view_requests/view_requests_fields.h"
#undef ZELVO_FIELD
#define ZELVO_FIELD(kind, Type, name, Name, initial)                                                                \
    addField<GroupEditing>(state, GroupEditing::Field::name, #name, coordinator.groupEditing().name());
#include "kit/coordinator/editing/editing_fields.h"
#undef ZELVO_FIELD
#define ZELVO_FIELD(kind, Type, name, Name, initial)                                                                \
    addField<FileTransfers>(state, FileTransfers::Field::name, #name, coordinator.transfers().name());
#include "kit/coordinator/transfers/file_transfers_fields.h"
#undef ZELVO_FIELD
#define ZELVO_FIELD(kind, Type, name, Name, initial)                                                                \
    addField<Audit>(state, Audit::Field::name, #name, coordinator.audit().name());
#include "kit/coordinator/audit/audit_fields.h"
#undef ZELVO_FIELD
    addUnderstandingState(state, coordinator);
    return state;
}

json stringMapJson(const QHash<QString, QString> &map)
{
    json object = json::object();
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        object[it.key().toStdString()] = text(it.value());
    return object;
}

json draftItemsJson(const std::vector<PlanBuilder::DraftItem> &items)
{
    json list = json::array();
    for (const PlanBuilder::DraftItem &item : items) {
        json issues = json::array();
        for (const PlanBuilder::Issue &issue : item.issues)
            issues.push_back(int(issue.kind));
        list.push_back(jsonObject({{"fileRefId", text(item.fileRefId)},
                                   {"fromPath", text(item.fromPath)},
                                   {"toPath", text(item.toPath)},
                                   {"blocked", item.blocked()},
                                   {"issues", issues}}));
    }
    return list;
}

json draftJson(const std::optional<PlanBuilder::Draft> &draft)
{
    if (!draft)
        return nullptr;
    return jsonObject({{"items", draftItemsJson(draft->items)},
                       {"skippedItems", draftItemsJson(draft->skippedItems)},
                       {"alreadyAtDestinationItems", draftItemsJson(draft->alreadyAtDestinationItems)},
                       {"droppedRefIds", FieldJson<QStringList>::of(draft->droppedRefIds)},
                       {"ungroupedCount", draft->ungroupedCount},
                       {"blockedCount", draft->blockedCount()},
                       {"skipCount", draft->skipCount()},
                       {"willCreateDirectoryCount", draft->willCreateDirectoryCount()}});
}

/// What the review tells of the relations among the files of its plan.
json relationNoticesJson(const std::optional<RelationPrecheck::Notices> &notices)
{
    if (!notices)
        return nullptr;
    json fileSets = json::array();
    for (const RelationPrecheck::FileSetNotice &notice : notices->fileSets)
        fileSets.push_back(text(notice.setId));
    json versions = json::array();
    for (const RelationPrecheck::VersionNotice &notice : notices->versions)
        versions.push_back(text(notice.clusterId));
    return jsonObject({{"fileSets", fileSets},
                       {"versions", versions},
                       {"duplicateGroupsInScope", notices->duplicateGroupsInScope}});
}

/// The audit dock as a whole: its value fields, the draft, the maps of the last build and the derived values.
json auditJson(const Audit &audit)
{
    json state = json::object();
#define ZELVO_FIELD(kind, Type, name, Name, initial)                                                                \
    addField<Audit>(state, Audit::Field::name, #name, audit.name());
#include "kit/coordinator/audit/audit_fields.h"
#undef ZELVO_FIELD
    static const char *const pages[] = {"plan", "preflight", "result"};
    state["preflightDraft"] = draftJson(audit.preflightDraft());
    state["preflightRelationNotices"] = relationNoticesJson(audit.preflightRelationNotices());
    state["preflightRefGroups"] = stringMapJson(audit.preflightRefGroups());
    state["preflightDefaultDests"] = stringMapJson(audit.preflightDefaultDests());
    state["preflightGroupParents"] = stringMapJson(audit.preflightGroupParents());
    state["pendingFlowMove"] = audit.pendingFlowMove() ? json(text(audit.pendingFlowMove()->blockId)) : json(nullptr);
    state["pendingSelectionMove"] = audit.pendingSelectionMove()
        ? stringMapJson(audit.pendingSelectionMove()->directoriesByCardId)
        : json(nullptr);
    state["auditPage"] = pages[int(audit.auditPage())];
    state["isDirectMoveReview"] = audit.isDirectMoveReview();
    state["canOpenAuditSession"] = audit.canOpenAuditSession();
    state["preflightSkippedCount"] = audit.preflightSkippedCount();
    state["isAuditDocked"] = audit.isAuditDocked();
    return state;
}

json snapshotJson(const CanvasSnapshot &snapshot)
{
    json cards = json::array();
    for (const CardRecord &card : snapshot.cards) {
        cards.push_back(jsonObject({{"id", text(card.id)},
                                    {"fileRefId", text(card.fileRefId)},
                                    {"groupId", optionalText(card.groupId)},
                                    {"x", card.x},
                                    {"y", card.y},
                                    {"zOrder", card.zOrder},
                                    {"slot", optionalText(card.slot)},
                                    {"slotOrder", card.slotOrder}}));
    }
    json groups = json::array();
    for (const GroupRecord &group : snapshot.groups) {
        groups.push_back(jsonObject({{"id", text(group.id)},
                                     {"name", text(group.name)},
                                     {"kind", text(groupKindRawValue(group.kind))},
                                     {"parentId", optionalText(group.parentId)},
                                     {"frame",
                                      jsonObject({{"x", group.x}, {"y", group.y}, {"w", group.w}, {"h", group.h}})},
                                     {"collapsed", group.collapsed},
                                     {"zOrder", group.zOrder},
                                     {"slot", optionalText(group.slot)}}));
    }
    QList<FileRefRecord> refs = snapshot.refsById.values();
    CoordinatorOrderings::sortFileIdentifierOrder(refs);
    json refsJson = json::array();
    for (const FileRefRecord &ref : refs) {
        refsJson.push_back(jsonObject({{"id", text(ref.id)},
                                       {"currentPath", text(ref.currentPath)},
                                       {"status", text(fileRefStatusRawValue(ref.status))},
                                       {"spaceCount", snapshot.spaceCountByRefId.value(ref.id)}}));
    }
    json associations = json::array();
    for (const AssociationRecord &association : snapshot.associations) {
        associations.push_back(jsonObject({{"id", text(association.id)},
                                           {"fromRefId", text(association.fromRefId)},
                                           {"toRefId", text(association.toRefId)}}));
    }
    json relations = json::array();
    for (const RelationGroupWithMembers &relation : snapshot.relationGroups) {
        json members = json::array();
        for (const RelationMemberRecord &member : relation.members)
            members.push_back(text(member.refId));
        relations.push_back(jsonObject({{"id", text(relation.group.id)}, {"members", members}}));
    }
    return jsonObject({{"cards", cards},           {"groups", groups},           {"refs", refsJson},
                       {"associations", associations}, {"relationGroups", relations}});
}
// The inspector's operations -----------------------------------------------------------------------------------

QString inspectorArgument(const json &step, const char *name)
{
    if (!step.contains(name) || !step.at(name).is_string())
        throw OperationError{"invalidArgument", QStringLiteral("\"%1\" must be a text").arg(QString::fromLatin1(name))};
    return QString::fromStdString(step.at(name).get<std::string>());
}

json relatedMemberJson(const RelatedFileMember &member)
{
    json result = jsonObject({{"refId", text(member.refId)},
                              {"name", text(member.name)},
                              {"currentPath", text(member.currentPath)},
                              {"status", text(fileRefStatusRawValue(member.status))}});
    if (member.role)
        result["role"] = text(relationRoleRawValue(*member.role));
    return result;
}

json relatedGroupsJson(const QList<RelatedFileGroup> &groups)
{
    json list = json::array();
    for (const RelatedFileGroup &group : groups) {
        json members = json::array();
        for (const RelatedFileMember &member : group.members)
            members.push_back(relatedMemberJson(member));
        json entry = jsonObject({{"id", text(group.id)},
                                 {"kind", text(relationKindRawValue(group.kind))},
                                 {"status", text(relationStatusRawValue(group.status))},
                                 {"explain", text(group.explain)},
                                 {"members", members}});
        if (group.evidenceSummary)
            entry["evidenceSummary"] = text(*group.evidenceSummary);
        if (group.confirmedAt)
            entry["confirmedAt"] = text(group.confirmedAt->toUTC().toString(Qt::ISODateWithMs));
        list.push_back(entry);
    }
    return list;
}

json relatedFilesJson(const RelatedFilesPresentation &presentation)
{
    static const char *const directions[] = {"undirected", "outgoing", "incoming"};
    json associations = json::array();
    for (const RelatedFileAssociation &association : presentation.associations) {
        json entry = jsonObject({{"id", text(association.id)},
                                 {"other", relatedMemberJson(association.other)},
                                 {"direction", directions[int(association.direction)]}});
        if (association.label)
            entry["label"] = text(*association.label);
        associations.push_back(entry);
    }
    return jsonObject({{"associations", associations},
                       {"relationships", relatedGroupsJson(presentation.relationships)},
                       {"suggestions", relatedGroupsJson(presentation.suggestions)}});
}

/// The inspector's operations, or nothing for another name.
std::optional<json> runInspectorOperation(SessionCoordinator &coordinator, const QString &op, const json &step)
{
    if (op == u"relatedFiles") {
        const QString refId = inspectorArgument(step, "ref");
        return jsonObject(
            {{"relatedFiles", relatedFilesJson(QCoro::waitFor(coordinator.related().presentation(refId)))}});
    }
    if (op == u"scanRelations") {
        // The space's relation pass, as opening the space in the window starts it, run to its end.
        const qint64 before = coordinator.related().relationScanGeneration();
        coordinator.related().scheduleRelationScan();
        QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired()
               && (coordinator.related().relationScanGeneration() == before
                   || coordinator.related().relationScanFlow().task())) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::yieldCurrentThread();
        }
        QCoreApplication::processEvents();
        return jsonObject({{"relationGroups", qint64(coordinator.publisher().snapshot().relationGroups.size())}});
    }
    if (op == u"resolveRelatedFileProposal") {
        const QString groupId = inspectorArgument(step, "group");
        const QString decision = inspectorArgument(step, "decision");
        if (decision != u"confirm" && decision != u"dismiss")
            throw OperationError{"invalidArgument", QStringLiteral("\"decision\" is \"confirm\" or \"dismiss\"")};
        const bool recorded = QCoro::waitFor(coordinator.related().resolveProposal(
            groupId, decision == u"confirm" ? RelationStore::ProposalDecision::Confirm
                                            : RelationStore::ProposalDecision::Dismiss));
        return jsonObject({{"recorded", recorded}});
    }
    if (op == u"fileInfo") {
        const QString refId = inspectorArgument(step, "ref");
        const auto &refs = coordinator.publisher().snapshot().refsById;
        const auto ref = refs.constFind(refId);
        if (ref == refs.constEnd())
            throw OperationError{"notFound", QStringLiteral("no file reference %1 in the space").arg(refId)};
        QFuture<std::optional<FileInfoTimestamps>> reading = FileInfoTimestamps::read(*ref);
        reading.waitForFinished();
        const std::optional<FileInfoTimestamps> dates =
            reading.isCanceled() || reading.resultCount() == 0 ? std::nullopt : reading.result();
        if (!dates)
            return jsonObject({{"fileInfo", jsonObject({{"unreadable", true}})}});
        json info = jsonObject({{"modified", text(dates->modified.toUTC().toString(Qt::ISODateWithMs))}});
        info["created"] = dates->created ? json(text(dates->created->toUTC().toString(Qt::ISODateWithMs))) : json(nullptr);
        return jsonObject({{"fileInfo", info}});
    }
    return std::nullopt;
}

// Drops from other applications ------------------------------------------------------------------------------------

QPointF importDropPoint(const json &step)
{
    if (!step.contains("at"))
        return {};
    const json &at = step.at("at");
    if (!at.is_object() || !at.contains("x") || !at.contains("y") || !at.at("x").is_number()
        || !at.at("y").is_number())
        throw OperationError{"invalidArgument", QStringLiteral("\"at\" is a canvas point {\"x\", \"y\"}")};
    return QPointF(at.at("x").get<double>(), at.at("y").get<double>());
}

json importStateJson(const SessionCoordinator &coordinator)
{
    const ViewRequests &requests = coordinator.viewRequests();
    return jsonObject({{"running", requests.externalImportCount()},
                       {"error", optionalText(requests.externalImportError())}});
}

/// The mime data of a "dropMime" step: "uriList" (text), "png" and "tiff" (base64) and "text".
void fillImportMime(QMimeData &data, const json &mime)
{
    if (!mime.is_object())
        throw OperationError{"invalidArgument", QStringLiteral("\"mime\" is an object")};
    const auto textOf = [&](const char *key) -> std::optional<std::string> {
        if (!mime.contains(key))
            return std::nullopt;
        if (!mime.at(key).is_string())
            throw OperationError{"invalidArgument", QStringLiteral("\"%1\" is a text").arg(QLatin1String(key))};
        return mime.at(key).get<std::string>();
    };
    if (const std::optional<std::string> uriList = textOf("uriList"))
        data.setData(QStringLiteral("text/uri-list"), QByteArray::fromStdString(*uriList));
    for (const char *format : {"png", "tiff"}) {
        if (const std::optional<std::string> image = textOf(format))
            data.setData(QStringLiteral("image/") + QLatin1String(format),
                         QByteArray::fromBase64(QByteArray::fromStdString(*image)));
    }
    if (const std::optional<std::string> plain = textOf("text"))
        data.setText(QString::fromStdString(*plain));
}

/// "dropFiles" {"paths", "at"?}, "dropMime" {"mime", "at"?} and "importState": drops from other applications as the
/// canvas hands them to the space; each prints whether the drop was taken and the import state after it.
std::optional<json> runImportOperation(SessionCoordinator &coordinator, const QString &op, const json &step)
{
    if (op == u"importState")
        return jsonObject({{"import", importStateJson(coordinator)}});
    bool taken = false;
    if (op == u"dropFiles") {
        if (!step.contains("paths") || !step.at("paths").is_array())
            throw OperationError{"invalidArgument", QStringLiteral("\"paths\" is a list of file paths")};
        QList<QUrl> urls;
        for (const json &path : step.at("paths")) {
            if (!path.is_string())
                throw OperationError{"invalidArgument", QStringLiteral("\"paths\" is a list of file paths")};
            urls.append(QUrl::fromLocalFile(QString::fromStdString(path.get<std::string>())));
        }
        taken = coordinator.viewRequests().canvasViewDidDropFiles(urls, importDropPoint(step));
    } else if (op == u"dropMime") {
        QMimeData data;
        fillImportMime(data, step.value("mime", json::object()));
        taken = coordinator.viewRequests().canvasViewDidDropExternalPasteboard(data, importDropPoint(step));
    } else {
        return std::nullopt;
    }
    return jsonObject({{"taken", taken}, {"import", importStateJson(coordinator)}});
}

// The shelf -------------------------------------------------------------------------------------------------------

json shelfJson(const SessionCoordinator &coordinator)
{
    json items = json::array();
    for (const ShelfStore::Entry &entry : ShelfStore(coordinator.context().db()).entries()) {
        items.push_back(jsonObject({{"id", text(entry.item.id)},
                                    {"sortOrder", entry.item.sortOrder},
                                    {"fileRef", text(entry.fileRef.id)},
                                    {"path", text(entry.fileRef.currentPath)},
                                    {"source",
                                     entry.item.sourceSessionId ? json(text(*entry.item.sourceSessionId)) : json()},
                                    {"groupToken", entry.item.groupToken ? json(text(*entry.item.groupToken)) : json()},
                                    {"groupName", entry.item.groupName ? json(text(*entry.item.groupName)) : json()}}));
    }
    return items;
}

// The player -------------------------------------------------------------------------------------------------------

class Player
{
public:
    explicit Player(ScriptSpace &space, std::unique_ptr<ViewPlayer> view = {}) : m_space(space), m_view(std::move(view))
    {
#ifdef ZELVO_KITCTL_COMMAND_BAR
        m_bar = std::make_unique<CommandBarPlayer>(
            space.sharedCoordinator(), CommandBarPlayer::spaceOperations(space.sharedCoordinator()));
#endif
    }

    /// The result of one operation; throws `OperationError`, `CommandUnavailableError`, `CommandArgumentError` (or a
    /// store's error) for a refused one.
    json run(const QString &op, const json &step)
    {
        if (op == u"state")
            return jsonObject({{"state", stateJson(m_space.coordinator())}});
        if (op == u"audit")
            return jsonObject({{"audit", auditJson(m_space.coordinator().audit())}});
        if (op == u"snapshot")
            return jsonObject({{"snapshot", snapshotJson(m_space.coordinator().publisher().snapshot())}});
        if (op == u"shelf")
            return jsonObject({{"shelf", shelfJson(m_space.coordinator())}});
        if (op == u"wait")
            return wait(step);
        if (std::optional<json> result = runImportOperation(m_space.coordinator(), op, step))
            return *result;
        if (std::optional<json> result = runInspectorOperation(m_space.coordinator(), op, step))
            return *result;
        if (std::optional<json> result = runUnderstandingOperation(m_space.coordinator(), op, step))
            return *result;
        if (op == u"startSmartOrganize")
            return startSmartOrganize(step);
#ifdef ZELVO_KITCTL_COMMAND_BAR
        if (std::optional<json> result = m_bar->run(op, step))
            return *result;
#endif
        if (m_view) {
            if (std::optional<json> result = m_view->run(op, step))
                return *result;
        }
        const zelvo::CommandSpec *command = spaceCommandRegistry().find(op);
        if (!command)
            throw OperationError{"unknownOperation", QStringLiteral("unknown operation: %1").arg(op)};
        // A command that may not run now is refused by the registry with its reason, as its greyed-out menu item
        // shows it, and does not run.
        json arguments = step;
        arguments.erase("op");
        json result = CommandRegistry::run(*command, m_space, arguments);
        // Cards selected by the script show as selected in the view too, as if clicked there.
        if (m_view && op == u"select" && step.contains("cards"))
            m_space.coordinator().selection().selectCardsOnCanvas(m_space.coordinator().selection().selectedCardIds());
        return result;
    }

private:
    /// The registry's startSmartOrganize with the model services of "understand" (without them the run groups by
    /// file type); unless "wait" is false the run is served until it ends, so the next step sees its proposal.
    json startSmartOrganize(const json &step)
    {
        const zelvo::CommandSpec *command = spaceCommandRegistry().find(u"startSmartOrganize");
        const zelvo::CommandSpec *state = spaceCommandRegistry().find(u"organize");
        Q_ASSERT(command && state);
        json arguments = step;
        arguments.erase("op");
        bool waitForRun = true;
        if (arguments.contains("wait")) {
            if (!arguments.at("wait").is_boolean())
                throw OperationError{"invalidArgument", QStringLiteral("\"wait\" must be true or false")};
            waitForRun = arguments.at("wait").get<bool>();
            arguments.erase("wait");
        }
        const ActionAvailability availability = CommandRegistry::availability(*command, m_space.coordinator());
        if (!availability.isAvailable())
            throw CommandUnavailableError(command->id, availability.reason().value_or(QString()));
        command->arguments.validate(arguments);
        const CommandArguments decoded(arguments);
        Organize &part = organize(m_space.coordinator());
        const std::optional<QString> feedback = part.startSmartOrganize(
            OrganizeModels{understandingPlayTextProvider(), understandingPlayVisionProvider()},
            decoded.optionalText("group"), decoded.optionalText("instruction"),
            decoded.contains("cards") ? std::optional(decoded.idSet("cards")) : std::nullopt);
        if (waitForRun) {
            const QFuture<void> finished = FlowSlot::finishedOf(part.smartOrganizeTask());
            QDeadlineTimer deadline(120000);
            while (!finished.isFinished() && !deadline.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            m_space.settle();
        }
        json result = CommandRegistry::run(*state, m_space, json::object());
        if (feedback)
            result["feedback"] = text(*feedback);
        return result;
    }

    json wait(const json &step)
    {
        SessionCoordinator &coordinator = m_space.coordinator();
        if (step.contains("advanceMs")) {
            if (!step.at("advanceMs").is_number_integer() || step.at("advanceMs").get<qint64>() < 0)
                throw OperationError{"invalidArgument", QStringLiteral("\"advanceMs\" must be a whole number >= 0")};
            m_space.clock().advance(std::chrono::milliseconds(step.at("advanceMs").get<qint64>()));
        }
        m_space.settle();
        // Watching and new files: batches on their way, scans, reconciliations and ingests; and an organize run
        // the canvas's tools started, from producing its command and choosing its models to its proposal, and a flow
        // block's stage proposal.
        const int pendingCount = step.contains("pendingCount") ? step.at("pendingCount").get<int>() : -1;
        const auto organizing = [&coordinator] {
            const Organize *part = existingOrganize(coordinator);
            const CommandController *commands = existingCommandController(coordinator);
            return (part && (part->choosingModelsTask() || part->smartOrganizeRunning()))
                || (commands && commands->menuCommandsInFlight() > 0);
        };
        QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired()
               && (coordinator.hasPendingWatchWork() || coordinator.viewRequests().externalImportCount() > 0
                   || (pendingCount >= 0 && coordinator.watching().pendingNewFilePaths().size() < pendingCount)
                   || organizing())) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::yieldCurrentThread();
        }
        m_space.settle();
        return jsonObject({{"pendingTimers", m_space.clock().pendingCount()}});
    }

    ScriptSpace &m_space;
    std::unique_ptr<ViewPlayer> m_view;
#ifdef ZELVO_KITCTL_COMMAND_BAR
    std::unique_ptr<CommandBarPlayer> m_bar;
#endif
};

json errorLine(const QString &op, const std::string &errorCase, const QString &message)
{
    return jsonObject({{"op", text(op)}, {"error", jsonObject({{"case", errorCase}, {"message", text(message)}})}});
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
    } catch (const UnderstandingPlayError &error) {
        return errorLine(op, error.errorCase, error.message);
    } catch (const ViewStepError &error) {
        return errorLine(op, error.errorCase, error.message);
#ifdef ZELVO_KITCTL_COMMAND_BAR
    } catch (const CommandBarPlayError &error) {
        return errorLine(op, error.errorCase, error.message);
#endif
    } catch (const CommandUnavailableError &error) {
        return errorLine(op, "unavailable", error.reason());
    } catch (const CommandGateError &error) {
        return errorLine(op, "rejected", error.message());
    } catch (const ModelProviderError &error) {
        return errorLine(op, text(ModelProviderError::caseName(error.errorCase())), error.detail());
    } catch (const CommandArgumentError &error) {
        json line = errorLine(op, "invalidArgument", QString::fromUtf8(error.what()));
        line["error"]["argument"] = text(error.argument());
        return line;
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
    setUnderstandingPlayProviders(invocation.arguments);
    const std::optional<QString> spaceId = invocation.arguments.option(QStringLiteral("space"));
    if (!spaceId || spaceId->isEmpty())
        throw UsageError(QString::fromLatin1(kSessionUsage));
    ScriptSpace::requireSpace(invocation.db, *spaceId);

    const std::string input{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    if (!jsonNestingWithin(input))
        throw UsageError(QStringLiteral("the script on standard input: ") + jsonNestingRefusal());
    const json script = json::parse(input, nullptr, false);
    if (script.is_discarded() || !script.is_array())
        throw UsageError(QStringLiteral("the script on standard input must be a JSON list of operations"));

    std::optional<QSize> viewSize;
    if (const std::optional<QString> view = invocation.arguments.option(QStringLiteral("view"))) {
        const QStringList parts = view->split(u'x');
        bool wide = false, high = false;
        if (parts.size() == 2)
            viewSize = QSize(parts[0].toInt(&wide), parts[1].toInt(&high));
        if (!wide || !high || viewSize->width() < 1 || viewSize->height() < 1 || viewSize->width() > 10000
            || viewSize->height() > 10000)
            throw UsageError(QStringLiteral("--view takes a size like 1200x800"));
        if (!ViewPlayer::available())
            throw CommandError(QStringLiteral("unsupported"), QStringLiteral("this kitctl was built without views"));
    }

    std::optional<ScriptSpace::ImportFolder> importFolder;
    if (const std::optional<QString> directory = invocation.arguments.option(QStringLiteral("import-dir"))) {
        importFolder = ScriptSpace::ImportFolder{*directory, std::nullopt};
        if (const auto roots = invocation.arguments.options.find(QStringLiteral("temporary-root"));
            roots != invocation.arguments.options.end())
            importFolder->temporaryRoots = roots->second;
    } else if (invocation.arguments.option(QStringLiteral("temporary-root"))) {
        throw UsageError(QString::fromLatin1(kSessionUsage));
    }
    const std::unique_ptr<ScriptSpace> space = ScriptSpace::open(invocation.db, *spaceId, importFolder);
    ScriptSpace *settled = space.get();
    Player player(*space, viewSize ? std::make_unique<ViewPlayer>(space->sharedCoordinator(), *viewSize, [settled] {
        settled->settle();
    })
                                   : nullptr);
    for (const json &step : script)
        printLine(runStep(player, step).dump());
    std::fflush(stdout);
    return 0;
}

int dispatchSession(const QStringList &args)
{
    return dispatchSubcommand("session", kSessionUsage, {{QStringLiteral("play"), &play}}, args);
}

// A GUI application: the space may be shown in an offscreen view.
const Registrar sessionCommand(
    {"session", "plays a script of operations against an open space", dispatchSession, true});

} // namespace

json playScriptStep(ScriptSpace &space, const json &step)
{
    Player player(space);
    return runStep(player, step);
}

} // namespace zelvo::kitctl
