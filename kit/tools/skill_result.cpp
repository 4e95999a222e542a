/*
 * Builds the results a tool run can return and defines when two of them are equal. The factories
 * wrap a payload in the matching variant alternative. Equality visits both variants at once:
 * payloads of the same case go to their own comparison, and different cases are unequal. Rename
 * plans and messages compare their texts by canonical equivalence, not code unit by code unit.
 */
#include "kit/tools/skill_result.h"

#include "kit/tools/canonical_text_equality.h"

namespace zelvo {

namespace {

bool skillResultSameRenames(const RenameProposal &a, const RenameProposal &b)
{
    // Equal sizes must be settled first, since the loops below index `b` by positions of `a`.
    if (a.entries.size() != b.entries.size() || a.skipped.size() != b.skipped.size())
        return false;
    for (qsizetype i = 0; i < a.entries.size(); ++i) {
        const RenameProposal::RenameEntry &x = a.entries[i];
        const RenameProposal::RenameEntry &y = b.entries[i];
        if (!CanonicalTextEquality::same(x.fileRefId, y.fileRefId) || !CanonicalTextEquality::same(x.oldName, y.oldName)
            || !CanonicalTextEquality::same(x.newName, y.newName))
            return false;
    }
    // Position counts here as well: the same skipped files in another order make the proposals
    // unequal. The reason is compared with its own operator, not as canonical text.
    for (qsizetype i = 0; i < a.skipped.size(); ++i)
        if (!CanonicalTextEquality::same(a.skipped[i].fileRefId, b.skipped[i].fileRefId)
            || a.skipped[i].reason != b.skipped[i].reason)
            return false;
    return true;
}

struct SkillResultSameness
{
    bool operator()(const CanvasMutation &a, const CanvasMutation &b) const { return a == b; }
    bool operator()(const PlanProposal &a, const PlanProposal &b) const { return a == b; }
    bool operator()(const ImperativeAction &a, const ImperativeAction &b) const { return a == b; }
    bool operator()(const SkillResult::Message &a, const SkillResult::Message &b) const
    {
        return CanonicalTextEquality::same(a.text, b.text);
    }
    // Chosen for pairs of different cases, because the non-template overloads win for equal types.
    // With 4 alternatives that is 12 of the 16 pairs. A new alternative without its own overload
    // would land here too and be unequal even to itself.
    template <typename A, typename B>
    bool operator()(const A &, const B &) const
    {
        return false;
    }
};

} // namespace

PlanProposal PlanProposal::rename(RenameProposal proposal)
{
    return {Rename{std::move(proposal)}};
}

bool operator==(const PlanProposal &a, const PlanProposal &b)
{
    // `std::get` cannot meet another kind while `Rename` is the variant's only alternative; with a
    // second one it would throw on a mismatch.
    return skillResultSameRenames(std::get<PlanProposal::Rename>(a.value).proposal,
                                  std::get<PlanProposal::Rename>(b.value).proposal);
}

SkillResult SkillResult::canvas(CanvasMutation mutation)
{
    return {std::move(mutation)};
}

SkillResult SkillResult::plan(PlanProposal proposal)
{
    return {std::move(proposal)};
}

SkillResult SkillResult::imperative(ImperativeAction action)
{
    return {std::move(action)};
}

SkillResult SkillResult::message(QString text)
{
    return {Message{std::move(text)}};
}

bool operator==(const SkillResult &a, const SkillResult &b)
{
    return std::visit(SkillResultSameness{}, a.value, b.value);
}

QString skillResultCaseName(SkillResult::Case resultCase)
{
    // There is no default branch, so a compiler can warn about a case that has no name yet.
    switch (resultCase) {
    case SkillResult::Case::Canvas:
        return QStringLiteral("canvas");
    case SkillResult::Case::Plan:
        return QStringLiteral("plan");
    case SkillResult::Case::Imperative:
        return QStringLiteral("imperative");
    case SkillResult::Case::Message:
        return QStringLiteral("message");
    }
    Q_UNREACHABLE();
    return QString();
}

} // namespace zelvo
