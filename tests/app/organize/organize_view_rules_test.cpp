// The organize views' pure rules: member counts, the strip's title and count, and the proposal's notes.

#include "app/organize/organize_view_rules.h"

#include "kit/ai_providers/model_provider_error.h"
#include "tests/support/qstring_printer.h"

#include <gtest/gtest.h>

namespace zelvo::test {
namespace {

using Group = OrganizeProposal::Group;
using Mode = OrganizeProposalPresentation::Mode;
using Key = AuditDockLocalization::Key;

// The id doubles as the name, since counting looks at neither title nor destination. Without a
// parent the group is a root.
Group proposalGroup(const QString &id, const QStringList &refs, const std::optional<QString> &parent = {})
{
    return Group{id, id, refs, parent, std::nullopt};
}

TEST(OrganizeViewRulesTest, MemberCountTakesDirectChildrenOnceEach)
{
    const QList<Group> groups{
        proposalGroup("p", {"a", "b", "c", "d", "e"}),
        // Repeats two of the parent's files and adds three.
        proposalGroup("c1", {"a", "b", "f", "g", "h"}, QString("p")),
        // A second child repeating a file of the first.
        proposalGroup("c2", {"f"}, QString("p")),
        // A grandchild's files stay out of the parent's count.
        proposalGroup("gc", {"x", "y"}, QString("c1")),
        proposalGroup("other", {"z", "z"}),
        proposalGroup("empty", {}),
    };
    // A count is the number of distinct files in a group and its direct children. For p that is a
    // to e plus f, g and h from c1, while the f of c2 is already in, which makes 8. For c1 it is
    // its five plus x and y of gc, so 7. The repeated z in "other" counts once.
    const struct
    {
        int index;
        qint64 count;
    } cases[] = {{0, 8}, {1, 7}, {2, 1}, {3, 2}, {4, 1}, {5, 0}};
    // The list version answers for all groups at once, with results at the same positions as the
    // input. It must agree with the version for a single group, so each row below checks both.
    const QList<qint64> all = OrganizeProposalPresentation::memberCounts(groups);
    // A shorter result would make the indexing in the loop run past its end.
    ASSERT_EQ(all.size(), groups.size());
    for (const auto &c : cases) {
        EXPECT_EQ(OrganizeProposalPresentation::memberCount(groups.at(c.index), groups), c.count)
            << groups.at(c.index).id.toStdString();
        EXPECT_EQ(all.at(c.index), c.count) << groups.at(c.index).id.toStdString();
    }
}

TEST(OrganizeViewRulesTest, TheStripNamesThePhaseAndCountsOnlyWhileUnderstanding)
{
    // Pausing changes the title and the symbol in either phase, but neither the count nor the
    // fraction. The fraction is done divided by total, 12 of 40 giving 0.3, and a total of 0 gives
    // 0.0 instead of a division by zero. While organizing there is no count, even though the
    // progress carries 0 of 1.
    const struct
    {
        OrganizeProgress progress;
        bool paused;
        Key title;
        std::optional<QString> count;
        double fraction;
        const char *symbol;
    } cases[] = {
        {{OrganizePhase::Understanding, 12, 40, {}}, false, Key::ProgressUnderstanding, QString("12/40"), 0.3, "sparkles"},
        {{OrganizePhase::Understanding, 0, 0, {}}, false, Key::ProgressUnderstanding, QString("0/0"), 0.0, "sparkles"},
        {{OrganizePhase::Understanding, 3, 4, {}}, true, Key::ProgressPaused, QString("3/4"), 0.75, "pause.fill"},
        {{OrganizePhase::Organizing, 0, 1, {}}, false, Key::ProgressClassifying, std::nullopt, 0.0, "sparkles"},
        {{OrganizePhase::Organizing, 0, 1, {}}, true, Key::ProgressPaused, std::nullopt, 0.0, "pause.fill"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.progress.phase) << " " << c.progress.done << "/" << c.progress.total
                                          << " paused " << c.paused);
        EXPECT_EQ(OrganizeProgressPresentation::title(c.progress, c.paused), c.title);
        EXPECT_EQ(OrganizeProgressPresentation::count(c.progress), c.count);
        // The fraction comes from a division, so it is compared with the small tolerance for
        // doubles instead of bit by bit.
        EXPECT_DOUBLE_EQ(OrganizeProgressPresentation::fraction(c.progress), c.fraction);
        EXPECT_EQ(OrganizeProgressPresentation::titleSymbol(c.paused), QString::fromLatin1(c.symbol));
    }
}

TEST(OrganizeViewRulesTest, TheModeAndTitleFollowTheScope)
{
    const SubdivideTarget target{"g", "旅行", std::nullopt};
    // With neither a group to split nor chosen cards, the scope is the whole space.
    EXPECT_EQ(OrganizeProposalPresentation::mode(std::nullopt, std::nullopt), Mode::WholeSpace);
    EXPECT_EQ(OrganizeProposalPresentation::mode(target, std::nullopt), Mode::Subdivision);
    // Chosen cards win over a split group.
    EXPECT_EQ(OrganizeProposalPresentation::mode(target, QSet<QString>{"c"}), Mode::Partition);

    // The name takes part only in the title of a split, so the other two modes are called with an
    // empty one. A split also counts its results as subgroups.
    EXPECT_EQ(OrganizeProposalPresentation::title(Mode::WholeSpace, {}, 0), "整理方案 · 0 组");
    EXPECT_EQ(OrganizeProposalPresentation::title(Mode::Partition, {}, 3), "分组方案 · 3 组");
    EXPECT_EQ(OrganizeProposalPresentation::title(Mode::Subdivision, "旅行", 2), "拆分『旅行』 · 2 子组");
}

TEST(OrganizeViewRulesTest, TheFallbackNoteAndItsReason)
{
    using Reason = OrganizeProposal::FallbackReason;
    const ModelProviderError failed = ModelProviderError::network(QStringLiteral("boom"));
    // The note depends only on where the proposal came from: a stored error without a fallback
    // origin gives no note. The line with the reason needs three things together: the model call
    // failed, an error is stored, and quota is not the cause. The last three rows switch these one
    // at a time.
    const struct
    {
        std::optional<Reason> reason;
        bool withError;
        bool quota;
        std::optional<Key> key;
        bool reasonLine;
    } cases[] = {
        {std::nullopt, true, false, std::nullopt, false},
        {Reason::ProviderNotConfigured, true, false, Key::ProposalFallbackNotConfigured, false},
        {Reason::UnparsableOutput, true, false, Key::ProposalFallbackUnparsable, false},
        {Reason::ModelCallFailed, false, false, Key::ProposalFallbackModelFailed, false},
        {Reason::ModelCallFailed, true, true, Key::ProposalFallbackModelFailed, false},
        {Reason::ModelCallFailed, true, false, Key::ProposalFallbackModelFailed, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.reason ? int(*c.reason) : -1) << " error " << c.withError << " quota "
                                          << c.quota);
        OrganizeProposal proposal;
        // Without a reason the proposal keeps its default origin, which must not count as a
        // fallback.
        if (c.reason)
            proposal.origin = OrganizeProposal::RuleFallback{*c.reason};
        if (c.withError)
            proposal.fallbackError = failed;
        EXPECT_EQ(OrganizeProposalPresentation::fallbackKey(proposal), c.key);
        const std::optional<QString> line = OrganizeProposalPresentation::fallbackReason(proposal, c.quota);
        // The line is present in the last row only. Asserting its presence first keeps a wrong
        // result from passing unnoticed through the condition below.
        ASSERT_EQ(line.has_value(), c.reasonLine);
        if (line) {
            // Only the lead-in is fixed here; the rest of the line is taken from the error and may
            // be worded differently.
            EXPECT_TRUE(line->startsWith("原因：")) << line->toStdString();
        }
    }
}

