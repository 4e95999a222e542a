/*
 * Pins the sort orders, tie-breaks and filters of CoordinatorOrderings with small hand-made
 * records. The inputs are mostly listed out of order, run through one function, and reduced to ids
 * or keys, so a failure shows the whole resulting order. The sorts work in place, which is why a
 * test that tries several orders copies its list before each one. The tests share no state; only
 * the last one touches the disk, inside a temporary directory.
 */
#include "kit/coordinator/core/coordinator_orderings.h"

#include "kit/canvas_model/canvas_snapshot.h"
#include "tests/support/temp_dir.h"

#include <QFile>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using O = CoordinatorOrderings;

// Without a given ref the card gets a file of its own, "R-" plus its id, so two cards share a file
// only where a test names the same ref for both.
CardRecord orderingCard(const QString &id, double x, double y, qint64 z = 0, const QString &ref = {},
                std::optional<QString> orderingGroup = std::nullopt)
{
    CardRecord c;
    c.id = id;
    c.x = x;
    c.y = y;
    c.zOrder = z;
    c.fileRefId = ref.isEmpty() ? QStringLiteral("R-") + id : ref;
    c.groupId = std::move(orderingGroup);
    return c;
}

GroupRecord orderingGroup(const QString &id, const QString &name = {}, double x = 0, double y = 0)
{
    GroupRecord g;
    g.id = id;
    g.name = name;
    g.x = x;
    g.y = y;
    return g;
}

// Works for any record with an `id` member, so cards, groups, lane items, slot entries and file
// references are all compared as plain id lists.
template<typename T>
QStringList orderingIds(const QList<T> &list)
{
    QStringList out;
    for (const T &item : list)
        out.append(item.id);
    return out;
}

TEST(PlainTextOrder, ComparesComposedFormsByCodePoint)
{
    struct Case
    {
        QString a, b;
        int expected;
    };
    // The last row tells code points from UTF-16 units: U+1F600 is stored as a surrogate pair
    // starting with D83D, which is below FF41, so comparing units would give the opposite sign.
    // The row with é and f needs the composed form, since a decomposed é starts with a plain e and
    // would sort before f.
    const QList<Case> cases = {
        {QStringLiteral("Zeta"), QStringLiteral("alpha"), -1},          // capitals first
        {QStringLiteral("file10"), QStringLiteral("file2"), -1},        // no numeric runs
        {QStringLiteral("ab"), QStringLiteral("abc"), -1},              // a proper prefix first
        {QString::fromUtf8("e\xCC\x81"), QString::fromUtf8("\xC3\xA9"), 0}, // canonically equal
        {QString::fromUtf8("\xC3\xA9"), QStringLiteral("f"), 1},        // é above the ASCII letters
        {QString::fromUtf8("\xEF\xBD\x81"), QString::fromUtf8("\xF0\x9F\x98\x80"), -1}, // U+FF41 before U+1F600
    };
    for (const Case &c : cases) {
        const int got = comparePlainText(c.a, c.b);
        // Only the sign is compared, so the function may return any negative or positive number.
        EXPECT_EQ((got > 0) - (got < 0), c.expected) << c.a.toStdString() << " vs " << c.b.toStdString();
    }
}

TEST(CoordinatorOrderings, CardOrdersBreakTiesAsSpecified)
{
    // A, B and C share one position while their stacking runs against their ids, so a tie broken
    // by id gives A, B, C and one broken by stacking gives C, B, A.
    QList<CardRecord> cards = {orderingCard("C", 10, 5, 1), orderingCard("B", 10, 5, 2), orderingCard("A", 10, 5, 3), orderingCard("D", 0, 5, 9),
                               orderingCard("E", 0, 1, 0)};
    QList<CardRecord> reading = cards;
    O::sortCardReadingOrder(reading);
    EXPECT_EQ(orderingIds(reading), (QStringList{"E", "D", "A", "B", "C"}));

    QList<CardRecord> stacked = cards;
    O::sortCardReadingAndStackingOrder(stacked);
    EXPECT_EQ(orderingIds(stacked), (QStringList{"E", "D", "C", "B", "A"}));

    // Position plays no part here: D lies furthest left but comes last with its stacking of 9.
    QList<CardRecord> stacking = cards;
    O::sortCardStackingOrder(stacking);
    EXPECT_EQ(orderingIds(stacking), (QStringList{"E", "C", "B", "A", "D"}));
}

