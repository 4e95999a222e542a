/*
 * Exercises the card side of SessionStore against a real database: adding, copying by reference,
 * removing, switching display mode and the read queries. The fixture supplies two spaces, a store
 * on a shared queue and helpers that set up rows. A typical test arranges rows, calls the store,
 * then compares the returned records with the rows read back. Refusal tests take a canvas dump
 * after the setup and expect an equal one after the failed call, so a refused call must leave no
 * partial work behind.
 */
#include "tests/kit/store/card_lane_fixture.h"

#include "kit/base/clock.h"
#include "kit/database/database.h"
#include "kit/database/database_queue.h"
#include "kit/database/file_ref_record.h"
#include "kit/database/understanding_record.h"
#include "kit/store/understanding_facts.h"
#include "kit/vocabulary/card_reference_placement.h"

#include <gtest/gtest.h>

#include <limits>

namespace zelvo::test {
namespace {

using Error = SessionStore::StoreError;
using Mode = CardRecord::DisplayMode;
// Largest value for z orders and lane orders alike. A row placed here leaves no next value, which
// is how the tests provoke zOrderExhausted.
constexpr qint64 kMax = std::numeric_limits<qint64>::max();

class CardsTest : public CardLaneFixture
{
protected:
    qint64 cardCount() { return count("SELECT COUNT(*) FROM cards"); }
};

// Adding cards ---------------------------------------------------------------------------------------------------

TEST_F(CardsTest, AddCardStacksOnTopUnlessAZOrderIsGiven)
{
    const QString ref = addRef(space, "/a");
    const CardRecord first = store.addCard(space, ref, 1.5, 2.5);
    EXPECT_EQ(first.zOrder, 1) << "an empty space's top is 0";
    EXPECT_EQ(first.sessionId, space);
    EXPECT_EQ(first.fileRefId, ref);
    EXPECT_EQ(first.x, 1.5);
    EXPECT_EQ(first.y, 2.5);
    EXPECT_EQ(first.displayMode, Mode::Normal);
    // Without a group a card is loose: it sits in no lane, so it has neither a slot nor a time of
    // entering one.
    EXPECT_FALSE(first.groupId || first.slot || first.slotEnteredAt);
    EXPECT_EQ(first.id, first.id.toUpper());
    // The returned record must match the stored row field by field, so a caller can use it without
    // reading the card again.
    EXPECT_EQ(cardRow(first.id), first);

    // A grouped card's inner z and a child group's z are not islands; the top-level group at 12 is.
    const QString top = group(space, {.z = 12});
    group(space, {.parentId = top, .z = 40});
    card(space, {.groupId = top, .z = 50});
    // The first card is at 1 and the top-level group at 12, so the next card gets 13. If the inner
    // orders counted, the result would be 41 or 51.
    EXPECT_EQ(store.addCard(space, ref, 0, 0).zOrder, 13);

    // A given z is stored as it is, even when negative or already taken (the first card holds 1).
    // The largest value comes last because after it the space has no room for a card without a
    // given z.
    for (const qint64 given : {qint64(-5), qint64(1), kMax})
        EXPECT_EQ(store.addCard(space, ref, 0, 0, given).zOrder, given);
}

// The reference only has to exist; it may have been added for a different space. Nor is the pair
// of space and file unique, so the second identical call makes a second card instead of returning
// the first.
TEST_F(CardsTest, AddCardAcceptsAReferenceOfAnotherSpaceAndASecondCardOfAFile)
{
    const QString foreignRef = addRef(other, "/b");
    store.addCard(space, foreignRef, 0, 0);
    store.addCard(space, foreignRef, 0, 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM cards WHERE session_id = ? AND file_ref_id = ?", {space, foreignRef}), 2);
}

TEST_F(CardsTest, AddCardRefusalsChangeNothing)
{
    const QString ref = addRef(space, "/a");
    const QString full = createSpace(QStringLiteral("Full"), 2);
    // With the top at the largest qint64, top + 1 would overflow. The store has to notice this and
    // refuse rather than wrap to a negative z.
    card(full, {.z = kMax});
    const QStringList before = canvasDump();
    expectStoreError([&] { store.addCard("NO-SUCH-SPACE", ref, 0, 0); }, Error::sessionNotFound("NO-SUCH-SPACE"));
    expectStoreError([&] { store.addCard(space, "NO-SUCH-REF", 0, 0); }, Error::refNotFound("NO-SUCH-REF"));
    expectStoreError([&] { store.addCard(full, ref, 0, 0); }, Error::zOrderExhausted(full));
    EXPECT_EQ(canvasDump(), before);
    // This call succeeds and adds a card, so it has to come after the dumps are compared.
    EXPECT_EQ(store.addCard(full, ref, 0, 0, 3).zOrder, 3) << "a given z needs no room above the top";
}

TEST_F(CardsTest, AddCardsStackInPlacementOrderAboveTheTop)
{
    card(space, {.z = 7});
    const QString a = addRef(space, "/a");
    const QString b = addRef(space, "/b");
    // The top is 7, so the three placements get 8, 9 and 10 in list order. Reference a appears
    // twice and yields two separate cards.
    const std::vector<CardRecord> cards = store.addCards(space, {{a, 1, 2}, {b, 3, 4}, {a, 5, 6}});
    ASSERT_EQ(cards.size(), 3u);
    EXPECT_EQ(cards[0].zOrder, 8);
    EXPECT_EQ(cards[1].zOrder, 9);
    EXPECT_EQ(cards[2].zOrder, 10);
    EXPECT_EQ(cards[1].fileRefId, b);
    EXPECT_EQ(cards[2].x, 5);
    for (const CardRecord &added : cards)
        EXPECT_EQ(cardRow(added.id), added);
    // The empty list returns before the space is looked up. createCardReferences differs here: it
    // reports an unknown space even for an empty list.
    EXPECT_TRUE(store.addCards("NO-SUCH-SPACE", {}).empty()) << "an empty list checks nothing";
}

TEST_F(CardsTest, AddCardsRefusalsLeaveNoCardOfTheCall)
{
    const QString a = addRef(space, "/a");
    const QString nearlyFull = createSpace(QStringLiteral("Nearly full"), 2);
    // A top of kMax - 2 leaves exactly two free values, kMax - 1 and kMax. Three cards must be
    // refused as a whole, while two still fit.
    card(nearlyFull, {.z = kMax - 2});
    const QStringList before = canvasDump();
    // The bad reference stands third, behind two valid placements, so the check fails if cards
    // placed before the error survive it.
    expectStoreError([&] { store.addCards(space, {{a, 0, 0}, {a, 0, 0}, {"MISSING", 0, 0}}); },
                     Error::refNotFound("MISSING"));
    expectStoreError([&] { store.addCards("NO-SUCH-SPACE", {{a, 0, 0}}); }, Error::sessionNotFound("NO-SUCH-SPACE"));
    expectStoreError([&] { store.addCards(nearlyFull, {{a, 0, 0}, {a, 0, 0}, {a, 0, 0}}); },
                     Error::zOrderExhausted(nearlyFull));
    EXPECT_EQ(canvasDump(), before);

    const std::vector<CardRecord> fits = store.addCards(nearlyFull, {{a, 0, 0}, {a, 0, 0}});
    EXPECT_EQ(fits.back().zOrder, kMax) << "up to the largest value exactly";
}

// Reference copies ---------------------------------------------------------------------------------------------------

TEST_F(CardsTest, ReferenceCopiesGoIntoTheirLaneLastAndKeepTheSourcesMode)
{
    const QDateTime entered = at(5);
    const QString block = flowBlock(space, 3);
    const QString calendar = calendarBlock(space, 4);
    const QString plain = group(space, {.z = 5});
    // Lanes with gaps: the copy goes after the largest order, never onto a taken one.
    card(space, {.groupId = block, .slot = "S2", .slotOrder = 0, .enteredAt = entered});
    // Stage S2 now holds orders 0 and 4. The next order is 4 + 1 = 5; counting the cards would
    // give 2, and filling the gap would give 1.
    card(space, {.groupId = block, .slot = "S2", .slotOrder = 4, .enteredAt = entered});
    // Order 9 in S1 shows that lanes are numbered separately: it must not affect the copies going
    // to S2, S3 or the unsorted lane of the same block.
    card(space, {.groupId = block, .slot = "S1", .slotOrder = 9});
    card(space, {.groupId = block, .slotOrder = 0});
    card(space, {.groupId = block, .slotOrder = 2});
    // Child groups share the unsorted lane with cards that have no slot. The cards reach order 2
    // and this group 6, so the copy gets 7, not 3.
    group(space, {.parentId = block, .z = 3, .slotOrder = 6});
    const QString source = card(space, {.z = 1, .mode = Mode::Preview});

    struct Case
    {
        const char *name;
        std::optional<QString> groupId;
        std::optional<QString> slot;
        // Kept apart from the requested slot because a slot given without a group is dropped, and
        // the copy then becomes a loose card.
        std::optional<QString> wantedSlot;
        qint64 wantedOrder;
        // Whether the copy should carry a time of entry. That holds for stages and calendar days,
        // but not for the unsorted lane, a plain group or a loose copy.
        bool entered;
    };
    const std::vector<Case> cases{
        {"stage with a gap", block, QString("S2"), QString("S2"), 5, true},
        {"empty stage", block, QString("S3"), QString("S3"), 0, true},
        {"unsorted lane, child group counted", block, std::nullopt, std::nullopt, 7, false},
        {"calendar day", calendar, QString("2024-02-29"), QString("2024-02-29"), 0, true},
        {"plain group", plain, std::nullopt, std::nullopt, 0, false},
        {"slot without group is ignored", std::nullopt, QString("S1"), std::nullopt, 0, false},
    };
    // The cases share one database and their copies pile up. Each case targets a different lane or
    // none, so no wanted order depends on an earlier case; a new case aimed at a lane already used
    // must count the copy made there.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // One second of slack keeps the lower bound valid even if the time is stored more coarsely
        // than the clock reads it.
        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
        const std::vector<CardRecord> made =
            store.createCardReferences({{source, 10, 20, c.groupId, c.slot}}, space);
        ASSERT_EQ(made.size(), 1u);
        const CardRecord copy = made.front();
        EXPECT_EQ(copy, cardRow(copy.id));
        EXPECT_NE(copy.id, source);
        EXPECT_EQ(copy.fileRefId, cardRow(source).fileRefId);
        EXPECT_EQ(copy.groupId, c.groupId);
        EXPECT_EQ(copy.slot, c.wantedSlot);
        EXPECT_EQ(copy.slotOrder, c.wantedOrder);
        EXPECT_EQ(copy.slotEnteredAt.has_value(), c.entered);
        if (copy.slotEnteredAt) {
            EXPECT_GE(*copy.slotEnteredAt, before);
        }
        EXPECT_EQ(copy.displayMode, Mode::Preview) << "also inside blocks";
        EXPECT_EQ(copy.x, 10);
        EXPECT_EQ(copy.y, 20);
    }
}

TEST_F(CardsTest, ReferenceCopiesEnterTheirLaneAtTheStoresClockTime)
{
    const auto clock = std::make_shared<ManualClock>(at(40));
    clock->advance(std::chrono::minutes(3));
    // A second store on the fixture's queue sees the same rows and differs only in its clock. The
    // manual clock allows an exact comparison where the test above can only check a lower bound.
    SessionStore clocked(queue, clock);
    const QString block = flowBlock(space, 3);
    const QString source = card(space, {.z = 1});
    const std::vector<CardRecord> made = clocked.createCardReferences({{source, 10, 20, block, QString("S1")}}, space);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made.front().slotEnteredAt, clock->now());
    // The clock started at at(40) and moved three minutes, hence 180 seconds. Reading the row
    // shows that the time was stored, not just set on the returned record.
    EXPECT_EQ(cardRow(made.front().id).slotEnteredAt, at(40).addSecs(180));
}

TEST_F(CardsTest, ReferenceCopiesCarryTheZOrdersOfTheFinalRaise)
{
    // Before the call the islands are this group at 2, a loose card at 6 and the source at 1, so
    // the top is 6 and the two copies are first inserted at 7 and 8.
    const QString g = group(space, {.z = 2});
    const QString child = group(space, {.parentId = g, .z = 2});
    card(space, {.z = 6});
    const QString source = card(space, {.z = 1});
    const std::vector<CardRecord> made = store.createCardReferences(
        {{source, 0, 0, std::nullopt, std::nullopt}, {source, 0, 0, child, std::nullopt}}, space);
    ASSERT_EQ(made.size(), 2u);
    // Inserted at 7 and 8; the raise orders the islands by their z (the loose copy at 7, the group at 2) and puts
    // them above the highest island not raised (6).
    EXPECT_EQ(made[0].zOrder, 8);
    EXPECT_EQ(made[1].groupId, child);
    // The group had the lower z, 2 against 7, so it is raised first and gets 7, and the loose copy
    // follows at 8. The child group also moves from 2 to 7, so the raise reaches the group that
    // holds the copy as well as its top-level island.
    EXPECT_EQ(groupRow(g).zOrder, 7);
    EXPECT_EQ(groupRow(child).zOrder, 7);
    EXPECT_EQ(made[1].zOrder, 8) << "a grouped copy keeps its first z as its inner order";
    // A new card in a child group makes the summaries of the child and of its parent out of date,
    // so both must be marked.
    EXPECT_TRUE(groupRow(child).summaryStale);
    EXPECT_TRUE(groupRow(g).summaryStale);
}

TEST_F(CardsTest, ReferenceCopyRefusalsChangeNothing)
{
    const QString block = flowBlock(space);
    const QString calendar = calendarBlock(space);
    const QString plain = group(space);
    // A flow group with no stages set up: any stage id is unknown to it, so a placement into S1 is
    // refused just like a wrong id.
    const QString unconfigured = group(space, {.kind = GroupRecord::Kind::Flow});
    const QString foreignGroup = group(other);
    const QString source = card(space, {.z = 1});
    const QString foreignCard = card(other);
    const QString full = createSpace(QStringLiteral("Full"), 2);
    const QString fullSource = card(full, {.z = kMax});
    const QString fullLanes = flowBlock(space);
    // The lane is full although the space still has room for higher z values. The store reports
    // this with the same zOrderExhausted error, naming the space and not the block.
    card(space, {.groupId = fullLanes, .slot = "S1", .slotOrder = kMax});

    struct Case
    {
        const char *name;
        std::vector<CardReferencePlacement> placements;
        QString sessionId;
        Error expected;
    };
    // Without the optional arguments this describes a loose copy at the origin, so a case spells
    // out only the group or slot it is about.
    const auto place = [&](const QString &sourceId, std::optional<QString> groupId = {},
                        std::optional<QString> slot = {}) {
        return CardReferencePlacement{sourceId, 0, 0, groupId, slot};
    };
    // The mismatch error names the space of the call first, then the owner of the card or group.
    // With a placement, an unknown space shows up as a mismatch with the source's space; with an
    // empty list there is no source to compare, so the space itself is reported as not found. Days
    // must exist and be zero-padded: 2023 has no 29 February, and 2024-2-9 is a real day in the
    // wrong spelling.
    const std::vector<Case> cases{
        {"unknown source", {place(source), place("NO-CARD")}, space, Error::cardNotFound("NO-CARD")},
        {"source of another space", {place(foreignCard)}, space, Error::sessionMismatch(space, other)},
        {"unknown space, empty list", {}, "NO-SPACE", Error::sessionNotFound("NO-SPACE")},
        {"unknown space", {place(source)}, "NO-SPACE", Error::sessionMismatch("NO-SPACE", space)},
        {"unknown group", {place(source, "NO-GROUP")}, space, Error::groupNotFound("NO-GROUP")},
        {"group of another space", {place(source, foreignGroup)}, space, Error::sessionMismatch(space, other)},
        {"unknown stage", {place(source, block, "S9")}, space, Error::slotStageNotFound("S9")},
        {"flow block without stages", {place(source, unconfigured, "S1")}, space, Error::slotStageNotFound("S1")},
        {"slot in a plain group", {place(source, plain, "S1")}, space, Error::slotStageNotFound("S1")},
        {"day that does not exist", {place(source, calendar, "2023-02-29")}, space,
         Error::slotStageNotFound("2023-02-29")},
        {"day not in canonical spelling", {place(source, calendar, "2024-2-9")}, space,
         Error::slotStageNotFound("2024-2-9")},
        {"stage id on a calendar block", {place(source, calendar, "S1")}, space, Error::slotStageNotFound("S1")},
        {"no room above the top", {place(fullSource)}, full, Error::zOrderExhausted(full)},
        {"no order left in the lane", {place(source, fullLanes, "S1")}, space, Error::zOrderExhausted(space)},
    };
    const QStringList before = canvasDump();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        expectStoreError([&] { store.createCardReferences(c.placements, c.sessionId); }, c.expected);
        EXPECT_EQ(canvasDump(), before);
    }
    EXPECT_TRUE(store.createCardReferences({}, space).empty());
}

