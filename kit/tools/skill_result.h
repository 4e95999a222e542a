#pragma once

#include "kit/skills/rename_proposal.h"
#include "kit/tools/canvas_mutation.h"
#include "kit/tools/imperative_action.h"

#include <QString>

#include <variant>

namespace zelvo {

/// A proposed change on disk that the user reviews before anything is applied; its only kind is a rename proposal.
struct PlanProposal
{
    struct Rename
    {
        RenameProposal proposal;
    };

    std::variant<Rename> value;

    static PlanProposal rename(RenameProposal proposal);

    /// Entries and skipped entries in order, texts under canonical equivalence.
    friend bool operator==(const PlanProposal &a, const PlanProposal &b);
};

/// What a write tool's run says should happen to the open space, without doing it. It lives in memory only, from the
/// run to its application; the case (not the tool's declared effect) decides which of the coordinator's four
/// appliers carries it out.
struct SkillResult
{
    /// A text for the user; nothing else happens. It may be empty.
    struct Message
    {
        QString text;
    };

    /// In declaration order, as the alternatives of `value`.
    enum class Case { Canvas, Plan, Imperative, Message };

    std::variant<CanvasMutation, PlanProposal, ImperativeAction, Message> value;

    static SkillResult canvas(CanvasMutation mutation);
    static SkillResult plan(PlanProposal proposal);
    static SkillResult imperative(ImperativeAction action);
    static SkillResult message(QString text);

    Case resultCase() const { return Case(value.index()); }

    /// The same case and equal payloads, field by field: sets as sets, lists in order, texts under canonical
    /// equivalence.
    friend bool operator==(const SkillResult &a, const SkillResult &b);
};

/// "canvas", "plan", "imperative", "message".
QString skillResultCaseName(SkillResult::Case resultCase);

} // namespace zelvo
