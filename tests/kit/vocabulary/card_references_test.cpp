/*
 * Checks how several cards of one file are ordered, described and badged, on records built in
 * memory by the small helpers below. The helpers set the fields a query needs, and a test adds
 * parents, slots and stages before it passes the lists to CardReferenceQueries. Location tests run
 * in a fixture that swaps the process-wide text bundle for the fallback and puts the old one back
 * afterwards, so their expected texts are the Chinese keys.
 */
#include "kit/database/calendar_day.h"
#include "kit/database/card_record.h"
#include "kit/database/group_record.h"
#include "kit/vocabulary/card_reference_localization.h"
#include "kit/vocabulary/card_reference_placement.h"
#include "kit/vocabulary/card_reference_queries.h"
#include "kit/vocabulary/card_status_presentation.h"
#include "kit/vocabulary/kit_localization.h"

#include <gtest/gtest.h>

namespace zelvo {
namespace {

// Leaves groupId and slot unset, which makes a loose card. Ids are read as UTF-8 because one test
// uses characters outside ASCII as ids.
CardRecord card(const char *id, double x, double y, const char *fileRefId = "REF")
{
    CardRecord record;
    record.id = QString::fromUtf8(id);
    record.sessionId = QStringLiteral("S");
    record.fileRefId = QString::fromUtf8(fileRefId);
    record.x = x;
    record.y = y;
    return record;
}

GroupRecord group(const char *id, const char *name, GroupRecord::Kind kind = GroupRecord::Kind::Plain)
{
    GroupRecord record;
    record.id = QString::fromUtf8(id);
    record.sessionId = QStringLiteral("S");
    record.name = QString::fromUtf8(name);
    record.kind = kind;
    return record;
}

// Reduces the cards to their ids, so that an expectation compares the order alone and a failure
// prints a short list.
QStringList ids(const QList<CardRecord> &cards)
{
    QStringList result;
    for (const CardRecord &c : cards)
        result.append(c.id);
    return result;
}

TEST(CardReferences, TopMostThenLeftMostThenId)
{
    // Sorting is by y, then x, then id. Card c has the smallest x of the REF cards but comes last,
    // as its y is 200 and not 40. At y 40 the cards at x 100 precede a at 300, and the tie at
    // (100, 40) is settled by id: b, d, e, although the input has b, e, d. Card "other" would lead
    // from (0, 0) if its file were not filtered out.
    const QList<CardRecord> cards{card("a", 300, 40), card("b", 100, 40), card("c", 50, 200),
                                  card("other", 0, 0, "OTHER"), card("e", 100, 40), card("d", 100, 40)};
    EXPECT_EQ(ids(CardReferenceQueries::references(cards, QStringLiteral("REF"))),
              (QStringList{QStringLiteral("b"), QStringLiteral("d"), QStringLiteral("e"), QStringLiteral("a"),
                           QStringLiteral("c")}));
    EXPECT_TRUE(CardReferenceQueries::references(cards, QStringLiteral("NONE")).isEmpty());
}

// Both cards lie at (0, 0), so the id decides. In UTF-16 U+1F600 begins with the unit D83D, which
// is below FF21, so a plain QString comparison would give the opposite order.
TEST(CardReferences, IdsCompareByCodePoint)
{
    // U+FF21 sorts before U+1F600 by code point, after it by UTF-16 unit.
    const QList<CardRecord> cards{card("\U0001F600", 0, 0), card("\uFF21", 0, 0)};
    EXPECT_EQ(ids(CardReferenceQueries::references(cards, QStringLiteral("REF"))),
              (QStringList{QStringLiteral("\uFF21"), QStringLiteral("\U0001F600")}));
}

// Locations are read with the catalogs replaced by the fallback, so every text is its Chinese key.
class CardLocationTest : public ::testing::Test
{
protected:
    // Replacing the bundle returns the one in force before, which is kept for TearDown. Without
    // the restore, later tests in this process would go on reading the fallback.
    void SetUp() override
    {
        m_previous = KitLocalization::replaceBundleForTesting(KitLocalization::degradedFallback());
    }
    void TearDown() override { KitLocalization::replaceBundleForTesting(m_previous); }

    // The day formatter puts the raw value in angle brackets, so an expected text shows whether a
    // slot went through the callback as a day.
    static QString location(const CardRecord &c, const QList<GroupRecord> &groups)
    {
        return CardReferenceQueries::location(c, groups, [](const CalendarDay &day) {
            return QStringLiteral("<%1>").arg(day.rawValue());
        });
    }

