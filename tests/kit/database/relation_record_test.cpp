/*
 * Tests the records for relation groups, their members and associations against a migrated
 * in-memory database. Each test writes records through the queue, reads them back and compares
 * them whole, then looks at raw rows where the stored form matters. Constraint violations must
 * surface as database errors during a write, while values the schema would refuse are fed to the
 * decoders through altered rows. The fixture supplies the sessions and file references that the
 * records point to, and a new database for each test.
 */
#include "kit/database/association_record.h"
#include "kit/database/database_error.h"
#include "kit/database/database.h"
#include "kit/database/database_queue.h"
#include "kit/database/relation_group_record.h"
#include "kit/database/relation_member_record.h"

#include "record_test_schema.h"

#include <gtest/gtest.h>

#include <vector>

namespace zelvo {
namespace {

using test::recordTestDate;

class RelationRecordsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Both files belong to S. T exists so that a second space can hold a link between the same
        // two files.
        m_queue->write([](Database &db) {
            test::insertTestSession(db, QStringLiteral("S"));
            test::insertTestSession(db, QStringLiteral("T"));
            test::insertTestFileRef(db, QStringLiteral("A"), QStringLiteral("S"));
            test::insertTestFileRef(db, QStringLiteral("B"), QStringLiteral("S"));
        });
    }

    // Needs at least one stored row in `table`: with none, the row helper throws a different
    // exception and the expectation fails. `expression` is SQL, so a text value brings its own
    // quotes, as in "'main'", and an empty one leaves the column out. `Record` appears in no
    // parameter, so callers must name it.
    template<typename Record>
    void expectDecodingFails(const char *table, const char *column, const char *expression)
    {
        SCOPED_TRACE(std::string(column) + " := " + expression);
        EXPECT_THROW(m_queue->read([&](Database &db) {
            return Record::fromRow(test::fetchRowReplacing(db, QString::fromLatin1(table), QString::fromLatin1(column),
                                                           QString::fromLatin1(expression)));
        }),
                     RowDecodingError);
    }

