/*
 * Holds one table that says, for each named canvas operation, how its undoable step is described:
 * its area, what happens when the capture fails, the value for an aborted call, the label, the
 * operation kinds and an optional transition. Small helpers fill the rows, `buildTable` lists
 * them, and the table is built once on first use. Callers look a row up by operation name, either
 * with `canvasStepRow`, which returns null for an unknown name, or with `stepRow`, which ends the
 * program. The names are plain strings, so renaming an operation means changing its row as well.
 */
#include "kit/coordinator/canvas_step_table.h"

#include <QtGlobal>

namespace zelvo {

namespace {

using K = CanvasOperationKind;
using A = CanvasStepArea;
using T = CanvasStepTransition;

// These three aliases keep the rows short. `inner` appears in a single row,
// `acceptAllSuggestions`, which is also marked compound.
constexpr CaptureFailureMode abortMode = CaptureFailureMode::Abort;
constexpr CaptureFailureMode unrecorded = CaptureFailureMode::ProceedUnrecorded;
constexpr CaptureFailureMode inner = CaptureFailureMode::ProceedLettingInnerStepsRecord;

// The table names texts by their catalog keys; a lookup here would fix the language at start-up.
const QString unwritable = QString::fromUtf8(spaceDataUnwritableText);

// Fills a row from its arguments and leaves `records` and `compound` at their defaults in
// `CanvasStepRow`; `neverRecords` and `compound` change those afterwards. The transition is `None`
// unless a row names one.
CanvasStepRow row(A area, QStringList operations, CaptureFailureMode policy, QString abortValue, QString label,
                  QList<K> kinds, T transition = T::None)
{
    CanvasStepRow result;
    result.area = area;
    // The strings and lists come in by value and are moved on, so a row can be written with
    // temporaries at no extra copy.
    result.operations = std::move(operations);
    result.policy = policy;
    result.abortValue = std::move(abortValue);
    // Stored exactly as written: a label such as `moveGroup|moveGroups|moveCards` stays one
    // string, and placeholders such as `%@` are not filled in here.
    result.label = std::move(label);
    result.kinds = std::move(kinds);
    result.transition = transition;
    return result;
}

// Wraps a finished row, as in `compound(row(...))`, so the flag stands out in the table instead of
// being one more argument of `row`.
CanvasStepRow compound(CanvasStepRow row)
{
    row.compound = true;
    return row;
}

// For operations that must have a row, so that `stepRow` finds them, but make no step of their
// own.
CanvasStepRow neverRecords(A area, QStringList operations)
{
    // Shares the `unrecorded` policy with many ordinary rows, so the policy alone does not tell
    // them apart; `records` does. Abort value, label and kinds stay empty, and readers of the
    // table must cope with that.
    CanvasStepRow result = row(area, std::move(operations), unrecorded, {}, {}, {});
    result.records = false;
    return result;
}

// Each operation name should stand in one row only: the lookup returns the first match, so a
// repeat further down would never be reached. Names with a suffix count as separate operations.
// `beginAsyncIngest` is a recorded `createGroup` step, while `beginAsyncIngest.withoutGroup` sits
// among the rows that never record.
QList<CanvasStepRow> buildTable()
{
    // Rules the rows keep: an abort value is given exactly where the policy is `abortMode`, as
    // "none", "false" or the unwritable text, and is empty elsewhere. Rows that name a transition
    // are all transfers and all abort. Several names in one row share everything in it, so an
    // operation that needs another policy or label must move to a row of its own.
    return {
        // Cards
        row(A::Cards,
            {"applyCardMoves", "canvasView.didMoveCards", "canvasView.didMoveCard", "canvasView.didAlignCards",
             "alignCards"},
            abortMode, "none", "moveCards|moveCardsInto|moveCardsOut|moveToStage|reorderInStage|alignCards",
            {K::MoveCards, K::AlignCards}),
        row(A::Cards, {"copyCardsToGroups", "canvasView.didCopyCards"}, abortMode, "none", "创建卡片引用",
            {K::CopyReferences}),
        row(A::Cards, {"removeCard", "canvasView.didRequestRemoveCards"}, abortMode, "none", "移除卡片引用",
            {K::RemoveCards}),
        row(A::Cards, {"toggleCardPreview"}, unrecorded, {}, "setSinglePreviewExpanded|setPreviewsExpanded",
            {K::TogglePreview}),
        // Groups
        row(A::Groups, {"applyGroupMoves"}, unrecorded, {}, "moveGroup|moveGroups|moveCards",
            {K::MoveGroups, K::MoveCards}),
        row(A::Groups, {"canvasView.didMoveGroup"}, unrecorded, {}, "moveGroup", {K::MoveGroups}),
        row(A::Groups, {"canvasView.didRequestRaiseGroupIsland"}, unrecorded, {}, "raiseGroup", {K::MoveGroups}),
        row(A::Groups, {"createGroupSelecting", "moveCardsToNewGroup", "ingestFolderAsGroup"},
            unrecorded, {}, "createGroup", {K::CreateGroup}),
        row(A::Groups, {"commitGroupRename"}, unrecorded, {}, "renameGroup", {K::RenameGroup}),
        row(A::Groups, {"dissolveGroup"}, unrecorded, {}, "dissolveGroup",
            {K::DissolveGroup}),
        row(A::Groups, {"removeGroup"}, abortMode, "none", "removeGroup",
            {K::RemoveGroup}),
        row(A::Groups, {"toggleGroupCollapsed"}, unrecorded, {}, "setGroupCollapsed", {K::ToggleCollapse}),
        row(A::Groups, {"setGroupDisplayStyle"}, abortMode, "none", "groupLayout", {K::ArrangeGroup}),
        row(A::Groups, {"changeGroupLayout"}, abortMode, "none", "groupLayout", {K::ArrangeGroup, K::ResizeGroup}),
        row(A::Groups, {"stowAllGroups", "restoreGroupPositions", "canvasViewDidRequestRestoreGroupPositions"},
            unrecorded, {}, "stowGroups|restoreGroupPositions", {K::StowGroups}),
        row(A::Groups, {"reparentPlainGroup", "canvasView.didReparentGroup"}, unrecorded, {}, "moveGroup",
            {K::MoveGroups}),
        row(A::Groups, {"liftSubgroup", "canvasView.didLiftSubgroup"}, unrecorded, {},
            "moveGroupOutOfBlock|moveGroup", {K::MoveGroups}),
        compound(row(A::Groups, {"canvasView.didDropSelection", "dropSelection"}, unrecorded, {},
                     "moveGroup|moveGroups|moveCards", {K::MoveGroups, K::MoveCards})),
        // Blocks, stages and calendars
        row(A::Blocks, {"createBlock", "canvasView.didRequestCreateBlock"}, unrecorded, {}, "createBlock",
            {K::CreateGroup}),
        row(A::Blocks, {"createBlockFromCards", "canvasView.didRequestBlockFor"}, unrecorded, {}, "createBlock",
            {K::CreateGroup}),
        row(A::Blocks, {"convertGroup"}, unrecorded, {}, "convertToBlock", {K::CreateGroup}),
        row(A::Blocks, {"convertBlockToPlainGroup", "canvasView.didRequestConvertToPlainGroup"}, unrecorded, {},
            "convertToPlainGroup", {K::CreateGroup}),
        row(A::Blocks, {"dropGroup"}, unrecorded, {}, "flattenGroupIntoBlock|moveGroupIntoBlock", {K::MoveGroups}),
        row(A::Blocks, {"moveSubgroup", "canvasView.didMoveSubgroup"}, unrecorded, {}, "reorderInStage|changeStage",
            {K::MoveGroups}),
        row(A::Blocks,
            {"mutateBlockStages", "rememberSelectionMoveDestination.stage"},
            unrecorded, {}, "修改阶段", {K::RenameGroup}),
        row(A::Blocks,
            {"setCalendarConfiguration", "canvasView.didFocusCalendarSlot", "canvasView.didSetCalendarMode",
             "canvasView.didNavigateCalendar"},
            unrecorded, {}, "调整日历视图", {K::MoveCards}),
        row(A::Blocks, {"scheduleCalendarItems"}, abortMode, "false", "安排处理日期", {K::MoveCards}),
        // Associations
        row(A::Associations, {"createAssociation"}, unrecorded, {}, "createAssociation", {K::CreateAssociation}),
        row(A::Associations, {"setAssociationLabel"}, unrecorded, {}, "给关联加标签『%@』|清除关联标签",
            {K::EditAssociation}),
        row(A::Associations, {"setAssociationDirection"}, unrecorded, {}, "setAssociationDirection|取消关联方向",
            {K::EditAssociation}),
        row(A::Associations, {"deleteAssociation"}, unrecorded, {}, "removeAssociation", {K::RemoveAssociation}),
        // Destinations and group actions
        row(A::Destinations,
            {"setGroupDest", "canvasView.didRequestSetGroupDestination", "rememberSelectionMoveDestination.group"},
            unrecorded, {}, "setGroupDestination", {K::SetGroupDest}),
        neverRecords(A::Destinations, {"persistDefaultDests", "applyPreflight", "writeGroupDestAsFact"}),
        row(A::Destinations, {"setGroupKeepingFilesInPlace"}, unrecorded, {}, "setGroupKeepingFilesInPlace",
            {K::SetGroupAction}),
        // Shelf, other spaces, new files and ingest
        row(A::Transfers, {"transferCardsToShelf"}, abortMode, "none",
            "把组『%@』移入暂存架|把组『%@』复制到暂存架|cardsToShelf", {K::MoveCardsToShelf, K::CopyCardsToShelf},
            T::Shelf),
        row(A::Transfers, {"transferShelfItemsToCanvas", "canvasView.didDropShelfItems"}, abortMode, "false",
            "shelfItemsToCanvas", {K::MoveShelfItemsToCanvas, K::CopyShelfItemsToCanvas}, T::Shelf),
        row(A::Transfers, {"transferShelfGroupToCanvas"}, abortMode, "false", "shelfGroupToCanvas",
            {K::MoveShelfItemsToCanvas, K::CopyShelfItemsToCanvas}, T::Shelf),
        row(A::Transfers, {"putBackShelfItem"}, abortMode, "false", "moveShelfItemsToCanvas",
            {K::MoveShelfItemsToCanvas}, T::Shelf),
        row(A::Transfers, {"transferToSpace"}, abortMode, "false",
            "移动 %1$lld 张卡片到「%2$@」|复制 %1$lld 张卡片到「%2$@」", {K::MoveCardsToSpace, K::CopyCardsToSpace},
            T::CrossSpace),
        row(A::Transfers, {"createNewFile"}, abortMode, "none", "createFile", {K::CreateFile}, T::CreatedFile),
        row(A::Transfers, {"finishMergeNewFilesAsGroup"}, unrecorded, {}, "createGroup", {K::CreateGroup}),
        row(A::Transfers, {"beginAsyncIngest"}, unrecorded, {}, "createGroup", {K::CreateGroup}),
        // AI and command materialisations
        compound(row(A::Materialisations, {"acceptAllSuggestions"}, inner, {}, "acceptPlacementSuggestions",
                     {K::AcceptSuggestions})),
        row(A::Materialisations, {"applyRelocation"}, unrecorded, {}, "moveCardsInto", {K::MoveCards}),
        row(A::Materialisations, {"materializeProposal", "acceptProposal", "applyPartition"}, unrecorded, {},
            "acceptOrganization|partition|commandPartition", {K::Organize, K::Partition}),
        row(A::Materialisations, {"materializeCreateGroup"}, unrecorded, {}, "createGroup", {K::CreateGroup}),
        row(A::Materialisations, {"materializeSubdivision"}, unrecorded, {}, "subdivisionSucceeded|subdivisionFailed",
            {K::Subdivide}),
        compound(row(A::Materialisations, {"materializeAssignSlots"}, abortMode, unwritable, "assignStages",
                     {K::MoveCards})),
        row(A::Materialisations, {"materializeGroupVisibility"}, unrecorded, {},
            "setGroupCollapsed|setGroupsCollapsed", {K::ToggleCollapse}),
        // Changes made outside a recorded step: they only discard the redo region (or dirty the enclosing step)
        neverRecords(A::OutsideStep,
                     {"selectGroupOnCanvas", "revealCardIfHidden", "revealCalendarPlacement", "placeIngestedRefs",
                      "handleChanges", "beginAsyncIngest.withoutGroup"}),
    };
}

} // namespace

const QList<CanvasStepRow> &canvasStepTable()
{
    // Built on the first call, and C++ guarantees that this happens once even with several
    // threads. Do not call this from the static initializer of another source file: `unwritable`
    // might not be constructed yet, and the table would keep what it read.
    static const QList<CanvasStepRow> table = buildTable();
    return table;
}

const CanvasStepRow *canvasStepRow(QStringView operation)
{
    // A plain scan over rows and names, in table order. Since the list is static and const, the
    // returned pointer stays valid after the call and may be kept.
    for (const CanvasStepRow &row : canvasStepTable()) {
        for (const QString &name : row.operations) {
            // The whole name has to match, case included: "moveSubgroup" and
            // "canvasView.didMoveSubgroup" are found only because their row lists both spellings.
            if (name == operation)
                return &row;
        }
    }
    // An unknown name is an ordinary result here; use this function rather than `stepRow` where a
    // name may be missing from the table.
    return nullptr;
}

const CanvasStepRow &stepRow(QStringView operation)
{
    const CanvasStepRow *row = canvasStepRow(operation);
    // `qFatal` does not return, so the dereference below never sees null. An operation added
    // without a row therefore stops the program at its first lookup instead of running without a
    // policy.
    if (!row)
        qFatal("no canvas step row names the operation %s", qPrintable(operation.toString()));
    return *row;
}

} // namespace zelvo
