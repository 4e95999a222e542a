#pragma once

// What a recorded canvas step's body reports, and what a step does when the state before it cannot be read.

#include "kit/coordinator/session_coordinator_types.h"
#include "kit/vocabulary/kit_localization.h"

#include <QString>

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace zelvo {

/// What the body of a canvas step reports.
class CanvasStepOutcome
{
public:
    /// The canvas changed; the step goes on the undo stack under this label and kind.
    struct Recorded
    {
        QString label;
        CanvasOperationKind kind{};
        std::optional<CanvasShelfTransition> shelfTransition;
        std::optional<CanvasCrossSpaceTransition> crossSpaceTransition;
        std::shared_ptr<CanvasCreatedFileTransition> createdFileTransition;
        friend bool operator==(const Recorded &, const Recorded &) = default;
    };
    /// Nothing was written (refused, no-op, or a failure before any write).
    struct Unchanged
    {
        friend bool operator==(const Unchanged &, const Unchanged &) = default;
    };
    /// Something was written that cannot be undone as this step: the redo region is no longer valid.
    struct ChangedUnrecorded
    {
        friend bool operator==(const ChangedUnrecorded &, const ChangedUnrecorded &) = default;
    };

    CanvasStepOutcome() = default;
    CanvasStepOutcome(Recorded recorded) : m_value(std::move(recorded)) {}
    CanvasStepOutcome(Unchanged) {}
    CanvasStepOutcome(ChangedUnrecorded) : m_value(ChangedUnrecorded{}) {}

    static CanvasStepOutcome recorded(const QString &label, CanvasOperationKind kind,
                                      std::optional<CanvasShelfTransition> shelfTransition = {},
                                      std::optional<CanvasCrossSpaceTransition> crossSpaceTransition = {},
                                      std::shared_ptr<CanvasCreatedFileTransition> createdFileTransition = {})
    {
        return Recorded{label, kind, std::move(shelfTransition), std::move(crossSpaceTransition),
                        std::move(createdFileTransition)};
    }
    static CanvasStepOutcome unchanged() { return Unchanged{}; }
    static CanvasStepOutcome changedUnrecorded() { return ChangedUnrecorded{}; }

    bool isUnchanged() const { return std::holds_alternative<Unchanged>(m_value); }
    bool isChangedUnrecorded() const { return std::holds_alternative<ChangedUnrecorded>(m_value); }
    /// The recorded step's label, kind and transitions; null for the other outcomes.
    const Recorded *asRecorded() const { return std::get_if<Recorded>(&m_value); }
    Recorded *asRecorded() { return std::get_if<Recorded>(&m_value); }

    friend bool operator==(const CanvasStepOutcome &, const CanvasStepOutcome &) = default;

private:
    std::variant<Unchanged, Recorded, ChangedUnrecorded> m_value;
};

/// How a step goes on when the canvas state before it cannot be captured.
enum class CaptureFailureMode {
    /// The edit is not performed; the step answers its row's value.
    Abort,
    /// The edit is performed without a snapshot and never recorded.
    ProceedUnrecorded,
    /// The edit is performed outside any step, so that the steps it runs record themselves one by one.
    ProceedLettingInnerStepsRecord,
};

/// The catalog key of the refusal below; tables that name the text (not show it) hold this.
inline constexpr const char *spaceDataUnwritableText =
    QT_TRANSLATE_NOOP("Kit", "空间数据暂时无法写入，命令已取消，请稍后重试");

/// What the user is told when a step is aborted because the space's data cannot be written, in the user's language.
inline QString spaceDataUnwritableMessage()
{
    return KitLocalization::text(spaceDataUnwritableText);
}

} // namespace zelvo