TEST(CoordinatorOrderings, GroupOrders)
{
    // g3 and g1 agree in name and position and stand in the wrong order, so only the id tie-break
    // can put g1 first.
    QList<GroupRecord> groups = {orderingGroup("g3", "alpha", 0, 0), orderingGroup("g2", "Zeta", 5, 0), orderingGroup("g1", "alpha", 0, 0),
                                 orderingGroup("g0", QString::fromUtf8("\xC3\xA9t\xC3\xA9"), 0, -1)};
    QList<GroupRecord> byName = groups;
    O::sortGroupNameOrder(byName);
    EXPECT_EQ(orderingIds(byName), (QStringList{"g2", "g1", "g3", "g0"}));

    QList<GroupRecord> reading = groups;
    O::sortGroupReadingOrder(reading);
    EXPECT_EQ(orderingIds(reading), (QStringList{"g0", "g1", "g3", "g2"}));

    QList<GroupRecord> byId = groups;
    O::sortGroupIdentifierOrder(byId);
    EXPECT_EQ(orderingIds(byId), (QStringList{"g0", "g1", "g2", "g3"}));
}

TEST(CoordinatorOrderings, LaneSlotAndMovedCardOrders)
{
    // b leads with -1; a and c both have 0, and a must move ahead of c although c was listed
    // first.
    QList<FlowBlockLayout::Item> lane = {{"c", false, std::nullopt, 0, {}}, {"a", true, std::nullopt, 0, {}},
                                         {"b", false, std::nullopt, -1, {}}};
    O::sortLaneOrder(lane);
    EXPECT_EQ(orderingIds(lane), (QStringList{"b", "a", "c"}));

    // x and y agree in slot and number, so their ids decide.
    QList<O::SlotEntry> slots = {{"y", "s1", 2}, {"x", "s1", 2}, {"z", std::nullopt, 1}};
    O::sortSlotOrder(slots);
    EXPECT_EQ(orderingIds(slots), (QStringList{"z", "x", "y"}));

    CardRecord a = orderingCard("a", 0, 0);
    a.slotOrder = 3;
    CardRecord b = orderingCard("b", 0, 0);
    b.slotOrder = 3;
    CardRecord c = orderingCard("c", 0, 0);
    c.slotOrder = 1;
    // The target positions run against the expected result (c moves furthest, to 3, 3), which
    // shows that the card's stored slot order decides: 1 for c, then 3 for both a and b, split by
    // id.
    QList<O::MovePair> pairs = {{b, {"b", 1, 1, 0}}, {a, {"a", 2, 2, 0}}, {c, {"c", 3, 3, 0}}};
    O::sortMovedCardOrder(pairs);
    QStringList moved;
    for (const O::MovePair &pair : pairs)
        moved.append(pair.move.cardId);
    EXPECT_EQ(moved, (QStringList{"c", "a", "b"}));
}

TEST(CoordinatorOrderings, RevealOrderReadsTopToBottomThenLeftToRightThenKey)
{
    // k1 and k2 share the corner (0, 10), so the key decides between them; k0 is far to the right
    // but comes first because its top is 0.
    QList<O::RevealEntry> entries = {
        {"k3", "k3", QRectF(50, 10, 10, 10)},
        {"k2", std::nullopt, QRectF(0, 10, 10, 10)},
        {"k1", "k1", QRectF(0, 10, 30, 30)},
        {"k0", "k0", QRectF(100, 0, 5, 5)},
    };
    O::sortRevealOrder(entries);
    QStringList keys;
    for (const auto &entry : entries)
        keys.append(entry.key);
    EXPECT_EQ(keys, (QStringList{"k0", "k1", "k2", "k3"}));
}

