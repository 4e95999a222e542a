/*
 * Checks a block slot proposal as a value: narrowing it to accepted items, adding undetermined
 * files, and going to JSON and back. Narrowing and adding return a new proposal, so results can be
 * held against the original they came from. Two helpers build the input with fixed counts, which
 * lets the tests state the expected sums as plain numbers.
 */
#include "kit/skills/block_slot_proposal.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "tests/support/qstring_printer.h"

namespace zelvo {
namespace {

// Leaves the optional fields unset, and confidence too unless the caller passes one, so that the
// JSON test can look for absent keys.
BlockSlotProposal::Item slotItemOf(const QString &id, std::optional<double> confidence = std::nullopt)
{
    return {id, id + QStringLiteral(".pdf"), std::nullopt, QStringLiteral("s1"), QStringLiteral("r"),
            QStringLiteral("text-model"), confidence, std::nullopt};
}

BlockSlotProposal slotProposalOf(QList<BlockSlotProposal::Item> items)
{
    BlockSlotProposal proposal;
    proposal.blockId = QStringLiteral("B");
    proposal.blockName = QStringLiteral("流程");
    proposal.stages = {{QStringLiteral("s1"), QStringLiteral("待处理"), std::nullopt, std::nullopt}};
    proposal.items = std::move(items);
    // Out of order and with b twice, so that both sorting and the removal of duplicates show.
    proposal.undetermined = {QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("b")};
    proposal.unchangedCount = 2;
    proposal.referenceCount = 1;
    return proposal;
}

TEST(BlockSlotProposal, AcceptingKeepsTheChosenItemsAndCountsTheRest)
{
    const BlockSlotProposal proposal = slotProposalOf({slotItemOf("x"), slotItemOf("y"), slotItemOf("z")});
    const BlockSlotProposal none = proposal.accepting({QStringLiteral("nobody")});
    EXPECT_TRUE(none.items.isEmpty());
    // The three refused items join the two already unchanged: 2 + 3 = 5.
    EXPECT_EQ(none.unchangedCount, 5);
    EXPECT_EQ(proposal.accepting({"x", "y", "z"}), proposal);
    const BlockSlotProposal some = proposal.accepting({"z", "x"});
    // The order is the proposal's, x before z, not that of the accepted ids.
    EXPECT_EQ(some.items, (QList<BlockSlotProposal::Item>{slotItemOf("x"), slotItemOf("z")}));
    EXPECT_EQ(some.unchangedCount, 3);
    EXPECT_EQ(proposal.items.size(), 3);
}

TEST(BlockSlotProposal, IncludingUndeterminedSortsTheUnion)
{
    const BlockSlotProposal proposal = slotProposalOf({});
    EXPECT_EQ(proposal.includingUndetermined({"c"}).undetermined, (QStringList{"a", "b", "c"}));
    // Even with nothing to add, the stored b, a, b comes back as a, b.
    EXPECT_EQ(proposal.includingUndetermined({}).undetermined, (QStringList{"a", "b"}));
}

TEST(BlockSlotProposal, OptionalKeysAreLeftOutAndReadBack)
{
    const BlockSlotProposal proposal = slotProposalOf({slotItemOf("x")});
    const nlohmann::ordered_json json = proposal.toJson();
    const std::string text = json.dump();
    for (const char *key : {"blockNote", "confidence", "sourceStage", "sourceGroupId"})
        EXPECT_EQ(text.find(key), std::string::npos) << key;
    // Position 0 is the opening brace, so blockId must be the first key written.
    EXPECT_EQ(text.find("\"blockId\""), 1u);
    EXPECT_EQ(BlockSlotProposal::fromJson(nlohmann::json::parse(text)), proposal);

    nlohmann::json missing = nlohmann::json::parse(text);
    // A missing count is refused rather than read as zero, while an unknown key is ignored.
    missing.erase("referenceCount");
    EXPECT_ANY_THROW(BlockSlotProposal::fromJson(missing));
    nlohmann::json extra = nlohmann::json::parse(text);
    extra["unknown"] = 1;
    EXPECT_NO_THROW(BlockSlotProposal::fromJson(extra));
}

TEST(BlockSlotProposal, ItemsDifferingInConfidenceAreUnequal)
{
    EXPECT_NE(slotItemOf("x", 0.9), slotItemOf("x"));
    EXPECT_NE((SlotProposalProgress{SlotProposalProgress::Analyzing{1, 3}}),
              (SlotProposalProgress{SlotProposalProgress::Analyzing{1, 4}}));
    EXPECT_EQ(SlotProposalProgress{SlotProposalProgress::Generating{}},
              SlotProposalProgress{SlotProposalProgress::Generating{}});
}

} // namespace
} // namespace zelvo
