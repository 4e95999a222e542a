#include "kit/coordinator/core/publication_memo.h"

#include <gtest/gtest.h>

#include <memory>

namespace zelvo::test {
namespace {

// A value is worked out once per publication: again after any other publication (also an older count, as a
// publisher never goes back), and not at all while a value set for the current one is kept.
TEST(PublicationMemoTest, WorksTheValueOutOncePerPublication)
{
    PublicationMemo<int> memo;
    int made = 0;
    auto make = [&] { return ++made * 10; };
    EXPECT_FALSE(memo.holds(0));
    EXPECT_EQ(memo.get(0, make), 10);
    EXPECT_EQ(memo.get(0, make), 10);
    EXPECT_TRUE(memo.holds(0));
    EXPECT_EQ(memo.get(1, make), 20);
    EXPECT_FALSE(memo.holds(0));
    EXPECT_EQ(memo.get(0, make), 30);
    EXPECT_EQ(made, 3);

    memo.set(5, 7);
    EXPECT_EQ(memo.get(5, make), 7);
    EXPECT_EQ(made, 3);
    EXPECT_EQ(memo.get(6, make), 40);
}

// A shared value handed out stays alive after the memo moved on to the next publication.
TEST(PublicationMemoTest, ASharedValueOutlivesItsPublication)
{
    PublicationMemo<std::shared_ptr<const int>> memo;
    const std::shared_ptr<const int> first = memo.get(0, [] { return std::make_shared<const int>(1); });
    const std::shared_ptr<const int> second = memo.get(1, [] { return std::make_shared<const int>(2); });
    EXPECT_EQ(*first, 1);
    EXPECT_EQ(*second, 2);
    EXPECT_EQ(first.use_count(), 1);
}

} // namespace
} // namespace zelvo::test
