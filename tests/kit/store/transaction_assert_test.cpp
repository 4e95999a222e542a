#include "kit/database/database_opening.h"
#include "kit/database/database_queue.h"
#include "kit/store/island_writes.h"

#include <gtest/gtest.h>

namespace zelvo::test {
namespace {

// The stacking writes share their caller's transaction; called outside one, each statement would commit alone and a
// failure half-way would leave a space half restacked.
TEST(TransactionAssertsDeathTest, StackingWritesRefuseToRunOutsideTheirCallersTransaction)
{
#ifdef QT_NO_DEBUG
    GTEST_SKIP() << "asserts are compiled out of this build";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto queue = DatabaseManager::makeInMemoryQueue();
    const std::vector<island_writes::ZAssignment> none;
    EXPECT_DEATH(queue->inDatabase([&](Database &db) { island_writes::setCardZOrders(db, QStringLiteral("S"), none); }),
                 "caller's transaction");
    EXPECT_DEATH(
        queue->inDatabase([&](Database &db) { island_writes::setGroupIslandZOrders(db, QStringLiteral("S"), none); }),
        "caller's transaction");
    // Inside a write transaction they run.
    queue->write([&](Database &db) {
        island_writes::setCardZOrders(db, QStringLiteral("S"), none);
        island_writes::setCardsLoose(db, QStringLiteral("S"), none);
    });
}

} // namespace
} // namespace zelvo::test