TEST_F(CardsTest, ReferenceCopyOfACardWhoseFileIsGoneIsRefused)
{
    // The schema keeps cards and references together; a dangling card only arises with foreign keys off.
    const QString source = card(space, {.z = 1});
    const QString refId = cardRow(source).fileRefId;
    queue->inDatabase([&](Database &db) {
        db.execute("PRAGMA foreign_keys = OFF");
        db.execute("DELETE FROM file_refs WHERE id = ?", {refId});
        // Switching enforcement back on does not recheck existing rows, so the dangling card stays
        // while later statements are checked again.
        db.execute("PRAGMA foreign_keys = ON");
    });
    const QStringList before = canvasDump();
    expectStoreError([&] { store.createCardReferences({{source, 0, 0, {}, {}}}, space); }, Error::refNotFound(refId));
    EXPECT_EQ(canvasDump(), before);
}

// Finding, removing, display mode -----------------------------------------------------------------------------------

TEST_F(CardsTest, CardForRefFindsOnlyCardsOfTheSpace)
{
    const QString ref = addRef(space, "/a");
    EXPECT_FALSE(store.card(space, ref).has_value());
    // The same reference now has a card, but in the other space. A lookup by reference alone would
    // wrongly return it for the first space.
    const QString foreign = card(other, {.refId = ref});
    EXPECT_FALSE(store.card(space, ref).has_value());
    EXPECT_EQ(store.card(other, ref)->id, foreign);
}

