/*
 * Builds the table of canvas steps once and answers lookups in it by step. The rows are listed as
 * data through three small helpers, so that a row states only what sets its step apart. On the
 * first request the finished list is checked against the order and the number of the `CanvasStep`
 * values, and a mismatch ends the program. `stepRow` relies on that check: it uses the step's
 * value as an index and does not search. A new step therefore needs an enumerator and a row at the
 * same place in both lists.
 */
#include "kit/coordinator/core/canvas_step_table.h"

#include <QtGlobal>

namespace zelvo {

namespace {

using K = CanvasOperationKind;
using A = CanvasStepArea;
using S = CanvasStep;
using T = CanvasStepTransition;

// Short names for the three policies. A row with `abortMode` also gives an abort value; rows with
// the other two leave it empty, and `failedStepValue` then answers false, no value or a
// value-initialised result when their body throws.
constexpr CaptureFailureMode abortMode = CaptureFailureMode::Abort;
constexpr CaptureFailureMode unrecorded = CaptureFailureMode::ProceedUnrecorded;
constexpr CaptureFailureMode inner = CaptureFailureMode::ProceedLettingInnerStepsRecord;

// The table names texts by their catalog keys; a lookup here would fix the language at start-up.
const QString unwritable = QString::fromUtf8(spaceDataUnwritableText);

// Makes a plain recording row. `records` and `compound` are not parameters: they keep the struct's
// defaults, true and false, and `neverRecords` and `compound` change them afterwards.
CanvasStepRow row(S step, A area, CaptureFailureMode policy, QString abortValue, QString label,
                  QList<K> kinds, T transition = T::None)
{
    // The fields are set by name, so reordering the members of `CanvasStepRow` cannot shift a
    // value into the wrong field.
    CanvasStepRow result;
    result.step = step;
    result.area = area;
    result.policy = policy;
    result.abortValue = std::move(abortValue);
    result.label = std::move(label);
    result.kinds = std::move(kinds);
    result.transition = transition;
    return result;
}

// Wraps a finished `row(...)` in the table and sets the one flag on its own copy, leaving the
// other fields as given.
CanvasStepRow compound(CanvasStepRow row)
{
    row.compound = true;
    return row;
}

// A row without abort value, label or kinds, since no history entry is ever made from it. Its
// policy still lets the edit go ahead when the state before it cannot be captured.
CanvasStepRow neverRecords(S step, A area)
{
    CanvasStepRow result = row(step, area, unrecorded, {}, {}, {});
    result.records = false;
    return result;
}

// Lists the rows in the order of `CanvasStep`. The abort value has to suit the result type of the
// step's body, because `failedStepValue` asserts on it: "false" goes with a bool, "none" with an
// optional, and another text with an optional text. `ScheduleCalendarItems` holds "false", so
// asking for its value as a bool gives false, while asking for it as an optional trips the
// assertion in a debug build.
QList<CanvasStepRow> buildTable()
{
    // A label may hold several alternatives joined by "|", and a row may list several kinds; both
    // are stored as written, and nothing here splits or pairs them. `AssignSlots` is the one row
    // whose abort value is a text for the user, held as its catalog key.
    return {
        // Cards
        row(S::MoveCards, A::Cards, abortMode, "none",
            "moveCards|moveCardsInto|moveCardsOut|moveToStage|reorderInStage|alignCards", {K::MoveCards, K::AlignCards}),
        row(S::CopyCards, A::Cards, abortMode, "none", "创建卡片引用",
            {K::CopyReferences}),
        row(S::RemoveCards, A::Cards, abortMode, "none", "移除卡片引用",
            {K::RemoveCards}),
        row(S::TogglePreview, A::Cards, unrecorded, {}, "setSinglePreviewExpanded|setPreviewsExpanded",
            {K::TogglePreview}),
        // Groups
        row(S::MoveGroups, A::Groups, unrecorded, {}, "moveGroup|moveGroups|moveCards",
            {K::MoveGroups, K::MoveCards}),
        row(S::DragGroup, A::Groups, unrecorded, {}, "moveGroup", {K::MoveGroups}),
        row(S::RaiseGroup, A::Groups, unrecorded, {}, "raiseGroup", {K::MoveGroups}),
        row(S::CreateGroup, A::Groups, unrecorded, {}, "createGroup", {K::CreateGroup}),
        row(S::RenameGroup, A::Groups, unrecorded, {}, "renameGroup", {K::RenameGroup}),
        row(S::DissolveGroup, A::Groups, unrecorded, {}, "dissolveGroup", {K::DissolveGroup}),
        row(S::RemoveGroup, A::Groups, abortMode, "none", "removeGroup", {K::RemoveGroup}),
        row(S::ToggleGroupCollapsed, A::Groups, unrecorded, {}, "setGroupCollapsed", {K::ToggleCollapse}),
        row(S::SetGroupDisplayStyle, A::Groups, abortMode, "none", "groupLayout", {K::ArrangeGroup}),
        row(S::ChangeGroupLayout, A::Groups, abortMode, "none", "groupLayout", {K::ArrangeGroup, K::ResizeGroup}),
        row(S::StowGroups, A::Groups, unrecorded, {}, "stowGroups|restoreGroupPositions", {K::StowGroups}),
        row(S::ReparentGroup, A::Groups, unrecorded, {}, "moveGroup",
            {K::MoveGroups}),
        row(S::LiftSubgroup, A::Groups, unrecorded, {},
            "moveGroupOutOfBlock|moveGroup", {K::MoveGroups}),
        compound(row(S::DropSelection, A::Groups, unrecorded, {},
                     "moveGroup|moveGroups|moveCards", {K::MoveGroups, K::MoveCards})),
        // Blocks, stages and calendars
        row(S::CreateBlock, A::Blocks, unrecorded, {}, "createBlock",
            {K::CreateGroup}),
        row(S::CreateBlockFromCards, A::Blocks, unrecorded, {}, "createBlock",
            {K::CreateGroup}),
        row(S::ConvertToBlock, A::Blocks, unrecorded, {}, "convertToBlock", {K::CreateGroup}),
        row(S::ConvertToPlainGroup, A::Blocks, unrecorded, {},
            "convertToPlainGroup", {K::CreateGroup}),
        row(S::DropGroupIntoBlock, A::Blocks, unrecorded, {}, "flattenGroupIntoBlock|moveGroupIntoBlock",
            {K::MoveGroups}),
        row(S::MoveSubgroup, A::Blocks, unrecorded, {}, "reorderInStage|changeStage",
            {K::MoveGroups}),
        row(S::EditStages, A::Blocks, unrecorded, {}, "修改阶段", {K::RenameGroup}),
        row(S::ConfigureCalendar, A::Blocks, unrecorded, {}, "调整日历视图", {K::MoveCards}),
        row(S::ScheduleCalendarItems, A::Blocks, abortMode, "false", "安排处理日期", {K::MoveCards}),
        // Associations
        row(S::CreateAssociation, A::Associations, unrecorded, {}, "createAssociation", {K::CreateAssociation}),
        row(S::LabelAssociation, A::Associations, unrecorded, {}, "给关联加标签『%@』|清除关联标签",
            {K::EditAssociation}),
        row(S::DirectAssociation, A::Associations, unrecorded, {}, "setAssociationDirection|取消关联方向",
            {K::EditAssociation}),
        row(S::DeleteAssociation, A::Associations, unrecorded, {}, "removeAssociation", {K::RemoveAssociation}),
        // Destinations and group actions
        row(S::SetGroupDestination, A::Destinations, unrecorded, {}, "setGroupDestination", {K::SetGroupDest}),
        neverRecords(S::WriteDestinationFacts, A::Destinations),
        row(S::KeepGroupFilesInPlace, A::Destinations, unrecorded, {}, "setGroupKeepingFilesInPlace",
            {K::SetGroupAction}),
        // Shelf, other spaces, new files and ingest
        row(S::CardsToShelf, A::Transfers, abortMode, "none",
            "把组『%@』移入暂存架|把组『%@』复制到暂存架|cardsToShelf", {K::MoveCardsToShelf, K::CopyCardsToShelf},
            T::Shelf),
        row(S::ShelfItemsToCanvas, A::Transfers, abortMode, "false",
            "shelfItemsToCanvas", {K::MoveShelfItemsToCanvas, K::CopyShelfItemsToCanvas}, T::Shelf),
        row(S::ShelfGroupToCanvas, A::Transfers, abortMode, "false", "shelfGroupToCanvas",
            {K::MoveShelfItemsToCanvas, K::CopyShelfItemsToCanvas}, T::Shelf),
        row(S::PutBackShelfItem, A::Transfers, abortMode, "false", "moveShelfItemsToCanvas",
            {K::MoveShelfItemsToCanvas}, T::Shelf),
        row(S::TransferToSpace, A::Transfers, abortMode, "false",
            "移动 %1$lld 张卡片到「%2$@」|复制 %1$lld 张卡片到「%2$@」", {K::MoveCardsToSpace, K::CopyCardsToSpace},
            T::CrossSpace),
        row(S::CreateNewFile, A::Transfers, abortMode, "none", "createFile", {K::CreateFile}, T::CreatedFile),
        row(S::MergeNewFilesAsGroup, A::Transfers, unrecorded, {}, "createGroup", {K::CreateGroup}),
        row(S::IngestAsGroup, A::Transfers, unrecorded, {}, "createGroup", {K::CreateGroup}),
        // AI and command materialisations
        compound(row(S::AcceptSuggestions, A::Materialisations, inner, {}, "acceptPlacementSuggestions",
                     {K::AcceptSuggestions})),
        row(S::Relocate, A::Materialisations, unrecorded, {}, "moveCardsInto", {K::MoveCards}),
        row(S::Organize, A::Materialisations, unrecorded, {},
            "acceptOrganization|partition|commandPartition", {K::Organize, K::Partition}),
        row(S::MaterializeGroup, A::Materialisations, unrecorded, {}, "createGroup", {K::CreateGroup}),
        row(S::Subdivide, A::Materialisations, unrecorded, {}, "subdivisionSucceeded|subdivisionFailed",
            {K::Subdivide}),
        compound(row(S::AssignSlots, A::Materialisations, abortMode, unwritable, "assignStages",
                     {K::MoveCards})),
        row(S::SetGroupsVisibility, A::Materialisations, unrecorded, {},
            "setGroupCollapsed|setGroupsCollapsed", {K::ToggleCollapse}),
        // Changes made outside a recorded step: they only discard the redo region (or dirty the enclosing step)
        neverRecords(S::OutsideStep, A::OutsideStep),
    };
}

} // namespace

// Hands out the same list on every call, so references to its rows stay good for as long as the
// static list lives.
const QList<CanvasStepRow> &canvasStepTable()
{
    // The lambda runs on the first call only, and other threads calling meanwhile wait for it, so
    // no caller sees a table that has not passed the checks.
    static const QList<CanvasStepRow> table = [] {
        QList<CanvasStepRow> rows = buildTable();
        // `stepRow` indexes the table by the step.
        for (qsizetype index = 0; index < rows.size(); ++index) {
            // With the first two rows swapped, index 0 would hold `CopyCards` while
            // `CanvasStep(0)` is `MoveCards`, and the program stops naming row 0. A doubled row,
            // or one left out in the middle, is caught here too, because the rows after it no
            // longer match their index.
            if (rows[index].step != CanvasStep(index))
                qFatal("the canvas step table's row %lld is out of order", qlonglong(index));
        }
        // The loop cannot notice rows missing at the end, so the count is compared as well.
        // `OutsideStep` is the last enumerator with value 49, which calls for 50 rows. It has to
        // stay last: a step added behind it without a row would pass both checks.
        if (rows.size() != qsizetype(CanvasStep::OutsideStep) + 1)
            qFatal("the canvas step table lacks a row");
        return rows;
    }();
    return table;
}

// Constant-time lookup; the first call from anywhere also builds and checks the table.
const CanvasStepRow &stepRow(CanvasStep step)
{
    const QList<CanvasStepRow> &table = canvasStepTable();
    const auto index = qsizetype(step);
    // Guards against a number cast to `CanvasStep` that names no step. The assertion is gone in
    // release builds, so callers must pass a real enumerator.
    Q_ASSERT(index >= 0 && index < table.size());
    // `CopyCards` has value 1 and is found at index 1. The list is const here, so indexing neither
    // detaches nor copies it, and the reference points into the static table.
    return table[index];
}

} // namespace zelvo
