#pragma once

#include "kit/history/landed_timeline_step.h"
#include "kit/vocabulary/canvas_timeline_step.h"

#include <QDateTime>
#include <QHashFunctions>

#include <optional>
#include <variant>

namespace zelvo {

/// One row of a space's operation history: a canvas step of the undo stack, a plan run that changed files, or the
/// baseline (the state before the first recorded step). Identified by `id`; equality compares every field.
struct OperationHistoryEntry
{
    /// The identity of a row. Canvas steps and audit rows number independently, so the kind is part of it.
    struct ID
    {
        struct Canvas
        {
            qint64 id = 0;
            friend bool operator==(const Canvas &, const Canvas &) = default;
        };
        struct Landed
        {
            qint64 id = 0;
            friend bool operator==(const Landed &, const Landed &) = default;
        };
        struct Baseline
        {
            friend bool operator==(const Baseline &, const Baseline &) = default;
        };
        using Value = std::variant<Canvas, Landed, Baseline>;

        Value value;

        static ID canvas(qint64 stepId) { return ID{Canvas{stepId}}; }
        static ID landed(qint64 auditId) { return ID{Landed{auditId}}; }
        static ID baseline() { return ID{Baseline{}}; }

        friend bool operator==(const ID &, const ID &) = default;
    };

    /// What the row shows.
    struct Source
    {
        struct Baseline
        {
            friend bool operator==(const Baseline &, const Baseline &) = default;
        };
        using Value = std::variant<CanvasTimelineStep, LandedTimelineStep, Baseline>;

        Value value;

        friend bool operator==(const Source &, const Source &) = default;
    };

    ID id;
    Source source;
    /// When the step happened; for the baseline, the baseline date.
    QDateTime performedAt;
    /// The position of a canvas step in the canvas step list; absent for landed steps and the baseline.
    std::optional<qsizetype> canvasIndex;
    /// This row is the state the canvas is in now.
    bool isCurrent = false;
    /// This canvas step has been undone and can be redone.
    bool isRedoable = false;

    friend bool operator==(const OperationHistoryEntry &, const OperationHistoryEntry &) = default;
};

inline size_t qHash(const OperationHistoryEntry::ID &id, size_t seed = 0) noexcept
{
    qint64 number = 0;
    if (const auto *canvas = std::get_if<OperationHistoryEntry::ID::Canvas>(&id.value))
        number = canvas->id;
    else if (const auto *landed = std::get_if<OperationHistoryEntry::ID::Landed>(&id.value))
        number = landed->id;
    return qHashMulti(seed, id.value.index(), number);
}

} // namespace zelvo