TEST_F(CardsTest, RemovingTheLastCardOfAChildGroupKeepsTheGroupAndMarksItsChainStale)
{
    const QString parent = group(space, {.z = 1});
    const QString child = group(space, {.parentId = parent, .z = 1});
    const QString unrelated = group(space, {.z = 2});
    const QString inner = card(space, {.groupId = child});
    // Read before the removal, since the card's row is gone afterwards and the reference could no
    // longer be looked up through it.
    const QString ref = cardRow(inner).fileRefId;
    store.removeCard(inner, space);
    EXPECT_EQ(count("SELECT COUNT(*) FROM cards WHERE id = ?", {inner}), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM file_refs WHERE id = ?", {ref}), 1) << "the reference stays";
    EXPECT_TRUE(groupRow(child).summaryStale);
    EXPECT_TRUE(groupRow(parent).summaryStale);
    EXPECT_FALSE(groupRow(unrelated).summaryStale);

    const QString loose = card(space);
    store.removeCard(loose, space);
    EXPECT_FALSE(groupRow(unrelated).summaryStale) << "a loose card marks nothing";
}

TEST_F(CardsTest, RemovingACardLeavesItsLaneAsItIs)
{
    const QString block = flowBlock(space);
    card(space, {.groupId = block, .slot = "S1", .slotOrder = 0});
    const QString middle = card(space, {.groupId = block, .slot = "S1", .slotOrder = 1});
    const QString last = card(space, {.groupId = block, .slot = "S1", .slotOrder = 2});
    store.removeCard(middle, space);
    // The lane keeps orders 0 and 2. Closing the gap is not needed for appending, because new
    // copies go after the largest order rather than after the number of cards.
    EXPECT_EQ(cardRow(last).slotOrder, 2);
}

TEST_F(CardsTest, RemoveCardRefusalsChangeNothing)
{
    const QString foreign = card(other);
    const QStringList before = canvasDump();
    expectStoreError([&] { store.removeCard("NO-CARD", space); }, Error::cardNotFound("NO-CARD"));
    expectStoreError([&] { store.removeCard(foreign, space); }, Error::sessionMismatch(space, other));
    EXPECT_EQ(canvasDump(), before);
}

TEST_F(CardsTest, DisplayModeSkipsUnknownCardsAndRefusesCardsOfAnotherSpace)
{
    const QString a = card(space);
    const QString b = card(space);
    const QString untouched = card(space);
    // The list holds an unknown id and names a twice. Neither is an error, and b, which follows
    // the unknown id, must still be changed.
    store.setCardsDisplayMode({a, "NO-CARD", b, a}, Mode::Preview, space);
    EXPECT_EQ(cardRow(a).displayMode, Mode::Preview);
    EXPECT_EQ(cardRow(b).displayMode, Mode::Preview);
    EXPECT_EQ(cardRow(untouched).displayMode, Mode::Normal);

    const QString foreign = card(other);
    const QStringList before = canvasDump();
    // Card a is valid, comes first and stands at Preview, so a call that stopped halfway would
    // have turned it to Normal. The foreign card must make the whole call fail, unlike an unknown
    // id, which is skipped.
    expectStoreError([&] { store.setCardsDisplayMode({a, foreign}, Mode::Normal, space); },
                     Error::sessionMismatch(space, other));
    EXPECT_EQ(canvasDump(), before);
}

// Reads -----------------------------------------------------------------------------------------------------------

TEST_F(CardsTest, ReadsReturnTheRowsOfTheSpaceOnly)
{
    const QString shared = addRef(space, "/shared");
    const QString a = card(space, {.refId = shared});
    const QString b = card(space, {.refId = shared});
    const QString c = card(space);
    card(other);
    const QString g = group(space);
    group(other);

    QStringList cardIds;
    for (const CardRecord &row : store.cards(space))
        cardIds.append(row.id);
    // Both lists are sorted because the test checks which cards come back, not the order in which
    // they do.
    cardIds.sort();
    QStringList expectedCards{a, b, c};
    expectedCards.sort();
    EXPECT_EQ(cardIds, expectedCards);

    const std::vector<GroupRecord> groups = store.groups(space);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups.front(), groupRow(g));

    const std::vector<FileRefRecord> refs = store.refsForCards(space);
    EXPECT_EQ(refs.size(), 2u) << "a file shown twice comes once";
    // The extra parentheses are needed: the preprocessor splits macro arguments at commas inside
    // braces.
    EXPECT_EQ(store.cardFileRefIds(space), (QSet<QString>{shared, cardRow(c).fileRefId}));

    // Unknown ids are left out and a repeated id gives one row, so the result may be shorter than
    // the request and must not be matched to it by position.
    const std::vector<FileRefRecord> byId = store.refs({shared, "NO-REF", shared});
    ASSERT_EQ(byId.size(), 1u);
    EXPECT_EQ(byId.front().id, shared);
}

