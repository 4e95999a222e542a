#pragma once

// The recorded canvas steps, with their capture-failure policy, label, kind and transition. Kept as data so that
// every step can be checked against its row. A step is named by its `CanvasStep`, never by an operation's name: the
// coordinator code that runs a step's body names it there, and a registered command (kit/commands) names the step
// it runs in its registration, so the names of operations are listed only once, in the command registry.

#include "kit/coordinator/core/canvas_step.h"

#include <QList>
#include <QString>

#include <optional>
#include <type_traits>

namespace zelvo {

/// The area of the coordinator an operation belongs to.
enum class CanvasStepArea { Cards, Groups, Blocks, Associations, Destinations, Transfers, Materialisations, OutsideStep };

/// What a recorded step carries beyond the canvas.
enum class CanvasStepTransition { None, Shelf, CrossSpace, CreatedFile };

/// One step body of the canvas history; several operations may run the same one.
enum class CanvasStep {
    // Cards
    MoveCards, CopyCards, RemoveCards, TogglePreview,
    // Groups
    MoveGroups, DragGroup, RaiseGroup, CreateGroup, RenameGroup, DissolveGroup, RemoveGroup, ToggleGroupCollapsed,
    SetGroupDisplayStyle, ChangeGroupLayout, StowGroups, ReparentGroup, LiftSubgroup, DropSelection,
    // Blocks, stages and calendars
    CreateBlock, CreateBlockFromCards, ConvertToBlock, ConvertToPlainGroup, DropGroupIntoBlock, MoveSubgroup,
    EditStages, ConfigureCalendar, ScheduleCalendarItems,
    // Associations
    CreateAssociation, LabelAssociation, DirectAssociation, DeleteAssociation,
    // Destinations and group actions
    SetGroupDestination, WriteDestinationFacts, KeepGroupFilesInPlace,
    // Shelf, other spaces, new files and ingest
    CardsToShelf, ShelfItemsToCanvas, ShelfGroupToCanvas, PutBackShelfItem, TransferToSpace, CreateNewFile,
    MergeNewFilesAsGroup, IngestAsGroup,
    // AI and command materialisations
    AcceptSuggestions, Relocate, Organize, MaterializeGroup, Subdivide, AssignSlots, SetGroupsVisibility,
    // Changes made outside a recorded step
    OutsideStep,
};

/// One row: one step body.
struct CanvasStepRow
{
    CanvasStep step = CanvasStep::MoveCards;
    CanvasStepArea area = CanvasStepArea::Cards;
    CaptureFailureMode policy = CaptureFailureMode::Abort;
    /// What an aborted step returns ("none", "false" or a text); empty for the other policies.
    QString abortValue;
    /// The label function of `TimelineLocalization`, or the plain text, the step records under; empty: none.
    QString label;
    /// The kinds the step records with; empty when it never records.
    QList<CanvasOperationKind> kinds;
    CanvasStepTransition transition = CanvasStepTransition::None;
    /// False for operations that never add an entry (they only discard the redo region).
    bool records = true;
    /// Nested steps decide the outcome (the body reads `canvasStepDirty` or `canvasStepSnapshot`).
    bool compound = false;

    friend bool operator==(const CanvasStepRow &, const CanvasStepRow &) = default;
};

/// Every row, one per step, in the order of `CanvasStep`.
const QList<CanvasStepRow> &canvasStepTable();
/// The row of the step.
const CanvasStepRow &stepRow(CanvasStep step);

namespace canvas_step_detail {
template<typename T>
struct IsOptional : std::false_type
{
};
template<typename T>
struct IsOptional<std::optional<T>> : std::true_type
{
};
} // namespace canvas_step_detail

/// What a step of the row answers as `Result` when it is aborted or its body throws: false, none, or the row's text
/// for an optional text; a value-initialised result for any other type.
template<typename Result>
Result failedStepValue(const CanvasStepRow &row)
{
    const bool text = !row.abortValue.isEmpty() && row.abortValue != u"none" && row.abortValue != u"false";
    if constexpr (std::is_same_v<Result, bool>) {
        Q_ASSERT_X(!text && row.abortValue != u"none", "failedStepValue", "the row answers no truth value");
        return false;
    } else if constexpr (canvas_step_detail::IsOptional<Result>::value) {
        Q_ASSERT_X(row.abortValue != u"false", "failedStepValue", "the row answers a truth value");
        if constexpr (std::is_constructible_v<typename Result::value_type, QString>) {
            if (text)
                return Result(typename Result::value_type(row.abortValue));
        } else {
            Q_ASSERT_X(!text, "failedStepValue", "the row answers a text");
        }
        return std::nullopt;
    } else {
        return Result{};
    }
}

} // namespace zelvo