TEST(CoordinatorOrderings, ExpiredSealsEarliestFirstAtMostEightEqualDeadlinesKeepInputOrder)
{
    // k0 to k9 get the deadlines 100 down to 91, so the later a key is added, the earlier it
    // expires.
    QList<O::SealEntry> entries;
    for (int i = 0; i < 10; ++i)
        entries.append({QStringLiteral("k%1").arg(i), {qint64(100 - i), {}}});
    entries.append({"late", {500, {}}});
    entries.append({"tieB", {50, {}}});
    entries.append({"tieA", {50, {}}});
    // At 200 twelve entries have expired and "late" has not. The two at 50 come first, then k9
    // (91) to k4 (96) fill the eight places, and k0 to k3 are left out.
    const QStringList probed = O::expiredSealKeysToProbe(entries, 200);
    EXPECT_EQ(probed, (QStringList{"tieB", "tieA", "k9", "k8", "k7", "k6", "k5", "k4"}));
    EXPECT_TRUE(O::expiredSealKeysToProbe(entries, 10).isEmpty());
    // A deadline equal to the present instant has expired.
    EXPECT_EQ(O::expiredSealKeysToProbe({{"now", {7, {}}}}, 7), QStringList{"now"});
}

TEST(CoordinatorOrderings, CanvasVisibleRecords)
{
    CanvasSnapshot snapshot;
    auto ref = [](const QString &id, FileRefRecord::Status status) {
        FileRefRecord r;
        r.id = id;
        r.status = status;
        return r;
    };
    snapshot.refsById.insert("R9", ref("R9", FileRefRecord::Status::Trashed)); // shown by a card: listed
    snapshot.refsById.insert("R5", ref("R5", FileRefRecord::Status::Ok));
    snapshot.refsById.insert("R3", ref("R3", FileRefRecord::Status::Missing)); // not shown, not trashed
    snapshot.refsById.insert("R1", ref("R1", FileRefRecord::Status::Trashed)); // not shown, trashed: left out
    snapshot.refsById.insert("R2", ref("R2", FileRefRecord::Status::Ok));
    snapshot.cards = {orderingCard("c1", 0, 0, 0, "R9"), orderingCard("c2", 0, 0, 0, "R5"), orderingCard("c3", 0, 0, 0, "R9"),
                      orderingCard("c4", 0, 0, 0, "gone")};
    // Shown files come first in the order of their cards, R9 once despite its two cards, and the
    // card whose file is unknown adds nothing. The files no card shows follow by id.
    EXPECT_EQ(orderingIds(O::canvasVisibleRecords(snapshot)), (QStringList{"R9", "R5", "R2", "R3"}));
}

TEST(CoordinatorOrderings, SmallFilters)
{
    EXPECT_EQ(O::missingSubdirectoryNames({"g2", "g1", "g3"}, {{"g2", "two"}}), (QStringList{"g1", "g3"}));
    EXPECT_TRUE(O::missingSubdirectoryNames({"g1"}, {{"g1", "one"}}).isEmpty());

    // The result is an intersection: "gone" has no record, and b exists but was not asked for.
    EXPECT_EQ(O::stillExistingGroups({"a", "gone"}, {orderingGroup("a"), orderingGroup("b")}), QSet<QString>{"a"});

    const QList<CanvasSelectionDrop::CardGroupChange> changes = {
        {"c1", "g1"}, {"c2", std::nullopt}, {"c1", std::nullopt}, {"c3", "g3"}, {"c1", "g2"}};
    // A card keeps only its last change, at the place of that change: c1 ends in g2 and moves
    // behind c2 and c3.
    const auto kept = O::lastGroupChangePerCard(changes);
    ASSERT_EQ(kept.size(), 3);
    EXPECT_EQ(kept[0].cardId, "c2");
    EXPECT_EQ(kept[1].cardId, "c3");
    EXPECT_EQ(kept[2].cardId, "c1");
    EXPECT_EQ(kept[2].targetGroupId, std::optional<QString>("g2"));

    // One card of a file is not a multi-reference; two are, wherever they lie.
    EXPECT_EQ(O::multiReferenceRefIds({orderingCard("a", 0, 0, 0, "R1", "g"), orderingCard("b", 0, 0, 0, "R2", "g"),
                                       orderingCard("c", 0, 0, 0, "R2")}),
              QSet<QString>{"R2"});

    O::SlotLists lists = {{std::nullopt, {}}, {"s1", {"a"}}, {"s2", {}}};
    EXPECT_EQ(O::nonEmptySlotLists(lists), (O::SlotLists{{"s1", {"a"}}}));

    QHash<QString, int> strikes = {{"k1", 1}, {"k2", 2}};
    // Live keys only filter: k3 is live but has no strikes, so no entry is made for it.
    O::keepLiveKeys(strikes, {"k2", "k3"});
    EXPECT_EQ(strikes, (QHash<QString, int>{{"k2", 2}}));

    QHash<QString, bool> judged = {{"loose", true}, {"grouped", true}, {"gone", true}};
    // A judgement goes when its card has joined a group and also when the card no longer exists.
    O::keepStillLooseJudgements(judged, {orderingCard("loose", 0, 0), orderingCard("grouped", 0, 0, 0, {}, "g")});
    EXPECT_EQ(judged.keys(), QStringList{"loose"});
}