TEST_F(CardsTest, VisibleCardCountLeavesOutTrashedFilesOnly)
{
    EXPECT_EQ(store.visibleCardCount(space), 0);
    card(space, {.refId = addRef(space, "/t", "trashed")});
    EXPECT_EQ(store.visibleCardCount(space), 0);
    card(space, {.refId = addRef(space, "/m", "missing")});
    card(space, {.refId = addRef(space, "/o", "ok")});
    card(other, {.refId = addRef(other, "/x")});
    // The missing and the ok file count, the trashed one does not, and the card in the other space
    // is ignored: 2 of 4 cards.
    EXPECT_EQ(store.visibleCardCount(space), 2);
}

TEST_F(CardsTest, SpaceCountsCountDistinctSpacesArchivedOnesIncluded)
{
    const QString archived = createSpace(QStringLiteral("Old"), 2);
    store.archive(archived, at(3));
    const QString file = addRef(space, "/f");
    const QString lonely = addRef(space, "/l");
    card(space, {.refId = file});
    card(space, {.refId = file});
    card(archived, {.refId = file});
    const QHash<QString, qint64> counts = store.spaceCounts({file, lonely, "NO-REF"});
    // The file has three cards in two spaces, so the count is 2. A reference without cards and an
    // unknown id get no entry at all, not a zero.
    EXPECT_EQ(counts, (QHash<QString, qint64>{{file, 2}}));
}