TEST(OrganizeViewRulesTest, NotesTakeTheirSubdivisionFormsOnlyForASplit)
{
    // The whole space and chosen cards share their wording. Only a split speaks of the original or
    // parent group and of subgroups, because files left over there remain inside the group being
    // split.
    const struct
    {
        Mode mode;
        std::optional<QString> unsorted;
        std::optional<QString> dissolveNamed;
        std::optional<QString> dissolvePlain;
        std::optional<QString> multiCard;
    } cases[] = {
        {Mode::WholeSpace, QString("未分组 3 个（保留在原处）"), QString("接纳将解散 2 个既有组：甲和乙"),
         QString("接纳将解散 2 个既有组"), QString("4 个文件有多张卡片，未参与本轮，保持不动")},
        {Mode::Partition, QString("未分组 3 个（保留在原处）"), QString("接纳将解散 2 个既有组：甲和乙"),
         QString("接纳将解散 2 个既有组"), QString("4 个文件有多张卡片，未参与本轮，保持不动")},
        {Mode::Subdivision, QString("3 个留在原组"), QString("接纳将解散 2 个既有子组：甲和乙"),
         QString("接纳将解散 2 个既有子组"), QString("4 个文件有多张卡片，未参与本轮，仍留在父组")},
    };
    const auto context = AuditDockLocalization::Context::current();
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.mode));
        EXPECT_EQ(OrganizeProposalPresentation::unsortedNote(c.mode, 3), c.unsorted);
        // A count of zero gives no note at all, instead of a note that says 0.
        EXPECT_EQ(OrganizeProposalPresentation::unsortedNote(c.mode, 0), std::nullopt);
        // The names are joined by the same localisation helper the note is expected to use, so the
        // test does not fix the separator itself.
        EXPECT_EQ(OrganizeProposalPresentation::dissolveNote(c.mode, 2, {"甲", "乙"}),
                  "接纳将解散 2 个既有" + QString(c.mode == Mode::Subdivision ? "子组：" : "组：")
                      + AuditDockLocalization::list({"甲", "乙"}, context));
        // Without names the note ends after the count and drops the colon along with the list.
        EXPECT_EQ(OrganizeProposalPresentation::dissolveNote(c.mode, 2, {}), c.dissolvePlain);
        EXPECT_EQ(OrganizeProposalPresentation::dissolveNote(c.mode, 0, {}), std::nullopt);
        EXPECT_EQ(OrganizeProposalPresentation::multiCardNote(c.mode, 4), c.multiCard);
        EXPECT_EQ(OrganizeProposalPresentation::multiCardNote(c.mode, std::nullopt), std::nullopt);
    }
    // A truncation of none is no note, of 0 a note with 0.
    EXPECT_EQ(OrganizeProposalPresentation::truncatedNote(std::nullopt), std::nullopt);
    EXPECT_EQ(OrganizeProposalPresentation::truncatedNote(0), "文件数超单次上限，其余 0 个未参与本轮");
}

} // namespace
} // namespace zelvo::test
