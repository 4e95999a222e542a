/*
 * Exercises the association store against the fixture's database, where a link joins two
 * references inside a space. Each test starts from the two spaces and three references made in
 * SetUp, then creates, edits, lists, removes or restores links and reads them back through the
 * store or counts the table's rows. The rule behind many of the checks is one link per space for
 * an unordered pair. Creating a self link or a second link for a pair reports a StoreError, a
 * refused restore surfaces as DatabaseError, and an edit of an unknown id returns false.
 */
#include "kit/relations/association_store.h"

#include "tests/kit/relations/relation_fixture.h"
#include "tests/support/expect_error.h"

#include "kit/database/database_error.h"

namespace zelvo {
namespace {

using Direction = AssociationRecord::Direction;
using StoreError = AssociationStore::StoreError;

class AssociationStoreTest : public test::RelationFixture
{
protected:
    void SetUp() override
    {
        RelationFixture::SetUp();
        space = addSpace("One");
        otherSpace = addSpace("Two");
        a = addRef("/a");
        b = addRef("/b");
        c = addRef("/c");
    }

    AssociationRecord link(const QString &from, const QString &to, const QString &in, int minute = 0,
                           const std::optional<QString> &label = std::nullopt)
    {
        return store.create(in, from, to, label, Direction::None, "user", at(minute));
    }

    // Built on the queue inherited from the fixture, which as a base class member exists before
    // this one is constructed.
    AssociationStore store{queue};
    QString space, otherSpace, a, b, c;
};

TEST_F(AssociationStoreTest, CreateStoresTheLinkAsDrawn)
{
    const AssociationRecord made = store.create(space, b, a, "  cites \n", Direction::Forward, "user", at(4));
    EXPECT_EQ(made.id, made.id.toUpper());
    EXPECT_EQ(made.id.size(), 36);
    EXPECT_EQ(made.fromRefId, b);
    EXPECT_EQ(made.toRefId, a);
    EXPECT_EQ(made.label, "cites");
    EXPECT_EQ(made.direction, Direction::Forward);
    EXPECT_EQ(made.createdBy, "user");
    EXPECT_EQ(store.association(made.id), made);
}

TEST_F(AssociationStoreTest, OnePairPerSpaceWhicheverWayItWasDrawn)
{
    test::expectThrowsExactly<StoreError>([&] { link(a, a, space); }, StoreError::selfLink());
    EXPECT_EQ(count("associations"), 0);

    const AssociationRecord first = link(a, b, space);
    // Swapping the ends does not make a new pair. The error carries the id of the existing link,
    // so a caller can find it.
    test::expectThrowsExactly<StoreError>([&] { link(b, a, space); }, StoreError::duplicatePair(first.id));
    test::expectThrowsExactly<StoreError>([&] { link(a, b, space); }, StoreError::duplicatePair(first.id));
    EXPECT_EQ(count("associations"), 1);

    EXPECT_NO_THROW(link(b, a, otherSpace));
    EXPECT_NO_THROW(link(a, c, space));
    EXPECT_EQ(count("associations"), 3);

    EXPECT_EQ(store.associationBetween(b, a, space), first);
    EXPECT_EQ(store.associationBetween(a, b, space), first);
    EXPECT_EQ(store.associationBetween(b, c, space), std::nullopt);
}

TEST_F(AssociationStoreTest, LabelsAreTrimmedAndBlankIsNone)
{
    struct Case
    {
        std::optional<QString> given;
        std::optional<QString> stored;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {QString("   "), std::nullopt},
        {QString(" \n"), std::nullopt},
        {QString("  draft of\n"), QString("draft of")},
        {QString("备注"), QString("备注")},
    };
    const QString id = link(a, b, space).id;
    for (const Case &c2 : cases) {
        // Drawn between other ends and in the other space, so it cannot clash with the link whose
        // label is edited below.
        const QString made = link(c, a, otherSpace, 0, c2.given).id;
        EXPECT_EQ(store.association(made)->label, c2.stored);
        // Frees the pair for the next row; otherwise the second create would fail with
        // duplicatePair.
        store.remove(made);

        EXPECT_TRUE(store.setLabel(id, c2.given));
        EXPECT_EQ(store.association(id)->label, c2.stored);
    }
    EXPECT_TRUE(store.setLabel(id, QString("same"))) << "an unchanged label still reports a row";
    EXPECT_TRUE(store.setLabel(id, QString("same")));
}

TEST_F(AssociationStoreTest, EditsOfAMissingIdChangeNothing)
{
    EXPECT_FALSE(store.setLabel("NO-SUCH", QString("x")));
    EXPECT_FALSE(store.setDirection("NO-SUCH", Direction::Backward));
    EXPECT_FALSE(store.remove("NO-SUCH"));

    const QString id = link(a, b, space).id;
    EXPECT_TRUE(store.setDirection(id, Direction::Backward));
    EXPECT_EQ(store.association(id)->direction, Direction::Backward);
    EXPECT_TRUE(store.remove(id));
    EXPECT_FALSE(store.association(id));
}

TEST_F(AssociationStoreTest, ListsAreOldestFirstThenById)
{
    const QString late = link(a, b, space, 5).id;
    const QString early1 = link(b, c, space, 1).id;
    const QString early2 = link(c, a, space, 1).id;
    link(a, b, otherSpace, 0);

    // Both links were created at minute 1, so their ids decide the order. The ids are generated,
    // so the expected order is known only after sorting them here.
    QStringList expectedEarly{early1, early2};
    expectedEarly.sort();
    QStringList ids;
    for (const AssociationRecord &record : store.associations(space))
        ids.append(record.id);
    EXPECT_EQ(ids, expectedEarly + QStringList{late});

    ids.clear();
    for (const AssociationRecord &record : store.associationsWithRef(a, space))
        ids.append(record.id);
    // A link counts from either end: a is the target of early2 and the source of late. The link
    // between b and c and the one in the other space stay out.
    EXPECT_EQ(ids, QStringList({early2, late}));
    EXPECT_TRUE(store.associationsWithRef(a, "NO-SPACE").empty());
}

TEST_F(AssociationStoreTest, RestorePutsARemovedLinkBackAndRefusesATakenPair)
{
    const AssociationRecord made = store.create(space, a, b, QString("x"), Direction::Backward, "user", at(2));
    ASSERT_TRUE(store.remove(made.id));
    store.restore(made);
    EXPECT_EQ(store.association(made.id), made);

    AssociationRecord samePair = made;
    samePair.id = newIdentifier();
    // With a new id and swapped ends, the taken pair is the only conflict left, so the refusal
    // cannot come from a repeated id.
    std::swap(samePair.fromRefId, samePair.toRefId);
    EXPECT_THROW(store.restore(samePair), DatabaseError);
    EXPECT_THROW(store.restore(made), DatabaseError);
    EXPECT_THROW(link(a, "NO-SUCH-REF", space), DatabaseError);
    // The three refused writes leave only the restored link behind.
    EXPECT_EQ(count("associations"), 1);
}

} // namespace
} // namespace zelvo