TEST_F(CardsTest, UnderstandingsAreKeyedByReference)
{
    const QString a = addRef(space, "/a");
    const QString b = addRef(space, "/b");
    queue->write([&](Database &db) {
        UnderstandingRecord record;
        record.fileRefId = a;
        record.topic = QStringLiteral("t");
        record.insert(db);
    });
    const QHash<QString, UnderstandingRecord> rows = store.understandings({a, b});
    // Reference b has no understanding row, so it is absent from the result instead of being
    // mapped to an empty record.
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.value(a).topic, QStringLiteral("t"));
}

TEST_F(CardsTest, UnderstandingFactsHideStaleAnalysisAndKeepTheUsersColumns)
{
    struct Case
    {
        const char *name;
        bool stale;
        // Column values as stored: entities and tags are JSON text, and an empty optional becomes
        // NULL.
        std::optional<QString> purpose, topic, entities, summary, tags, note;
        // Empty means that the result must have no entry for the reference, which is different
        // from an entry with empty fields.
        std::optional<UnderstandingFacts> expected;
    };
    const std::optional<QString> none;
    // A stale row loses purpose, topic, entities and summary but keeps tags and note; if neither
    // is there, the entry disappears. Entities alone do not make an entry, while a purpose alone
    // does. List columns are taken whole or not at all: in ["ok", 3] the number spoils the list,
    // so "ok" is dropped too, yet the topic of that row survives. A NULL topic comes back as an
    // empty string, whereas a NULL purpose, summary or note stays unset.
    const std::vector<Case> cases{
        {"fresh row", false, "p", "t", R"(["E1","E2"])", "s", R"(["x"])", "n",
         UnderstandingFacts{"p", "t", {"E1", "E2"}, "s", {"x"}, "n"}},
        {"stale row with a note", true, "p", "t", R"(["E"])", "s", none, "n",
         UnderstandingFacts{none, "", {}, none, {}, "n"}},
        {"stale row with tags", true, "p", "t", none, "s", R"(["a","b"])", none,
         UnderstandingFacts{none, "", {}, none, {"a", "b"}, none}},
        {"stale row without tags and note", true, "p", "t", R"(["E"])", "s", none, none, std::nullopt},
        {"purpose alone", false, "p", none, none, none, none, none, UnderstandingFacts{"p", "", {}, none, {}, none}},
        {"entities alone", false, none, none, R"(["E"])", none, none, none, std::nullopt},
        {"tags that are not JSON", false, none, "t", "{", none, "not json", none,
         UnderstandingFacts{none, "t", {}, none, {}, none}},
        {"tags of the wrong shape", false, none, "t", R"(["ok", 3])", none, R"({"a":1})", none,
         UnderstandingFacts{none, "t", {}, none, {}, none}},
        {"non-ASCII texts", false, none, "主题", R"(["北京"])", none, R"(["标签"])", none,
         UnderstandingFacts{none, "主题", {"北京"}, none, {"标签"}, none}},
    };
    QStringList refs;
    for (const Case &c : cases) {
        const QString ref = addRef(space, QStringLiteral("/u/") + c.name);
        refs.append(ref);
        queue->write([&](Database &db) {
            // Plain SQL puts the texts into the columns exactly as the case gives them, broken
            // JSON included.
            db.execute("INSERT INTO understanding (file_ref_id, pipeline_stage, purpose, topic, entities, ai_summary, "
                       "tags, note, content_stale) VALUES (?, 'done', ?, ?, ?, ?, ?, ?, ?)",
                       {ref, c.purpose, c.topic, c.entities, c.summary, c.tags, c.note, c.stale});
        });
    }
    const QHash<QString, UnderstandingFacts> facts = store.understandingFacts(refs);
    for (qsizetype i = 0; i < refs.size(); ++i) {
        // refs was filled in the order of the cases, so the same index links a reference to its
        // expectation.
        const Case &c = cases[std::size_t(i)];
        SCOPED_TRACE(c.name);
        // value() returns a default-built object for a missing key, so presence has to be checked
        // first to tell no entry from an empty one.
        ASSERT_EQ(facts.contains(refs[i]), c.expected.has_value());
        if (c.expected) {
            EXPECT_EQ(facts.value(refs[i]), *c.expected);
        }
    }
}