    // A complete record with every optional part filled; tests copy it and change what they need.
    // The two dates differ, 1 and 2 seconds after the epoch, so mixing them up would break the
    // comparison.
    static RelationGroupRecord relation()
    {
        return RelationGroupRecord{QStringLiteral("R"),
                                   RelationGroupRecord::Kind::VersionCluster,
                                   RelationGroupRecord::Status::Proposed,
                                   QStringLiteral("version_cluster:abc"),
                                   QStringLiteral("同一文档的多个版本"),
                                   QStringLiteral(R"({"score":0.9})"),
                                   QStringLiteral("engine"),
                                   recordTestDate(1'000),
                                   recordTestDate(2'000)};
    }

    // Starts without a label or direction; the ends are stored as given, so swapping `from` and
    // `to` makes the reverse of a link.
    static AssociationRecord association(const QString &id, const QString &session, const QString &from,
                                         const QString &to)
    {
        return AssociationRecord{id,           session, from, to, std::nullopt, AssociationRecord::Direction::None,
                                 QStringLiteral("user"), recordTestDate()};
    }

    // Initialized before SetUp runs, which already writes through it.
    std::shared_ptr<DatabaseQueue> m_queue = test::openRecordTestDatabase();
};

TEST_F(RelationRecordsTest, RelationGroupRoundTripsAndRejectsUnknownTexts)
{
    const RelationGroupRecord record = relation();
    RelationGroupRecord noEvidence = record;
    noEvidence.id = QStringLiteral("R2");
    noEvidence.naturalKey = QStringLiteral("file_set:x");
    noEvidence.kind = RelationGroupRecord::Kind::FileSet;
    // Covers the record whose optional evidence is absent, which must come back absent and not as
    // an empty text.
    noEvidence.evidence.reset();
    m_queue->write([&](Database &db) {
        record.insert(db);
        noEvidence.insert(db);
    });
    // The fetch gives an optional, so a row that is not found compares unequal and fails here too.
    EXPECT_EQ(m_queue->read([&](Database &db) { return RelationGroupRecord::fetchOne(db, record.id); }), record);
    EXPECT_EQ(m_queue->read([&](Database &db) { return RelationGroupRecord::fetchOne(db, noEvidence.id); }),
              noEvidence);
    const Row row = *m_queue->read([](Database &db) {
        return db.fetchOne(QStringLiteral("SELECT * FROM relation_groups WHERE id = 'R'"));
    });
    // A round trip alone would pass with any spelling that writer and reader share, so the stored
    // text is checked directly.
    EXPECT_EQ(row.text(u"kind"), "version_cluster");

    // Each pair spoils one column of an otherwise valid row: an unknown spelling, a NULL where a
    // value is required, or, for the empty expression, a column that is not in the row.
    for (const auto &[column, expression] : std::initializer_list<std::pair<const char *, const char *>>{
             {"kind", "'versionCluster'"}, {"kind", "NULL"}, {"status", "'Proposed'"}, {"explain", "NULL"},
             {"created_by", ""}, {"updated_at", "NULL"}})
        expectDecodingFails<RelationGroupRecord>("relation_groups", column, expression);

    // Equality has to take in the update time: 3 seconds against 2 is enough to make two records
    // differ.
    RelationGroupRecord later = record;
    later.updatedAt = recordTestDate(3'000);
    EXPECT_NE(later, record);
}

TEST_F(RelationRecordsTest, RelationKindsMatchStoredTexts)
{
    EXPECT_FALSE(relationKindFromRawValue(u"versionCluster"));
    EXPECT_EQ(relationKindFromRawValue(u"version_cluster"), RelationGroupRecord::Kind::VersionCluster);
    EXPECT_EQ(relationKindRawValue(RelationGroupRecord::Kind::SameOrigin), "same_origin");
    // Adding a kind changes this count, so the test must be updated along with the list.
    EXPECT_EQ(allRelationKinds().size(), 4);
    EXPECT_EQ(relationStatusFromRawValue(u"dismissed"), RelationGroupRecord::Status::Dismissed);
}

TEST_F(RelationRecordsTest, MembersInsertedTogetherAreStoredAsOneByOneInsertsStoreThem)
{
    // Every role and none, in groups of either order; more rows than one statement of the bulk insert takes.
    constexpr std::optional<RelationMemberRecord::Role> roles[] = {
        std::nullopt, RelationMemberRecord::Role::Latest, RelationMemberRecord::Role::Superseded,
        RelationMemberRecord::Role::Primary, RelationMemberRecord::Role::Sidecar};
    std::vector<RelationMemberRecord> members;
    // Makes 150 groups with two members each, 300 rows in all. The index is the number of members
    // so far modulo 5, so member 4, file A of group 2, gets Sidecar. As 5 is odd, each role falls
    // on A in some groups and on B in others.
    for (int group = 0; group < 150; ++group) {
        for (const QString ref : {QStringLiteral("A"), QStringLiteral("B")})
            members.push_back({QStringLiteral("G%1").arg(group, 3, 10, QLatin1Char('0')), ref, roles[members.size() % 5]});
    }
    // Rebuilds both tables from nothing and returns the members as texts, so that the two ways of
    // inserting start from the same state. Members are deleted before the groups they refer to,
    // and groups are inserted before their members.
    const auto rows = [&](bool together) {
        m_queue->write([&](Database &db) {
            db.execute(QStringLiteral("DELETE FROM relation_members"));
            db.execute(QStringLiteral("DELETE FROM relation_groups"));
            for (int group = 0; group < 150; ++group) {
                RelationGroupRecord record = relation();
                record.id = QStringLiteral("G%1").arg(group, 3, 10, QLatin1Char('0'));
                record.naturalKey = record.id;
                record.insert(db);
            }
            if (together) {
                RelationMemberRecord::insertAll(db, members);
            } else {
                for (const RelationMemberRecord &member : members)
                    member.insert(db);
            }
        });
        return m_queue->read([](Database &db) {
            // typeof tells a NULL role from an empty text, which ifnull would otherwise make look
            // alike. Ordering by rowid makes the comparison cover the order of insertion too.
            return db.fetchTexts(QStringLiteral("SELECT group_id || ':' || ref_id || ':' || typeof(role) || ':' || "
                                                "ifnull(role, '') FROM relation_members ORDER BY rowid"));
        });
    };
    const QStringList oneByOne = rows(false);
    // Stops the test on a wrong count, before the lines below index into the list.
    ASSERT_EQ(oneByOne.size(), 300);
    EXPECT_EQ(rows(true), oneByOne);
    EXPECT_EQ(oneByOne.first(), QStringLiteral("G000:A:null:"));
    EXPECT_EQ(oneByOne.at(4), QStringLiteral("G002:A:text:sidecar"));
}

TEST_F(RelationRecordsTest, MembersRoundTripWithOptionalRole)
{
    m_queue->write([&](Database &db) { relation().insert(db); });
    const RelationMemberRecord latest{QStringLiteral("R"), QStringLiteral("A"), RelationMemberRecord::Role::Latest};
    RelationMemberRecord noRole{QStringLiteral("R"), QStringLiteral("B"), std::nullopt};
    m_queue->write([&](Database &db) {
        latest.insert(db);
        noRole.insert(db);
    });
    // A member has no id of its own; group and file together find it.
    EXPECT_EQ(m_queue->read([&](Database &db) { return RelationMemberRecord::fetchOne(db, "R", "A"); }), latest);
    EXPECT_EQ(m_queue->read([&](Database &db) { return RelationMemberRecord::fetchOne(db, "R", "B"); }), noRole);
    EXPECT_TRUE(m_queue->read([](Database &db) {
        return db.fetchOne(QStringLiteral("SELECT role FROM relation_members WHERE ref_id = 'B'"))->value(u"role").isNull();
    }));

    noRole.role = RelationMemberRecord::Role::Sidecar;
    // The group and file stay the same and only the role changes, from none to Sidecar.
    m_queue->write([&](Database &db) { noRole.update(db); });
    EXPECT_EQ(m_queue->read([&](Database &db) { return RelationMemberRecord::fetchOne(db, "R", "B"); }), noRole);

    // The pair R and A is already stored, so a second insert must fail instead of replacing the
    // row.
    EXPECT_THROW(m_queue->write([&](Database &db) { latest.insert(db); }), DatabaseError);
    // NULL is not tried for the role, since it is a valid value that means no role; for `ref_id`
    // it must be refused.
    expectDecodingFails<RelationMemberRecord>("relation_members", "role", "'main'");
    expectDecodingFails<RelationMemberRecord>("relation_members", "ref_id", "NULL");

    EXPECT_TRUE(m_queue->write([](Database &db) { return RelationMemberRecord::deleteOne(db, "R", "A"); }));
    EXPECT_FALSE(m_queue->read([](Database &db) { return RelationMemberRecord::fetchOne(db, "R", "A"); }));
}

TEST_F(RelationRecordsTest, AssociationRoundTripsAndHoldsOnePerPair)
{
    AssociationRecord forward = association(QStringLiteral("X1"), QStringLiteral("S"), QStringLiteral("A"),
                                            QStringLiteral("B"));
    forward.label = QStringLiteral("参考");
    forward.direction = AssociationRecord::Direction::Backward;
    m_queue->write([&](Database &db) { forward.insert(db); });
    EXPECT_EQ(m_queue->read([&](Database &db) { return AssociationRecord::fetchOne(db, forward.id); }), forward);

    // The id is new and the ends are swapped, yet the pair key is the same, so the insert must
    // fail: a pair counts once in a session whichever way it is written. A link from a file to
    // itself is refused as well.
    const AssociationRecord reverse = association("X2", "S", "B", "A");
    EXPECT_EQ(reverse.pairKey(), forward.pairKey());
    EXPECT_THROW(m_queue->write([&](Database &db) { reverse.insert(db); }), DatabaseError);
    EXPECT_THROW(m_queue->write([&](Database &db) { association("X3", "S", "A", "A").insert(db); }), DatabaseError);
    // The same pair in another space is a link of its own.
    EXPECT_NO_THROW(m_queue->write([&](Database &db) { association("X4", "T", "B", "A").insert(db); }));

    expectDecodingFails<AssociationRecord>("associations", "direction", "'both'");
    expectDecodingFails<AssociationRecord>("associations", "direction", "NULL");
    expectDecodingFails<AssociationRecord>("associations", "created_at", "");
}

TEST_F(RelationRecordsTest, AssociationEnds)
{
    const AssociationRecord link = association("X", "S", "A", "B");
    EXPECT_EQ(link.otherEnd(QStringLiteral("A")), QStringLiteral("B"));
    EXPECT_EQ(link.otherEnd(QStringLiteral("B")), QStringLiteral("A"));
    // Ends are compared with regard to case, and a text that is neither end gives no result, not
    // one of the two ends.
    EXPECT_FALSE(link.otherEnd(QStringLiteral("a")));
    // Works on records in memory only, so C needs no row in the database.
    EXPECT_NE(link.pairKey(), association("Y", "S", "A", "C").pairKey());
    // Comparing lists also fixes the order in which the directions are given.
    EXPECT_EQ(allAssociationDirections(),
              (QList<AssociationRecord::Direction>{AssociationRecord::Direction::None,
                                                   AssociationRecord::Direction::Forward,
                                                   AssociationRecord::Direction::Backward}));
}

} // namespace
} // namespace zelvo
