/*
 * Checks a cache limited by its number of entries. It is one sequence in which each step starts
 * from the use order the earlier ones left, so get calls are part of the setup as well as checks.
 */
#include "kit/relations/lru_cache.h"

#include <QString>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

TEST(LruCache, ForgetsTheLeastRecentlyUsedEntryFirst)
{
    LruCache<QString, int> cache(2);
    cache.insert(QStringLiteral("a"), 1);
    cache.insert(QStringLiteral("b"), 2);
    EXPECT_EQ(cache.get(QStringLiteral("a")), 1); // "a" is now the most recent
    cache.insert(QStringLiteral("c"), 3);
    EXPECT_EQ(cache.size(), 2u);
    // Without the earlier get, "a" would have been the oldest entry and would have gone instead of
    // "b".
    EXPECT_EQ(cache.get(QStringLiteral("b")), std::nullopt);
    EXPECT_EQ(cache.get(QStringLiteral("a")), 1);
    EXPECT_EQ(cache.get(QStringLiteral("c")), 3);

    cache.insert(QStringLiteral("a"), 10); // replacing keeps one entry
    EXPECT_EQ(cache.size(), 2u);
    EXPECT_EQ(cache.get(QStringLiteral("a")), 10);

    // "a" was written and read last, so shrinking to one entry drops "c".
    cache.setCapacity(1);
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(cache.get(QStringLiteral("a")), 10);
    cache.setCapacity(0);
    EXPECT_EQ(cache.size(), 0u);
    // With capacity 0 an insert keeps nothing.
    cache.insert(QStringLiteral("d"), 4);
    EXPECT_EQ(cache.get(QStringLiteral("d")), std::nullopt);
}

} // namespace
} // namespace zelvo
