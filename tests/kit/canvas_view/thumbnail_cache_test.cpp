/*
 * Drives the cache through a fake generator that holds each request until the test answers it, so
 * every state between asking and delivery can be looked at. A miss reaches the generator, an
 * answer is posted back to the test's thread, and deliverPending() lets the cache store the
 * picture and call the completions kept by the recorder. Tests therefore answer first and deliver
 * second before they check results. Costs are in bytes, four per pixel.
 */
#include "kit/canvas_view/thumbnail_cache.h"

#include "tests/kit/canvas_view/thumbnail_fake_generator.h"

#include <gtest/gtest.h>

#include <thread>

namespace zelvo {
namespace {

using test::deliverPending;
using test::FakeThumbnailGenerator;
using test::picture;

// Each completion appends its name and image to one list, so the list's order is the order of
// delivery and its length the number of answers.
struct Recorder
{
    std::vector<std::pair<QString, std::optional<QImage>>> calls;
    ThumbnailCache::Completion as(const QString &name)
    {
        // Captures the recorder by pointer, so the recorder must outlive every call of the
        // completion. The caches are locals of the test bodies and go before the fixture does.
        return [this, name](std::optional<QImage> image) { calls.emplace_back(name, std::move(image)); };
    }
};

class ThumbnailCacheTest : public ::testing::Test
{
protected:
    // Shared with the cache, so a test can still read requests and send answers after the cache
    // has been destroyed.
    std::shared_ptr<FakeThumbnailGenerator> generator = std::make_shared<FakeThumbnailGenerator>();
    Recorder recorder;
};

TEST_F(ThumbnailCacheTest, KeysRoundHalfAwayFromZero)
{
    // 161.5 goes up to 162 and 116.4 down to 116; the next line swaps the roles with 162.4 and
    // 115.5 and reaches the same key.
    EXPECT_EQ(ThumbnailCache::cacheKey(QStringLiteral("R"), {161.5, 116.4}), QStringLiteral("R@162x116"));
    EXPECT_EQ(ThumbnailCache::cacheKey(QStringLiteral("R"), {162.4, 115.5}), QStringLiteral("R@162x116"));
    EXPECT_EQ(ThumbnailCache::cacheKey(QStringLiteral("R"), {480, 640}), QStringLiteral("R@480x640"));
}

TEST_F(ThumbnailCacheTest, RequestsForOneKeyShareOneGeneratorCallAndAnswerInOrder)
{
    ThumbnailCache cache(1 << 20, generator);
    cache.thumbnail(QStringLiteral("R"), QStringLiteral("/f.png"), {162, 116}, 2, recorder.as(QStringLiteral("a")));
    // 161.6 × 116.2 rounds to 162 × 116, the key already in flight, so this request joins the
    // first one's batch.
    cache.thumbnail(QStringLiteral("R"), QStringLiteral("/f.png"), {161.6, 116.2}, 2, recorder.as(QStringLiteral("b")));
    ASSERT_EQ(generator->calls.size(), 1u);
    EXPECT_EQ(generator->calls[0].request.path, QStringLiteral("/f.png"));
    EXPECT_EQ(generator->calls[0].request.scale, 2);

    // The generator answers from its own thread; the completions run later, on this one.
    std::thread([&] { generator->answer(0, picture(4, 4)); }).join();
    // The join guarantees that the answer has been given, so an empty list shows that the
    // completion waits for this thread's events instead of running on the generator's thread.
    EXPECT_TRUE(recorder.calls.empty());
    deliverPending();
    ASSERT_EQ(recorder.calls.size(), 2u);
    EXPECT_EQ(recorder.calls[0].first, QStringLiteral("a"));
    EXPECT_EQ(recorder.calls[1].first, QStringLiteral("b"));
    EXPECT_EQ(recorder.calls[1].second->size(), QSize(4, 4));
    // 4 × 4 pixels at 4 bytes each.
    EXPECT_EQ(cache.totalCost(), 64);

    // A hit answers before the call returns.
    recorder.calls.clear();
    // Ticket 0 means nothing is left waiting. The scale is 1 here and was 2 before, yet it is a
    // hit: the key holds only the id and the rounded size.
    EXPECT_EQ(cache.thumbnail(QStringLiteral("R"), QStringLiteral("/f.png"), {162, 116}, 1, recorder.as("hit")), 0u);
    EXPECT_EQ(recorder.calls.size(), 1u);
    EXPECT_EQ(generator->calls.size(), 1u);
}

TEST_F(ThumbnailCacheTest, NoPictureAnswersNothingAndAsksAgainNextTime)
{
    ThumbnailCache cache(1 << 20, generator);
    cache.thumbnail(QStringLiteral("R"), QStringLiteral("/f"), {162, 116}, 2, recorder.as("a"));
    generator->answer(0, std::nullopt);
    deliverPending();
    ASSERT_EQ(recorder.calls.size(), 1u);
    EXPECT_FALSE(recorder.calls[0].second);
    // A failure leaves no entry behind, which is why the second request below goes to the
    // generator again.
    EXPECT_EQ(cache.cachedCount(), 0);
    cache.thumbnail(QStringLiteral("R"), QStringLiteral("/f"), {162, 116}, 2, recorder.as("b"));
    EXPECT_EQ(generator->calls.size(), 2u);
}

TEST_F(ThumbnailCacheTest, InvalidateDropsEverySizeAndVoidsRequestsInFlight)
{
    ThumbnailCache cache(1 << 20, generator);
    cache.thumbnail(QStringLiteral("R"), QStringLiteral("/f"), {162, 116}, 2, recorder.as("small"));
    cache.thumbnail(QStringLiteral("R"), QStringLiteral("/f"), {480, 640}, 2, recorder.as("large"));
    cache.thumbnail(QStringLiteral("S"), QStringLiteral("/g"), {162, 116}, 2, recorder.as("other"));
    generator->answer(0, picture(2, 2));
    deliverPending();
    // Only "small" has been answered; "large" and "other" are still in flight, so the invalidation
    // meets both a stored and a pending size of R.
    ASSERT_EQ(cache.cachedCount(), 1);

    cache.invalidate(QStringLiteral("R"));
    EXPECT_EQ(cache.cachedCount(), 0);
    EXPECT_EQ(cache.pendingCount(), 1) << "only S is still in flight";
    EXPECT_TRUE(generator->calls[1].request.isWithdrawn()) << "queued work of the invalidated request is dropped";

    // The late answer of the invalidated request stores nothing and calls nothing.
    generator->answer(1, picture(3, 3));
    deliverPending();
    // The one call is the earlier answer to "small".
    EXPECT_EQ(recorder.calls.size(), 1u);
    EXPECT_EQ(cache.cachedCount(), 0);

    // A new request for the key is a new batch; an older batch's answer cannot satisfy it.
    cache.thumbnail(QStringLiteral("R"), QStringLiteral("/f"), {480, 640}, 2, recorder.as("again"));
    // Calls 0 to 2 are small, large and other, so the new request is call 3.
    ASSERT_EQ(generator->calls.size(), 4u);
    generator->answer(3, picture(5, 5));
    deliverPending();
    EXPECT_EQ(recorder.calls.back().first, QStringLiteral("again"));
    EXPECT_EQ(recorder.calls.back().second->size(), QSize(5, 5));
}

TEST_F(ThumbnailCacheTest, WithdrawingTheLastWaiterDropsQueuedWork)
{
    ThumbnailCache cache(1 << 20, generator);
    const auto first = cache.thumbnail(QStringLiteral("R"), QStringLiteral("/f"), {162, 116}, 2, recorder.as("a"));
    const auto second = cache.thumbnail(QStringLiteral("R"), QStringLiteral("/f"), {162, 116}, 2, recorder.as("b"));
    cache.withdraw(first);
    // Both tickets hang on one generator call, so the request is withdrawn only when the last of
    // them goes.
    EXPECT_FALSE(generator->calls[0].request.isWithdrawn()) << "b still waits";
    cache.withdraw(second);
    EXPECT_TRUE(generator->calls[0].request.isWithdrawn());
    EXPECT_EQ(cache.pendingCount(), 0);
    // The fake answers even a withdrawn request, standing for work that had already begun when the
    // last waiter left.
    generator->answer(0, picture(2, 2));
    deliverPending();
    EXPECT_TRUE(recorder.calls.empty());
}

// The generator reads a key's priority as the highest of its waiting tickets: a ticket joining, changing or
// withdrawing moves it, and a ticket no longer waiting changes nothing.
TEST_F(ThumbnailCacheTest, AKeysPriorityIsTheHighestOfItsWaitingTickets)
{
    ThumbnailCache cache(1 << 20, generator);
    const auto near = cache.thumbnail(QStringLiteral("R"), QStringLiteral("/f"), {162, 116}, 2, recorder.as("near"),
                                      ThumbnailPriority::Near);
    ASSERT_EQ(generator->calls.size(), 1u);
    // A reference into the fake's vector, valid only until another call is pushed. Joining R adds
    // none; once S is requested, the test goes through `calls` again.
    const ThumbnailRequest &request = generator->calls[0].request;
    EXPECT_EQ(request.currentPriority(), ThumbnailPriority::Near);

    const auto visible = cache.thumbnail(QStringLiteral("R"), QStringLiteral("/f"), {162, 116}, 2,
                                         recorder.as("visible"), ThumbnailPriority::Visible);
    EXPECT_EQ(generator->calls.size(), 1u);
    EXPECT_EQ(request.currentPriority(), ThumbnailPriority::Visible);
    cache.setPriority(visible, ThumbnailPriority::Background);
    EXPECT_EQ(request.currentPriority(), ThumbnailPriority::Near) << "the other ticket still wants it sooner";
    cache.setPriority(near, ThumbnailPriority::Background);
    EXPECT_EQ(request.currentPriority(), ThumbnailPriority::Background);
    // Raising the ticket before it is withdrawn makes the withdrawal visible: the key drops from
    // Visible to the Background of the ticket that remains.
    cache.setPriority(near, ThumbnailPriority::Visible);
    cache.withdraw(near);
    EXPECT_EQ(request.currentPriority(), ThumbnailPriority::Background);

    // Without a priority a request is background work; a ticket answered already is left alone.
    cache.thumbnail(QStringLiteral("S"), QStringLiteral("/g"), {162, 116}, 2, recorder.as("plain"));
    EXPECT_EQ(generator->calls[1].request.currentPriority(), ThumbnailPriority::Background);
    generator->answer(0, picture(2, 2));
    deliverPending();
    // R's ticket has been answered, so this must neither revive it nor reach S, the only request
    // still waiting.
    cache.setPriority(visible, ThumbnailPriority::Visible);
    EXPECT_EQ(generator->calls[1].request.currentPriority(), ThumbnailPriority::Background);
}

TEST_F(ThumbnailCacheTest, EvictsLeastRecentlyUsedAndKeepsAnImageLargerThanTheBudget)
{
    // Each 4 × 4 picture costs 64 bytes; the budget holds two.
    ThumbnailCache cache(128, generator);
    // Needs an id that is not cached: a hit makes no generator call, and the last index would then
    // point at a call already answered.
    const auto store = [&](const QString &id, QImage image) {
        cache.thumbnail(id, QStringLiteral("/") + id, {10, 10}, 1, recorder.as(id));
        generator->answer(generator->calls.size() - 1, std::move(image));
        deliverPending();
    };
    store(QStringLiteral("A"), picture(4, 4));
    store(QStringLiteral("B"), picture(4, 4));
    // A hit refreshes A, so B is the oldest now.
    cache.thumbnail(QStringLiteral("A"), QStringLiteral("/A"), {10, 10}, 1, recorder.as("hit"));
    // The third picture brings the cost to 192, over the budget of 128, so one entry has to go.
    store(QStringLiteral("C"), picture(4, 4));
    EXPECT_TRUE(cache.cached(QStringLiteral("A"), {10, 10}));
    EXPECT_FALSE(cache.cached(QStringLiteral("B"), {10, 10}));
    EXPECT_TRUE(cache.cached(QStringLiteral("C"), {10, 10}));
    EXPECT_EQ(cache.totalCost(), 128);

    // A and C are both evicted and the total still exceeds 128; the newest picture stays all the
    // same, as its requester could otherwise never find it cached.
    store(QStringLiteral("D"), picture(8, 8)); // 256 bytes alone
    EXPECT_EQ(cache.cachedCount(), 1);
    EXPECT_TRUE(cache.cached(QStringLiteral("D"), {10, 10}));
    EXPECT_EQ(cache.totalCost(), 256);
}

TEST_F(ThumbnailCacheTest, StoringAKeyAgainReplacesItWithoutCountingTwice)
{
    ThumbnailCache cache(1 << 20, generator);
    for (int i = 0; i < 2; ++i) {
        cache.thumbnail(QStringLiteral("R"), QStringLiteral("/f"), {10, 10}, 1, recorder.as("r"));
        generator->answer(generator->calls.size() - 1, picture(4, 4));
        deliverPending();
        // Empties the cache so that the second round misses and stores the key anew; a cost not
        // given back here would show in the total below.
        cache.removeAll();
    }
    EXPECT_EQ(cache.totalCost(), 0);

    // removeAll leaves requests in flight alone: their answers are stored when they come.
    cache.thumbnail(QStringLiteral("R"), QStringLiteral("/f"), {10, 10}, 1, recorder.as("r"));
    // Unlike invalidate(), which voids the pending requests of its id.
    cache.removeAll();
    generator->answer(generator->calls.size() - 1, picture(4, 4));
    deliverPending();
    EXPECT_EQ(cache.totalCost(), 64);
    // A hit, so nothing is stored and the cost stays that of one picture.
    cache.thumbnail(QStringLiteral("R"), QStringLiteral("/f"), {10, 10}, 1, recorder.as("same"));
    EXPECT_EQ(cache.totalCost(), 64);
}

TEST_F(ThumbnailCacheTest, AnswersAfterTheCacheIsGoneAreDropped)
{
    // Held by pointer so that it can be destroyed in mid-test, with a request still in flight.
    auto cache = std::make_unique<ThumbnailCache>(1 << 20, generator);
    cache->thumbnail(QStringLiteral("R"), QStringLiteral("/f"), {10, 10}, 1, recorder.as("r"));
    cache.reset();
    EXPECT_TRUE(generator->calls[0].request.isWithdrawn());
    // The completion that the cache handed over lives on in the fake's call list, so it can be
    // called after the cache is gone and must then do nothing.
    generator->answer(0, picture(4, 4));
    deliverPending();
    EXPECT_TRUE(recorder.calls.empty());
}

} // namespace
} // namespace zelvo
