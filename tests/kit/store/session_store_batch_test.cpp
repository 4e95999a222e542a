/*
 * Checks the canvas batch calls of SessionStore against a small stack of cards and groups: one
 * call can carry several edits, such as moves, group changes and raises, which must land together
 * or not at all. CanvasBatchTest::SetUp builds the stack that the tests share through member ids,
 * and two parameterized classes run tables of leave cases and refusal cases over it. Success is
 * read back row by row, while refusals and no-ops are proven by comparing dump() before and after.
 * Expected z values follow from the stack, where X at 5 starts as the highest island.
 */
#include "tests/kit/store/canvas_fixture.h"

#include "kit/database/database.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <limits>
#include <stdexcept>

namespace zelvo::test {
namespace {

using Error = SessionStore::StoreError;
using Move = CardMove;
using Change = SessionStore::CanvasGroupChange;

// Z-orders live on two levels: loose cards and top-level groups share the canvas stack, while a
// card in a group is ordered only among that group's members. A and W both have z 1 and still do
// not compete.
class CanvasBatchTest : public CanvasFixture
{
protected:
    /// A group at z 2 holding A (inner z 1), B (inner z 0) and C (inner z 2), below a loose card X at z 5 and above
    /// a loose card W at z 1.
    void SetUp() override
    {
        CanvasFixture::SetUp();
        w = makeCard({.z = 1}).id;
        g = makeGroup({.z = 2}).id;
        a = makeCard({.groupId = g, .z = 1}).id;
        b = makeCard({.groupId = g, .z = 0}).id;
        c = makeCard({.groupId = g, .z = 2}).id;
        x = makeCard({.z = 5}).id;
    }