    std::shared_ptr<const KitTextBundle> m_previous;
};

TEST_F(CardLocationTest, PathsThroughGroupsAndBlocks)
{
    GroupRecord flow = group("B", "Flow", GroupRecord::Kind::Flow);
    flow.blockConfig = BlockConfig({{QStringLiteral("s1"), QStringLiteral("Stage one")},
                                    {QStringLiteral("s2"), QStringLiteral("Stage two")}});
    // Sits in stage s2 of the flow, so a card in it gets a path with three parts.
    GroupRecord nested = group("A", "Inner");
    nested.parentId = QStringLiteral("B");
    nested.slot = QStringLiteral("s2");
    GroupRecord calendar = group("C", "Cal", GroupRecord::Kind::Calendar);
    // The two groups are each other's parent. The walk up from L1 must stop when it meets a group
    // again: it collects One, then Two, and gives "Two › One".
    GroupRecord loop1 = group("L1", "One");
    loop1.parentId = QStringLiteral("L2");
    GroupRecord loop2 = group("L2", "Two");
    loop2.parentId = QStringLiteral("L1");
    // The parent id matches no group in the list, so the path begins at the orphan itself.
    GroupRecord orphan = group("O", "Orphan");
    orphan.parentId = QStringLiteral("GONE");
    const QList<GroupRecord> groups{flow, nested, calendar, loop1, loop2, orphan};

    // Passing nullptr leaves groupId unset, which differs from "GONE", an id that no group has;
    // both are expected to read as a loose card.
    const auto at = [](const char *groupId, std::optional<QString> slot = std::nullopt) {
        CardRecord c = card("X", 0, 0);
        if (groupId)
            c.groupId = QString::fromUtf8(groupId);
        c.slot = std::move(slot);
        return c;
    };
    // What a slot means depends on the kind of group: a stage id in a flow, a day in a calendar. A
    // stage id not in the configuration reads as 未分阶段, and 2025-02-30, which is no real date,
    // reads as 待安排, the same as a missing slot.
    const struct
    {
        CardRecord card;
        const char *expected;
    } cases[] = {
        {at(nullptr), "画布散卡"},
        {at("GONE"), "画布散卡"},
        // The nested group's own slot names the stage, not the card's.
        {at("A", QStringLiteral("s1")), "Flow › Stage two › Inner"},
        {at("B", QStringLiteral("s1")), "Flow › Stage one"},
        {at("B", QStringLiteral("deleted")), "Flow › 未分阶段"},
        {at("B"), "Flow › 未分阶段"},
        {at("C", QStringLiteral("2025-03-07")), "Cal › <2025-03-07>"},
        {at("C", QStringLiteral("2025-02-30")), "Cal › 待安排"},
        {at("C"), "Cal › 待安排"},
        {at("L1"), "Two › One"},
        {at("O"), "Orphan"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(location(c.card, groups), QString::fromUtf8(c.expected)) << c.expected;
}

// The card has a slot but the flow has no block configuration at all, so there is no stage to
// match s1 against.
TEST_F(CardLocationTest, FlowWithoutStagesShowsUnstaged)
{
    const GroupRecord flow = group("B", "Flow", GroupRecord::Kind::Flow);
    CardRecord c = card("X", 0, 0);
    c.groupId = QStringLiteral("B");
    c.slot = QStringLiteral("s1");
    EXPECT_EQ(location(c, {flow}), QStringLiteral("Flow › 未分阶段"));
}

TEST_F(CardLocationTest, FixedTextsAreTheirKeysWithoutCatalogs)
{
    for (CardReferenceLocalization::Key key : CardReferenceLocalization::allKeys())
        EXPECT_FALSE(QString::fromUtf8(CardReferenceLocalization::sourceText(key)).isEmpty());
    EXPECT_EQ(CardReferenceLocalization::multiple(), QStringLiteral("此文件在当前空间有多处引用"));
    EXPECT_EQ(CardReferenceLocalization::copy(), QStringLiteral("创建卡片引用"));
    EXPECT_EQ(CardReferenceLocalization::remove(), QStringLiteral("移除卡片引用"));
    EXPECT_EQ(CardReferenceLocalization::ambiguous(), QStringLiteral("此文件有多处引用，请先选中要操作的卡片。"));
    EXPECT_EQ(CardReferenceLocalization::allInScopeMultiple(),
              QStringLiteral("范围内的文件都有多张卡片，没有整理。请先选中要整理的卡片。"));
    EXPECT_EQ(CardReferenceLocalization::loose(), QStringLiteral("画布散卡"));
    EXPECT_EQ(cardStatusLabel(CardStatusPresentation::FileMissing), QStringLiteral("找不到文件"));
    EXPECT_EQ(cardStatusLabel(CardStatusPresentation::PendingMove), QStringLiteral("待移动"));
}

// The file status is weighed before the pending move. Missing and Trashed give FileMissing with or
// without a pending move, Excluded gives no badge even with one, and Ok and Relocated show
// PendingMove when a move is pending.
TEST(CardStatusPresentation, BadgeByStatusAndPendingMove)
{
    using S = FileRefRecord::Status;
    using P = CardStatusPresentation;
    const struct
    {
        S status;
        bool pending;
        std::optional<P> badge;
    } cases[] = {
        {S::Ok, true, P::PendingMove},       {S::Ok, false, std::nullopt},
        {S::Relocated, true, P::PendingMove}, {S::Relocated, false, std::nullopt},
        {S::Missing, true, P::FileMissing},  {S::Missing, false, P::FileMissing},
        {S::Trashed, true, P::FileMissing},  {S::Trashed, false, P::FileMissing},
        {S::Excluded, true, std::nullopt},   {S::Excluded, false, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(cardStatusPresentation(c.status, c.pending), c.badge)
            << fileRefStatusRawValue(c.status).toStdString() << ' ' << c.pending;
}

TEST(CardReferencePlacement, MemberwiseEquality)
{
    const CardReferencePlacement a{QStringLiteral("C1"), 10, 20, QStringLiteral("G"), QStringLiteral("2025-01-02")};
    CardReferencePlacement b = a;
    EXPECT_EQ(a, b);
    // Clears a single optional field, so the inequality can come from the slot alone.
    b.slot.reset();
    EXPECT_NE(a, b);
}

} // namespace
} // namespace zelvo
