/*
 * Checks how OrganizeCalibrator repairs a proposed grouping against the list of real items. Each
 * table row passes through calibrationInput and calibrate, and the resulting groups and unsorted
 * ids are compared in full, order included. Together the rows fix the rules: ids must exist, a
 * file belongs to one group, a top-level group without subgroups needs two files, and a subgroup
 * needs its container. A second test checks that the details of a fallback survive the repair.
 */
#include "kit/skills/organize_calibrator.h"

#include "tests/kit/skills/skills_test_support.h"

#include <gtest/gtest.h>

#include "tests/support/qstring_printer.h"

namespace zelvo {
namespace {

using Group = OrganizeProposal::Group;
using test::skillItems;

// The stale id matches no item and appears in no expected list, so the calibrator has to work out
// the unsorted files afresh instead of passing the incoming list on.
OrganizeProposal calibrationInput(QList<Group> groups)
{
    OrganizeProposal proposal;
    proposal.groups = std::move(groups);
    proposal.unsorted = {QStringLiteral("stale")};
    return proposal;
}

// Carried by each input group of the table. Where an expected group has nullopt instead, files
// were removed from it or from one of its subgroups, and the old summary may no longer fit.
const std::optional<QString> kCalibratedSummary = QStringLiteral("sum");

TEST(OrganizeCalibrator, RepairsGroupsByTheTable)
{
    // Ids that end up in no surviving group come back as unsorted in this order. A group of d and
    // b leaves a and c, while the group itself keeps d before b.
    const QList<OrganizeItem> items = skillItems({"a", "b", "c", "d"});
    struct Case
    {
        const char *name;
        // Groups are written as id, name, file ids, parent id and summary; nullopt as the parent
        // means top level.
        QList<Group> input;
        QList<Group> groups;
        QStringList unsorted;
    };
    // A container with two surviving subgroups stays, even if each holds a single file. If one
    // subgroup survives with a, b and c, it moves to the top level, keeping its id g0s0 and its
    // summary but losing its parent. If the lone survivor holds just a, it would be a group of
    // one, so it goes too and a becomes unsorted.
    const QList<Case> cases = {
        {"unknown id dropped, summary cleared",
         {{"g0", "G", {"a", "b", "x"}, std::nullopt, kCalibratedSummary}},
         {{"g0", "G", {"a", "b"}, std::nullopt, std::nullopt}},
         {"c", "d"}},
        {"a repeated id alone is too small", {{"g0", "G", {"a", "a"}, std::nullopt, kCalibratedSummary}}, {}, {"a", "b", "c", "d"}},
        {"the first of two groups keeps a shared file",
         {{"g0", "A", {"a", "c"}, std::nullopt, kCalibratedSummary}, {"g1", "B", {"b", "c", "d"}, std::nullopt, kCalibratedSummary}},
         {{"g0", "A", {"a", "c"}, std::nullopt, kCalibratedSummary}, {"g1", "B", {"b", "d"}, std::nullopt, std::nullopt}},
         {}},
        {"one valid file is dropped", {{"g0", "G", {"a", "x"}, std::nullopt, kCalibratedSummary}}, {}, {"a", "b", "c", "d"}},
        {"a container with two single subgroups stays",
         {{"g0", "C", {}, std::nullopt, kCalibratedSummary}, {"g0s0", "S0", {"a"}, "g0", kCalibratedSummary}, {"g0s1", "S1", {"b"}, "g0", kCalibratedSummary}},
         {{"g0", "C", {}, std::nullopt, kCalibratedSummary}, {"g0s0", "S0", {"a"}, "g0", kCalibratedSummary}, {"g0s1", "S1", {"b"}, "g0", kCalibratedSummary}},
         {"c", "d"}},
        {"the only surviving subgroup takes the container's place",
         {{"g0", "C", {}, std::nullopt, kCalibratedSummary}, {"g0s0", "S0", {"a", "b", "c"}, "g0", kCalibratedSummary},
          {"g0s1", "S1", {"x"}, "g0", kCalibratedSummary}},
         {{"g0s0", "S0", {"a", "b", "c"}, std::nullopt, kCalibratedSummary}},
         {"d"}},
        {"a container left with one single file disappears",
         {{"g0", "C", {}, std::nullopt, kCalibratedSummary}, {"g0s0", "S0", {"a"}, "g0", kCalibratedSummary}, {"g0s1", "S1", {"y"}, "g0", kCalibratedSummary}},
         {},
         {"a", "b", "c", "d"}},
        {"a container's own files are ignored",
         {{"g0", "C", {"c", "d"}, std::nullopt, kCalibratedSummary}, {"g0s0", "S0", {"a"}, "g0", kCalibratedSummary},
          {"g0s1", "S1", {"b"}, "g0", kCalibratedSummary}},
         {{"g0", "C", {}, std::nullopt, kCalibratedSummary}, {"g0s0", "S0", {"a"}, "g0", kCalibratedSummary}, {"g0s1", "S1", {"b"}, "g0", kCalibratedSummary}},
         {"c", "d"}},
        {"a trimmed subgroup clears its container's summary",
         {{"g0", "C", {}, std::nullopt, kCalibratedSummary}, {"g0s0", "S0", {"a", "x"}, "g0", kCalibratedSummary},
          {"g0s1", "S1", {"b"}, "g0", kCalibratedSummary}},
         {{"g0", "C", {}, std::nullopt, std::nullopt}, {"g0s0", "S0", {"a"}, "g0", std::nullopt},
          {"g0s1", "S1", {"b"}, "g0", kCalibratedSummary}},
         {"c", "d"}},
        {"a dangling subgroup is dropped", {{"g9s0", "S", {"a", "b"}, "g9", kCalibratedSummary}}, {}, {"a", "b", "c", "d"}},
        {"unsorted in item order", {{"g0", "G", {"d", "b"}, std::nullopt, kCalibratedSummary}},
         {{"g0", "G", {"d", "b"}, std::nullopt, kCalibratedSummary}}, {"a", "c"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const OrganizeProposal calibrated = OrganizeCalibrator::calibrate(calibrationInput(c.input), items);
        EXPECT_EQ(calibrated.groups, c.groups);
        EXPECT_EQ(calibrated.unsorted, c.unsorted);
    }
}

// The repair must carry origin and fallbackError over, or later code could not tell that the model
// call failed. The group has two known files, so it passes the size rule and the result is not
// empty.
TEST(OrganizeCalibrator, KeepsTheFallbackOriginAndError)
{
    OrganizeProposal proposal = calibrationInput({{"type-doc", "文档", {"a", "b"}, std::nullopt, std::nullopt}});
    proposal.origin = OrganizeProposal::RuleFallback{OrganizeProposal::FallbackReason::ModelCallFailed};
    proposal.fallbackError = ModelProviderError::of(ModelProviderError::Case::RateLimited);
    const OrganizeProposal calibrated = OrganizeCalibrator::calibrate(proposal, skillItems({"a", "b"}));
    EXPECT_EQ(calibrated.origin, proposal.origin);
    EXPECT_EQ(calibrated.fallbackError, proposal.fallbackError);
    EXPECT_EQ(calibrated.groups.size(), 1);
}

} // namespace
} // namespace zelvo