    QString w, g, a, b, c, x;
};

// The callback runs even without an edit, because a caller may have writes of its own to make in
// the same call. The equal dumps show that the empty edit itself leaves no mark.
TEST_F(CanvasBatchTest, EmptyMutationWritesNothingButRunsExtraWrites)
{
    const QString before = dump();
    bool ran = false;
    store.applyCanvasCardMutation({}, {}, {}, false, {}, {}, space, [&](Database &) { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_EQ(dump(), before);
}

// Combines a move, an override, two group changes and two raises in one call: A leaves G while W
// joins it. The callback then throws, so the final dump shows whether the edits, the raise and the
// callback's own UPDATE are rolled back together.
TEST_F(CanvasBatchTest, ExtraWritesSeeTheEditAndTheirFailureUndoesAll)
{
    const QString before = dump();
    std::optional<qint64> seenZ;
    try {
        store.applyCanvasCardMutation({{a, 10, 20, 3}}, {{x, 9}}, {{a, std::nullopt}, {w, g}}, false, {g}, {a}, space,
                                      [&](Database &db) {
                                          // The callback gets the connection of the running write,
                                          // so it sees rows that are not committed yet. A's z was
                                          // 1 before the call, and any other value here means that
                                          // the edit was written before the callback ran.
                                          seenZ = CardRecord::fetchOne(db, a)->zOrder;
                                          db.execute("UPDATE sessions SET description = 'extra' WHERE id = ?", {space});
                                          throw std::runtime_error("caller failed");
                                      });
        ADD_FAILURE() << "the extra writes' failure was swallowed";
    } catch (const std::runtime_error &error) {
        EXPECT_STREQ(error.what(), "caller failed");
    }
    ASSERT_TRUE(seenZ.has_value());
    EXPECT_NE(*seenZ, 1) << "extra writes run after the raise";
    EXPECT_EQ(dump(), before);
}

// X is named both as a move and as an override, and its z becomes the move's 8, not 99. W appears
// only among the overrides and still gets its 4, so the precedence works card by card.
TEST_F(CanvasBatchTest, MoveWinsOverAnOverrideOfTheSameCard)
{
    store.applyCanvasCardMutation({{x, 30, 40, 8}}, {{x, 99}, {w, 4}}, {}, false, {}, {}, space);
    const CardRecord moved = cardRow(x);
    EXPECT_EQ(moved.x, 30);
    EXPECT_EQ(moved.y, 40);
    EXPECT_EQ(moved.zOrder, 8);
    EXPECT_EQ(cardZ(w), 4);
}

// W moves to z 7 and enters G in the same call, so its 7 becomes an inner z and no longer counts
// on the canvas. Raising W means raising the island it is in afterwards: the others end with X at
// 5, so G goes from 2 to 5 + 1 = 6.
TEST_F(CanvasBatchTest, DroppingALooseCardIntoAGroupAndRaisingItRaisesTheIsland)
{
    const QString y = makeCard({.z = 3}).id;
    store.applyCanvasCardMutation({{w, 5, 6, 7}}, {}, {{w, g}}, false, {}, {w}, space);
    const CardRecord dropped = cardRow(w);
    EXPECT_EQ(dropped.groupId, g);
    EXPECT_EQ(dropped.zOrder, 7);
    EXPECT_EQ(groupZ(g), 6) << "directly above X, the top of the islands not raised";
    EXPECT_EQ(cardZ(y), 3);
    EXPECT_EQ(cardZ(x), 5);
}

// Cards taken out of a group, with or without raising them, with or without the global order kept.
struct LeaveCase
{
    // Becomes part of the test's name through the generator below, so it must be unique in its
    // table and made of letters, digits and underscores, as GoogleTest demands.
    const char *name;
    bool raiseCards;
    bool raiseGroup;
    bool preserve;
    // The cases fill these by position, with B before A because B lay below A in the group: 1, 2,
    // 6, 7, 5 reads W 1, G 2, B 6, A 7, X 5.
    qint64 w, g, b, a, x; // expected z values afterwards
};

class CanvasBatchLeaveTest : public CanvasBatchTest, public ::testing::WithParamInterface<LeaveCase>
{
};

// A and B leave G together in each case while C stays behind, so G is not emptied. The change list
// names A before B, yet B is expected below A, which shows that the inner z decides and not the
// list order.
TEST_P(CanvasBatchLeaveTest, CardsLeavingAGroupLandWhereTheyShould)
{
    const LeaveCase &expected = GetParam();
    QSet<QString> raiseCards;
    if (expected.raiseCards)
        raiseCards = {a, b};
    QSet<QString> raiseGroups;
    if (expected.raiseGroup)
        raiseGroups = {g};
    store.applyCanvasCardMutation({}, {}, {{a, std::nullopt}, {b, std::nullopt}}, expected.preserve, raiseGroups,
                                  raiseCards, space);
    for (const QString &id : {a, b}) {
        const CardRecord card = cardRow(id);
        EXPECT_FALSE(card.groupId.has_value());
        EXPECT_FALSE(card.slot.has_value());
    }
    EXPECT_EQ(cardZ(w), expected.w);
    EXPECT_EQ(groupZ(g), expected.g);
    EXPECT_EQ(cardZ(b), expected.b);
    EXPECT_EQ(cardZ(a), expected.a);
    EXPECT_EQ(cardZ(x), expected.x);
    EXPECT_TRUE(groupRow(g).summaryStale);
    EXPECT_EQ(cardRow(c).groupId, g);
}

// Counting starts from X at 5, so two cards on top get 6 and 7. Raising G with them puts three
// items there, G 6, B 7 and A 8, while raising G alone lets the cards take 6 and 7 first and G the
// 8. The preserved case counts from G at 2 instead: 2 + 1 and 2 + 2 still fit below X.
INSTANTIATE_TEST_SUITE_P(
    Cases, CanvasBatchLeaveTest,
    ::testing::Values(
        // Raised: on top, in their former inner order (B was below A), one directly above the other.
        LeaveCase{"raised", true, false, false, 1, 2, 6, 7, 5},
        // Kept in place: directly above the group they left, at the numbers after its; W below and X above, where
        // they stand already, keep theirs.
        LeaveCase{"preserved", false, false, true, 1, 2, 3, 4, 5},
        // Neither: on top of the stack in their grouped order.
        LeaveCase{"onTop", false, false, false, 1, 2, 6, 7, 5},
        // The group raised with the cards: its key is the smallest of its island, so it ends directly below them.
        LeaveCase{"groupAndCardsRaised", true, true, false, 1, 6, 7, 8, 5},
        // The group raised, the cards not: they go on top first and the group is raised above them.
        LeaveCase{"onlyGroupRaised", false, true, false, 1, 8, 6, 7, 5}),
    [](const ::testing::TestParamInfo<LeaveCase> &info) { return std::string(info.param.name); });

TEST_F(CanvasBatchTest, RaisingTheGroupAndOneLeavingCardPutsTheGroupDirectlyBelowIt)
{
    store.applyCanvasCardMutation({}, {}, {{a, std::nullopt}}, false, {g}, {a}, space);
    EXPECT_EQ(groupZ(g), 6);
    EXPECT_EQ(cardZ(a), 7);
}

// An id without a row is skipped in the raise set, and W still goes from 1 to 6. A card that
// exists in another space refuses the call, which must also take back the move of X. The error
// names the space passed in first and the card's own space second.
TEST_F(CanvasBatchTest, AnUnknownRaisedCardIsIgnoredAndOneOfAnotherSpaceRefused)
{
    store.applyCanvasCardMutation({}, {}, {}, false, {}, {QStringLiteral("NO-SUCH-CARD"), w}, space);
    EXPECT_EQ(cardZ(w), 6);

    const QString other = createSpace(QStringLiteral("Other"));
    const CardRecord foreign = makeCard({.z = 40, .sessionId = other});
    const QString before = dump();
    expectStoreError([&] { store.applyCanvasCardMutation({{x, 1, 1, 1}}, {}, {}, false, {}, {foreign.id, w}, space); },
                     Error::sessionMismatch(space, other));
    EXPECT_EQ(dump(), before);
}

// One refused edit and the error it must raise. Both functions take the base CanvasBatchTest
// because CanvasBatchErrorTest has this struct as its parameter type and can only be declared
// after it.
struct CardMutationErrorCase
{
    const char *name;
    std::function<void(CanvasBatchTest &, const QString &foreignCard, const QString &foreignGroup)> run;
    std::function<Error(const CanvasBatchTest &, const QString &otherSpace)> expected;
};

// The row ids are protected in CanvasBatchTest and the case lambdas are not members, hence the
// public accessors. The static_cast in the cases holds because run and expected are called only
// from this class's own TEST_P body, which passes *this.
class CanvasBatchErrorTest : public CanvasBatchTest, public ::testing::WithParamInterface<CardMutationErrorCase>
{
public:
    // The cases reach the fixture's rows through these.
    SessionStore &storeRef() { return store; }
    const QString &spaceId() const { return space; }
    const QString &cardA() const { return a; }
    const QString &cardW() const { return w; }
    const QString &groupG() const { return g; }
};

TEST_P(CanvasBatchErrorTest, RefusedEditsChangeNothing)
{
    const QString other = createSpace(QStringLiteral("Other"));
    const QString foreignGroup = makeGroup({.sessionId = other}).id;
    const QString foreignCard = makeCard({.z = 3, .sessionId = other}).id;
    const QString before = dump();
    try {
        GetParam().run(*this, foreignCard, foreignGroup);
        ADD_FAILURE() << "nothing was thrown";
    } catch (const Error &error) {
        Error expected = GetParam().expected(*this, other);
        // The mismatch cases leave the first argument empty, and the caller's space is filled in
        // here. This works as long as each such case is about a row that belongs to other.
        if (expected.errorCase() == Error::Case::SessionMismatch)
            expected = Error::sessionMismatch(space, other);
        EXPECT_EQ(error, expected) << error.what();
    }
    EXPECT_EQ(dump(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CanvasBatchErrorTest,
    ::testing::Values(
        CardMutationErrorCase{
            "unknownSpace",
            [](CanvasBatchTest &t, const QString &, const QString &) {
                static_cast<CanvasBatchErrorTest &>(t).storeRef().applyCanvasCardMutation(
                    {}, {}, {}, false, {}, {}, QStringLiteral("NO-SUCH-SPACE"));
            },
            [](const CanvasBatchTest &, const QString &) { return Error::sessionNotFound("NO-SUCH-SPACE"); }},
        CardMutationErrorCase{
            "unknownMovedCard",
            [](CanvasBatchTest &t, const QString &, const QString &) {
                auto &f = static_cast<CanvasBatchErrorTest &>(t);
                // The valid move of W stands first, so a call that wrote row by row and stopped at
                // the unknown id would leave W at 9. The dump comparison catches that, and several
                // cases below use W or A in the same way.
                f.storeRef().applyCanvasCardMutation({{f.cardW(), 1, 1, 9}, {"NO-SUCH-CARD", 0, 0, 1}}, {}, {}, false,
                                                     {}, {}, f.spaceId());
            },
            [](const CanvasBatchTest &, const QString &) { return Error::cardNotFound("NO-SUCH-CARD"); }},
        CardMutationErrorCase{
            "movedCardOfAnotherSpace",
            [](CanvasBatchTest &t, const QString &foreignCard, const QString &) {
                auto &f = static_cast<CanvasBatchErrorTest &>(t);
                f.storeRef().applyCanvasCardMutation({{f.cardW(), 1, 1, 9}, {foreignCard, 0, 0, 1}}, {}, {}, false,
                                                     {}, {}, f.spaceId());
            },
            [](const CanvasBatchTest &, const QString &other) { return Error::sessionMismatch({}, other); }},
        CardMutationErrorCase{
            "overriddenCardMissing",
            [](CanvasBatchTest &t, const QString &, const QString &) {
                auto &f = static_cast<CanvasBatchErrorTest &>(t);
                f.storeRef().applyCanvasCardMutation({}, {{f.cardW(), 9}, {"NO-SUCH-CARD", 1}}, {}, false, {}, {},
                                                     f.spaceId());
            },
            [](const CanvasBatchTest &, const QString &) { return Error::cardNotFound("NO-SUCH-CARD"); }},
        CardMutationErrorCase{
            "raisedGroupMissing",
            [](CanvasBatchTest &t, const QString &, const QString &) {
                auto &f = static_cast<CanvasBatchErrorTest &>(t);
                // A missing group in the raise set is an error, unlike a missing card in its raise
                // set, which is skipped.
                f.storeRef().applyCanvasCardMutation({{f.cardW(), 1, 1, 9}}, {}, {}, false, {"NO-SUCH-GROUP"}, {},
                                                     f.spaceId());
            },
            [](const CanvasBatchTest &, const QString &) { return Error::groupNotFound("NO-SUCH-GROUP"); }},
        CardMutationErrorCase{
            "targetGroupMissing",
            [](CanvasBatchTest &t, const QString &, const QString &) {
                auto &f = static_cast<CanvasBatchErrorTest &>(t);
                f.storeRef().applyCanvasCardMutation({{f.cardW(), 1, 1, 9}}, {}, {{f.cardW(), "NO-SUCH-GROUP"}},
                                                     false, {}, {}, f.spaceId());
            },
            [](const CanvasBatchTest &, const QString &) { return Error::groupNotFound("NO-SUCH-GROUP"); }},
        CardMutationErrorCase{
            "targetGroupOfAnotherSpace",
            [](CanvasBatchTest &t, const QString &, const QString &foreignGroup) {
                auto &f = static_cast<CanvasBatchErrorTest &>(t);
                f.storeRef().applyCanvasCardMutation({{f.cardW(), 1, 1, 9}}, {}, {{f.cardW(), foreignGroup}}, false,
                                                     {}, {}, f.spaceId());
            },
            [](const CanvasBatchTest &, const QString &other) { return Error::sessionMismatch({}, other); }},
        CardMutationErrorCase{
            "leavingCardMissing",
            [](CanvasBatchTest &t, const QString &, const QString &) {
                auto &f = static_cast<CanvasBatchErrorTest &>(t);
                f.storeRef().applyCanvasCardMutation(
                    {}, {}, {{f.cardA(), std::nullopt}, {"NO-SUCH-CARD", std::nullopt}}, false, {}, {}, f.spaceId());
            },
            [](const CanvasBatchTest &, const QString &) { return Error::cardNotFound("NO-SUCH-CARD"); }},
        CardMutationErrorCase{
            "leavingCardOfAnotherSpace",
            [](CanvasBatchTest &t, const QString &foreignCard, const QString &) {
                auto &f = static_cast<CanvasBatchErrorTest &>(t);
                f.storeRef().applyCanvasCardMutation({}, {}, {{f.cardA(), std::nullopt}, {foreignCard, std::nullopt}},
                                                     false, {}, {foreignCard}, f.spaceId());
            },
            [](const CanvasBatchTest &, const QString &other) { return Error::sessionMismatch({}, other); }},
        CardMutationErrorCase{
            "stackExhausted",
            [](CanvasBatchTest &t, const QString &, const QString &) {
                auto &f = static_cast<CanvasBatchErrorTest &>(t);
                // W is moved to the largest qint64 and so becomes the top of the stack. A then
                // leaves G and needs a z above that, but max + 1 does not exist in the type, so
                // the call is refused instead of wrapping to a negative value.
                f.storeRef().applyCanvasCardMutation({{f.cardW(), 0, 0, std::numeric_limits<qint64>::max()}}, {},
                                                     {{f.cardA(), std::nullopt}}, false, {}, {}, f.spaceId());
            },
            [](const CanvasBatchTest &t, const QString &) {
                return Error::zOrderExhausted(static_cast<const CanvasBatchErrorTest &>(t).spaceId());
            }}),
    [](const ::testing::TestParamInfo<CardMutationErrorCase> &info) { return std::string(info.param.name); });

// The child group lies in G, so its edit reaches the root: G's anchor is cleared and G goes above
// X, from 2 to 5 + 1 = 6. The child takes the same 6, since a child group follows its root's z,
// while A's 4 is an inner z that the raise leaves alone.
TEST_F(CanvasBatchTest, GroupMutationMovesFramesAndCardsConsumesAnchorsAndRaises)
{
    const QString child = makeGroup({.parentId = g, .z = 2}).id;
    // SetUp gives G no anchor, so one is written straight into the column; otherwise the check
    // that it is gone would hold from the start.
    queue->write([&](Database &db) {
        db.execute("UPDATE groups SET stow_anchor = '{\"collapsed\":false,\"x\":1,\"y\":2}' WHERE id = ?", {g});
    });
    store.applyCanvasGroupMutation({{child, 11, 12, 13, 14}}, {{a, 7, 8, 4}}, {g}, {}, {child}, space);
    const GroupRecord framed = groupRow(child);
    EXPECT_EQ((std::array<double, 4>{framed.x, framed.y, framed.w, framed.h}), (std::array<double, 4>{11, 12, 13, 14}));
    const CardRecord moved = cardRow(a);
    EXPECT_EQ(moved.x, 7);
    EXPECT_EQ(moved.y, 8);
    EXPECT_EQ(moved.zOrder, 4);
    EXPECT_FALSE(groupRow(g).stowAnchor.has_value()) << "the child's edit consumes its root's anchor";
    EXPECT_EQ(groupZ(g), 6);
    EXPECT_EQ(groupZ(child), 6);
}

// The first three calls carry a valid frame for G besides the bad id, so a partial write would
// show. One dump serves all four calls, since none of them may leave a trace.
TEST_F(CanvasBatchTest, GroupMutationRefusesUnknownRowsAndChangesNothing)
{
    const QString before = dump();
    expectStoreError(
        [&] {
            store.applyCanvasGroupMutation({{g, 1, 1, 1, 1}, {"NO-SUCH-GROUP", 0, 0, 1, 1}}, {}, {}, {}, {}, space);
        },
        Error::groupNotFound("NO-SUCH-GROUP"));
    expectStoreError(
        [&] {
            store.applyCanvasGroupMutation({{g, 1, 1, 1, 1}}, {{"NO-SUCH-CARD", 0, 0, 1}}, {}, {}, {}, space);
        },
        Error::cardNotFound("NO-SUCH-CARD"));
    expectStoreError([&] { store.applyCanvasGroupMutation({{g, 1, 1, 1, 1}}, {}, {}, {}, {"NO-SUCH-GROUP"}, space); },
                     Error::groupNotFound("NO-SUCH-GROUP"));
    expectStoreError([&] { store.applyCanvasGroupMutation({}, {}, {}, {}, {}, "NO-SUCH-SPACE"); },
                     Error::sessionNotFound("NO-SUCH-SPACE"));
    EXPECT_EQ(dump(), before);
}

// The unknown id is skipped in the card list and in the z list. The z values are written before
// the raise, and that decides the order: W goes from 1 to 3, above G at 2, so G lands at 6 and W
// at 7. Raised from its old z of 1, W would have come below G.
TEST_F(CanvasBatchTest, PreviewSwitchesKnownCardsSetsTheirZAndRaisesTheirIslands)
{
    store.applyCanvasPreviewMutation({w, "NO-SUCH-CARD", a}, CardRecord::DisplayMode::Preview,
                                     {{w, 3}, {"NO-SUCH-CARD", 1}}, true, space);
    EXPECT_EQ(cardRow(w).displayMode, CardRecord::DisplayMode::Preview);
    EXPECT_EQ(cardRow(a).displayMode, CardRecord::DisplayMode::Preview);
    EXPECT_EQ(cardRow(b).displayMode, CardRecord::DisplayMode::Normal);
    // W (now at z 3) and A's island (the group at z 2) go above X in their order: the group first.
    EXPECT_EQ(groupZ(g), 6);
    EXPECT_EQ(cardZ(w), 7);
    EXPECT_EQ(cardZ(x), 5);
}

// The foreign card stands first in the list of cards to switch and then only in the z list, as
// either place alone must refuse the call. W is valid and must still not keep the Preview mode.
TEST_F(CanvasBatchTest, PreviewRefusesACardOfAnotherSpace)
{
    const QString other = createSpace(QStringLiteral("Other"));
    const QString foreign = makeCard({.sessionId = other}).id;
    const QString before = dump();
    expectStoreError(
        [&] {
            store.applyCanvasPreviewMutation({w, foreign}, CardRecord::DisplayMode::Preview, {}, false, space);
        },
        Error::sessionMismatch(space, other));
    expectStoreError(
        [&] {
            store.applyCanvasPreviewMutation({w}, CardRecord::DisplayMode::Preview, {{foreign, 2}}, false, space);
        },
        Error::sessionMismatch(space, other));
    EXPECT_EQ(dump(), before);
}

// Both groups are collapsed before the call, so the returned list of changed groups is empty. The
// equal dumps show that they are not raised either: G at 2 and the second group at 3 stay below X
// at 5.
TEST_F(CanvasBatchTest, CollapsingGroupsThatAreAllCollapsedWritesNothing)
{
    const QString h = makeGroup({.z = 3, .collapsed = true}).id;
    queue->write([&](Database &db) { db.execute("UPDATE groups SET collapsed = 1 WHERE id = ?", {g}); });
    const QString before = dump();
    EXPECT_TRUE(store.applyCanvasGroupCollapseMutation({g, h}, true, space).isEmpty());
    EXPECT_EQ(dump(), before);
}

TEST_F(CanvasBatchTest, ExpandingTopLevelGroupsClearsAnchorsRaisesThemAndSkipsGroupsInBlocks)
{
    const GroupRecord::StowAnchor anchor{1, 2, false};
    const QString first = makeGroup({.id = QStringLiteral("B-GROUP"), .z = 0, .collapsed = true, .anchor = anchor}).id;
    const QString second = makeGroup({.id = QStringLiteral("A-GROUP"), .z = 1, .collapsed = true, .anchor = anchor}).id;
    const QString block = makeGroup({.z = 3, .kind = GroupRecord::Kind::Flow}).id;
    const QString inBlock = makeGroup({.parentId = block, .z = 3, .collapsed = true}).id;

    const QStringList changed = store.applyCanvasGroupCollapseMutation({first, second, inBlock}, false, space);
    // A-GROUP comes back before B-GROUP although it was passed second and lies higher in the
    // stack, so the result matches the order of the ids. The group in the block is passed over
    // without an error and is not listed, as it did not change.
    EXPECT_EQ(changed, (QStringList{second, first}));
    EXPECT_FALSE(groupRow(first).collapsed);
    EXPECT_FALSE(groupRow(first).stowAnchor.has_value());
    EXPECT_FALSE(groupRow(second).stowAnchor.has_value());
    EXPECT_TRUE(groupRow(inBlock).collapsed);
    // Raised above X (5) in their stacking order: B-GROUP was at 0, A-GROUP at 1.
    EXPECT_EQ(groupZ(first), 6);
    EXPECT_EQ(groupZ(second), 7);
    EXPECT_EQ(groupZ(block), 3);
}

TEST_F(CanvasBatchTest, CollapseRefusesUnknownAndForeignGroups)
{
    const QString other = createSpace(QStringLiteral("Other"));
    const QString foreign = makeGroup({.sessionId = other}).id;
    const QString before = dump();
    expectStoreError([&] { store.applyCanvasGroupCollapseMutation({g, "0-NO-SUCH-GROUP"}, true, space); },
                     Error::groupNotFound("0-NO-SUCH-GROUP"));
    expectStoreError([&] { store.applyCanvasGroupCollapseMutation({g, foreign}, true, space); },
                     Error::sessionMismatch(space, other));
    expectStoreError([&] { store.applyCanvasGroupCollapseMutation({g}, true, "NO-SUCH-SPACE"); },
                     Error::sessionNotFound("NO-SUCH-SPACE"));
    EXPECT_EQ(dump(), before);
}

// The anchor sits on the root while the frame belongs to its child, so the last argument decides
// whether the call reaches up to the root. With false the anchor stays as it was, and with true it
// is cleared while the child gets its new frame.
TEST_F(CanvasBatchTest, FrameOfAChildGroupConsumesItsRootsAnchorOnlyWhenAsked)
{
    const GroupRecord::StowAnchor anchor{1, 2, true};
    const QString root = makeGroup({.z = 3, .anchor = anchor}).id;
    const QString child = makeGroup({.parentId = root, .z = 3}).id;

    store.updateGroupFrame(child, 1, 2, 3, 4, space, false);
    EXPECT_EQ(groupRow(root).stowAnchor, anchor);
    store.updateGroupFrame(child, 5, 6, 7, 8, space, true);
    EXPECT_FALSE(groupRow(root).stowAnchor.has_value());
    const GroupRecord framed = groupRow(child);
    EXPECT_EQ((std::array<double, 4>{framed.x, framed.y, framed.w, framed.h}), (std::array<double, 4>{5, 6, 7, 8}));

    const QString other = createSpace(QStringLiteral("Other"));
    expectStoreError([&] { store.updateGroupFrame(child, 0, 0, 1, 1, other, false); },
                     Error::sessionMismatch(other, space));
    expectStoreError([&] { store.updateGroupFrame("NO-SUCH-GROUP", 0, 0, 1, 1, space, false); },
                     Error::groupNotFound("NO-SUCH-GROUP"));
}

} // namespace
} // namespace zelvo::test
