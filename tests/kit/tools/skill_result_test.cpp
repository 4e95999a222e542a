// Equality of tool results: the same case and equal payloads, sets as sets, lists in order.

#include "kit/tools/skill_result.h"

#include <gtest/gtest.h>

namespace zelvo::test {
namespace {

// Both lists keep the order they are given in, which the equality tests rely on.
RenameProposal skillRenames(QList<RenameProposal::RenameEntry> entries, QList<RenameProposal::SkippedEntry> skipped)
{
    RenameProposal proposal;
    proposal.entries = std::move(entries);
    proposal.skipped = std::move(skipped);
    return proposal;
}

// Each row holds two results and whether they must be equal; the rows pair up so that one property
// at a time decides the answer.
TEST(SkillResultTest, EqualityByCaseAndPayload)
{
    using R = SkillResult;
    // This and `swapped` hold the same two entries and the same skipped file, so only the order of
    // the entries can make them differ.
    const RenameProposal twoEntries =
        skillRenames({{"a", "a.txt", "甲.txt"}, {"b", "b.txt", "乙.txt"}}, {{"c", SkippedReason::EmptyResult}});
    const RenameProposal swapped =
        skillRenames({{"b", "b.txt", "乙.txt"}, {"a", "a.txt", "甲.txt"}}, {{"c", SkippedReason::EmptyResult}});
    // Ids of a new group compare as a set, file-action ids as a list. New names compare by
    // canonical equivalence: "é" as one code point equals "e" followed by a combining accent,
    // although the two strings differ in length. Relocate and smartOrganize over the same id stay
    // different because the action itself is part of the value.
    const struct
    {
        const char *name;
        R a;
        R b;
        bool equal;
    } cases[] = {
        {"createGroup built from ids in another order", R::canvas(CanvasMutation::createGroup("组", {"1", "2", "3"})),
         R::canvas(CanvasMutation::createGroup("组", {"3", "2", "1"})), true},
        {"fileAction lists that differ only in order",
         R::imperative(ImperativeAction::fileAction(FileActionVerb::Preview, {"1", "2"})),
         R::imperative(ImperativeAction::fileAction(FileActionVerb::Preview, {"2", "1"})), false},
        {"rename entries in another order", R::plan(PlanProposal::rename(twoEntries)),
         R::plan(PlanProposal::rename(swapped)), false},
        {"the same rename proposal", R::plan(PlanProposal::rename(twoEntries)),
         R::plan(PlanProposal::rename(twoEntries)), true},
        {"a skipped reason differs", R::plan(PlanProposal::rename(skillRenames({}, {{"c", SkippedReason::EmptyResult}}))),
         R::plan(PlanProposal::rename(skillRenames({}, {{"c", SkippedReason::NotSuggested}}))), false},
        {"canonically equivalent new names",
         R::plan(PlanProposal::rename(skillRenames({{"a", "a.txt", QStringLiteral("caf\u00e9.txt")}}, {}))),
         R::plan(PlanProposal::rename(skillRenames({{"a", "a.txt", QStringLiteral("cafe\u0301.txt")}}, {}))), true},
        {"messages", R::message("命中 3 张"), R::message("命中 3 张"), true},
        {"an empty message against another", R::message(QString()), R::message(" "), false},
        {"a message against a canvas result", R::message("partition"),
         R::canvas(CanvasMutation::partition({}, {})), false},
        {"relocate against smartOrganize of the same ids", R::imperative(ImperativeAction::relocate({"1"})),
         R::imperative(ImperativeAction::smartOrganize(QSet<QString>{"1"}, std::nullopt)), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The operator's result is compared with a bool so that unequal pairs can be tested too,
        // and both directions are tried because equality has to be symmetric.
        EXPECT_EQ(c.a == c.b, c.equal);
        EXPECT_EQ(c.b == c.a, c.equal);
    }
}

// A result without content is still a proper result of its case, so callers must go by the case
// and not by whether the payload is empty.
TEST(SkillResultTest, EmptyPayloadsAreValidResults)
{
    const SkillResult empty = SkillResult::message(QString());
    EXPECT_EQ(empty.resultCase(), SkillResult::Case::Message);
    // `std::get` throws if the value holds another alternative, so this line also confirms that
    // the stored payload agrees with the reported case.
    EXPECT_TRUE(std::get<SkillResult::Message>(empty.value).text.isEmpty());

    const SkillResult noRenames = SkillResult::plan(PlanProposal::rename({}));
    EXPECT_EQ(noRenames.resultCase(), SkillResult::Case::Plan);
    EXPECT_EQ(noRenames, SkillResult::plan(PlanProposal::rename({})));
    // The name depends on the case alone; both results here have empty payloads.
    EXPECT_EQ(skillResultCaseName(noRenames.resultCase()), "plan");
    EXPECT_EQ(skillResultCaseName(SkillResult::imperative(ImperativeAction::relocate({})).resultCase()), "imperative");
}

} // namespace
} // namespace zelvo::test