TEST(CoordinatorOrderings, SurvivingDropGroups)
{
    // "full" survives through its card and "awaited" without one, while "empty" holds nothing and
    // "deleted" has no record. The touched ids are an unordered set, so the expected list relies
    // on the function sorting its result.
    const QList<GroupRecord> groups = {orderingGroup("full"), orderingGroup("empty"), orderingGroup("awaited")};
    const QList<CardRecord> cards = {orderingCard("c", 0, 0, 0, {}, "full")};
    const QSet<QString> touched = {"full", "empty", "awaited", "deleted"};
    EXPECT_EQ(O::survivingDropGroups(touched, {"awaited"}, groups, cards), (QStringList{"awaited", "full"}));
    // Without the stored rows only the awaited groups are known to survive.
    EXPECT_EQ(O::survivingDropGroups(touched, {"awaited"}, std::nullopt, cards), QStringList{"awaited"});
}

TEST(CoordinatorOrderings, PendingPathsInsideAnIgnoredFolder)
{
    const QSet<QString> pending = {"/a/b/c.txt", "/a/bc.txt", "/a/b", "/x/y"};
    // A cached normalized form wins over normalizing again.
    const QHash<QString, QString> cache = {{"/x/y", "/a/b/y"}};
    // "/a/bc.txt" shares only the leading text and "/a/b" is the folder itself, so neither counts
    // as inside. "/x/y" matches through its cached form but is returned as it was pending.
    EXPECT_EQ(O::pendingPathsInsideFolder(pending, "/a/b", cache), (QSet<QString>{"/a/b/c.txt", "/x/y"}));
    // A trailing slash on the folder makes no difference.
    EXPECT_EQ(O::pendingPathsInsideFolder(pending, "/a/b/", cache), (QSet<QString>{"/a/b/c.txt", "/x/y"}));
}

TEST(CoordinatorOrderings, PrunableIgnoredPathsOnDisk)
{
    test::TempDir dir;
    const QString source = dir.makeDir("src");
    const QString outside = dir.makeDir("outside");
    const QString kept = dir.writeFile("src/kept.txt");
    const QString nowFile = dir.writeFile("src/now-a-file");
    const QString folder = dir.makeDir("src/folder");
    const QString goneFile = source + "/gone.txt";
    const QString goneFolder = source + "/gone-folder";
    const QString goneOutside = outside + "/gone.txt";
    const QStringList sources = {source, dir.filePath("missing-source")};

    // A path is pruned only when it is gone while its source folder is still there. Below a
    // missing source nothing is pruned, and neither is a path outside the sources.
    EXPECT_EQ(O::prunableIgnoredFiles({kept, goneFile, goneOutside, dir.filePath("missing-source/x")}, sources),
              QStringList{goneFile});
    // For folders, a path that now holds a file counts as gone too.
    EXPECT_EQ(O::prunableIgnoredFolders({folder, nowFile, goneFolder, outside + "/gone-folder"}, sources),
              (QStringList{nowFile, goneFolder}));
}

} // namespace
} // namespace zelvo
