#pragma once

// Which coordinator operations run as recorded canvas steps, with their capture-failure policy, label, kind and
// transition. Kept as data so that every operation can be checked against its row. A row names the operations whose
// own code runs its step; a registered command that runs a step through another operation names the row in its
// registration (kit/commands) instead, so that no operation is listed in both places.

#include "kit/coordinator/canvas_step.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <type_traits>

namespace zelvo {

/// The area of the coordinator an operation belongs to.
enum class CanvasStepArea { Cards, Groups, Blocks, Associations, Destinations, Transfers, Materialisations, OutsideStep };

/// What a recorded step carries beyond the canvas.
enum class CanvasStepTransition { None, Shelf, CrossSpace, CreatedFile };

/// One row: one operation, or several that share one step body.
struct CanvasStepRow
{
    CanvasStepArea area = CanvasStepArea::Cards;
    /// The operations that run this step, the first being the one that owns the body.
    QStringList operations;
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

/// Every row, grouped by area in the order of `CanvasStepArea`.
const QList<CanvasStepRow> &canvasStepTable();
/// The row that names the operation (its base name, without the argument labels); null when none does.
const CanvasStepRow *canvasStepRow(QStringView operation);
/// The row of an operation that runs as a canvas step; the operation must have one.
const CanvasStepRow &stepRow(QStringView operation);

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