TEST_F(CardsTest, EmptyIdListsAnswerWithoutTouchingTheDatabase)
{
    // A store over a database without tables fails any statement it runs.
    SessionStore bare(DatabaseQueue::openInMemory());
    EXPECT_TRUE(bare.refs({}).empty());
    EXPECT_TRUE(bare.spaceCounts({}).isEmpty());
    EXPECT_TRUE(bare.understandings({}).isEmpty());
    EXPECT_TRUE(bare.understandingFacts({}).isEmpty());
    EXPECT_TRUE(bare.addCards("S", {}).empty());
    // The counterpart to the checks above: one id is enough to reach the database and fail.
    // Without this line the empty-list checks would not show that a statement on this store really
    // throws.
    EXPECT_ANY_THROW(bare.refs({"X"}));
}

TEST_F(CardsTest, LongIdListsAreReadInFull)
{
    // More ids than one statement may bind.
    const QString ref = addRef(space, "/f");
    card(space, {.refId = ref});
    QStringList ids;
    for (int i = 0; i < 40000; ++i)
        ids.append(QStringLiteral("UNKNOWN-%1").arg(i));
    // The only known reference goes last, behind 40000 unknown ids. It is found only if the store
    // reads the list to its end and merges what the separate statements return.
    ids.append(ref);
    EXPECT_EQ(store.spaceCounts(ids).value(ref), 1);
    EXPECT_EQ(store.refs(ids).size(), 1u);
}

} // namespace
} // namespace zelvo::test
