/*
 * Checks which of several candidate records FileRefIdentity::survivor keeps, against an in-memory
 * database holding an older space, S-OLD, and a newer one, S-NEW. The tests write references with
 * chosen numbers of cards and plan items, then pass matching Record values to survivor through
 * choose. The expected ranking is age of space first, then the total of cards and plan items, then
 * the smaller id. Having no space, or one that no longer exists, ranks behind having a live one.
 * The fixture must have filled the database before references are added.
 */
#include "kit/database/database.h"
#include "kit/database/database_queue.h"
#include "kit/database/file_ref_identity.h"

#include "tests/kit/database/identity_test_schema.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using test::IdentityRows;

QDateTime day(int d)
{
    return QDateTime(QDate(2024, 1, d), QTime(9, 0), QTimeZone::utc());
}

// Records as the file-reference store holds them: the choice must return the given value unchanged.
struct Record
{
    QString id;
    std::optional<QString> sessionId;
    QString tag;
};

class FileRefIdentitySurvivor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each call replaces the queue with a new empty database, so a test may call SetUp again
        // to start over.
        queue = DatabaseQueue::openInMemory();
        queue->write([](Database &db) {
            // The cases put up to five cards for one reference into one space, which a uniqueness
            // rule per space would refuse.
            test::createIdentityTestSchema(db, /*uniqueCardsPerSpace=*/false);
            IdentityRows rows{db};
            rows.session(QStringLiteral("S-OLD"), day(1));
            rows.session(QStringLiteral("S-NEW"), day(5));
            rows.plan(QStringLiteral("P-OLD"), QStringLiteral("S-OLD"), QStringLiteral("applied"));
            rows.plan(QStringLiteral("P-NEW"), QStringLiteral("S-NEW"), QStringLiteral("applied"));
        });
    }

    // Writes one reference together with the rows that count for it. Row ids derive from the
    // reference id, so addRef("A", "S-NEW", 3, 0) adds cards A-C0, A-C1 and A-C2.
    void addRef(const QString &id, std::optional<QString> sessionId, int cards, int planItems)
    {
        queue->write([&](Database &db) {
            IdentityRows rows{db};
            rows.ref({.id = id, .sessionId = sessionId});
            // A reference without a space still needs somewhere to put its cards, so they go into
            // S-OLD. The reference itself keeps its empty sessionId.
            const QString space = sessionId.value_or(QStringLiteral("S-OLD"));
            for (int i = 0; i < cards; ++i)
                rows.card(id + QStringLiteral("-C") + QString::number(i), space, id);
            // The plan has to belong to the same space as the cards: S-NEW maps to P-NEW, anything
            // else to P-OLD.
            const QString plan = space == QStringLiteral("S-NEW") ? QStringLiteral("P-NEW") : QStringLiteral("P-OLD");
            for (int i = 0; i < planItems; ++i)
                rows.planItem(id + QStringLiteral("-I") + QString::number(i), plan, id, QStringLiteral("done"));
        });
    }

    std::optional<Record> choose(const std::vector<Record> &candidates)
    {
        return queue->read([&](Database &db) { return FileRefIdentity::survivor(candidates, db); });
    }

    std::shared_ptr<DatabaseQueue> queue;
};

TEST_F(FileRefIdentitySurvivor, NoCandidatesGiveNothingWithoutReading)
{
    // Without the table any statement would fail: an empty list must not read at all.
    queue->write([](Database &db) { db.execute(QStringLiteral("DROP TABLE cards")); });
    EXPECT_EQ(choose({}), std::nullopt);
}

// The tag exists only in the candidate and not in the database, so finding it in the result shows
// that the record was not rebuilt from a row.
TEST_F(FileRefIdentitySurvivor, SingleCandidateIsReturnedUnchanged)
{
    addRef(QStringLiteral("R1"), QStringLiteral("S-NEW"), 0, 0);
    const auto chosen = choose({{QStringLiteral("R1"), QStringLiteral("S-NEW"), QStringLiteral("payload")}});
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->tag, QStringLiteral("payload"));
}

// In each case the expected winner would lose if a lower-ranked criterion were applied too early.
// For example, Z in S-OLD with no cards must beat A in S-NEW with three.
TEST_F(FileRefIdentitySurvivor, ChoosesByAgeOfSpaceThenReferencesThenId)
{
    struct Case
    {
        const char *name;
        std::vector<std::tuple<QString, std::optional<QString>, int, int>> refs; // id, space, cards, plan items
        QString expected;
    };
    const std::optional<QString> none;
    const std::vector<Case> cases = {
        {"older space wins over more cards and a smaller id",
         {{"A", "S-NEW", 3, 0}, {"Z", "S-OLD", 0, 0}},
         "Z"},
        {"shelf-only row loses whatever its counts",
         {{"A", none, 5, 5}, {"Z", "S-NEW", 0, 0}},
         "Z"},
        {"deleted space counts as no space",
         {{"A", "S-GONE", 4, 0}, {"Z", "S-NEW", 0, 0}},
         "Z"},
        {"same space: more cards and plan items win",
         {{"A", "S-NEW", 1, 0}, {"Z", "S-NEW", 1, 1}},
         "Z"},
        {"same space: totals tie at two, smaller id wins",
         {{"M", "S-NEW", 2, 0}, {"K", "S-NEW", 1, 1}},
         "K"},
        {"two rows without space tie on age, counts decide",
         {{"A", none, 0, 0}, {"Z", none, 1, 0}},
         "Z"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases reuse ids such as A and Z, so each one needs a fresh database.
        SetUp();
        std::vector<Record> candidates;
        for (const auto &[idBound, spaceBound, cardsBound, itemsBound] : c.refs) {
            // Not every compiler lets a lambda capture structured bindings, so they are given
            // plain reference names first.
            const auto &id = idBound;
            const auto &space = spaceBound;
            const auto &cards = cardsBound;
            const auto &items = itemsBound;
            // An empty optional never equals a string, so rows without a space take the addRef
            // branch.
            if (space == QStringLiteral("S-GONE")) {
                // A row left behind by a deleted space: written with enforcement off, as old databases hold them.
                queue->inDatabase([&](Database &db) {
                    db.execute(QStringLiteral("PRAGMA foreign_keys = OFF"));
                    IdentityRows{db}.ref({.id = id, .sessionId = space});
                    // Only cards are written for such a row. The plan item count is not used here
                    // and is 0 in the one case that gets this far.
                    for (int i = 0; i < cards; ++i)
                        IdentityRows{db}.card(id + QStringLiteral("-C") + QString::number(i), *space, id);
                    db.execute(QStringLiteral("PRAGMA foreign_keys = ON"));
                });
            } else {
                addRef(id, space, cards, items);
            }
            candidates.push_back({id, space, {}});
        }
        const auto chosen = choose(candidates);
        ASSERT_TRUE(chosen);
        EXPECT_EQ(chosen->id, c.expected);
        // The order in which candidates are given does not change the choice.
        std::reverse(candidates.begin(), candidates.end());
        EXPECT_EQ(choose(candidates)->id, c.expected);
    }
}

} // namespace
} // namespace zelvo
