// The cross-space search session on a manual clock with a counting engine: debounce, polling, generations, failures
// and the focus among the hits.

#include "app/shell/search_session.h"
#include "kit/base/clock.h"
#include "tests/app/shell/app_shell_test_support.h"
#include "tests/app/shell/counting_search_engine.h"

#include <QCoreApplication>
#include <QPromise>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace zelvo {
namespace {

using test::CountingSearchEngine;

// Drives a SearchSession by hand and checks what it shows after each step. A test sets the fake
// engine's switches, calls refresh with a query and the space to leave out, then moves the clock
// so that the debounce ends and the engine is asked; the answer comes back through the event loop,
// which is why the checks follow a drain. The session must be open before a refresh has an effect.
// The tests read the engine's record of searches next to the session's own state, so a needless
// search shows as clearly as a missing one.
class SearchSessionTest : public ::testing::Test
{
protected:
    // The session gets the same engine and clock the tests hold, so a switch set or time advanced
    // through the fixture reaches it directly.
    SearchSessionTest() : m_session(m_engine, m_clock) {}

    /// Lets time pass and runs what fell due and what it queued.
    void advance(int ms)
    {
        // The clock moves before the events are drained: work that falls due may only queue its
        // result, and the drain then delivers it.
        m_clock->advance(Clock::Duration(ms));
        test::drainEvents();
    }
    /// Opens, types a query and lets its debounce pass.
    void searchFor(const QString &query, const QString &space = QStringLiteral("open"))
    {
        // Opening comes first because a closed session ignores refresh. The true also unfolds the
        // other results, so visibleHits is filled once the answer is in.
        m_session.open(true);
        m_session.refresh(query, space, false);
        // 200 ms is just enough for the debounce: TypingIsDebouncedToOneSearchOfTheLastText finds
        // no search after 199 ms and one after the next.
        advance(200);
    }
    QStringList visibleIds() const
    {
        QStringList ids;
        for (const SearchSession::VisibleHit &hit : m_session.visibleHits())
            ids.append(hit.hit.id);
        return ids;
    }

    // The engine and the clock are declared before the session because members are built in this
    // order and the session's constructor takes both; the session is also destroyed first.
    std::shared_ptr<CountingSearchEngine> m_engine = std::make_shared<CountingSearchEngine>();
    std::shared_ptr<ManualClock> m_clock = std::make_shared<ManualClock>();
    SearchSession m_session;
};

TEST_F(SearchSessionTest, RefreshWhileClosedStartsNothing)
{
    const qint64 generation = m_session.generation();
    m_session.refresh(QStringLiteral("report"), QStringLiteral("open"), false);
    // Well past the 200 ms debounce, so a search that had been scheduled by mistake would have
    // reached the engine by now.
    advance(500);
    EXPECT_TRUE(m_engine->searches.isEmpty());
    EXPECT_EQ(m_session.generation(), generation);
    EXPECT_FALSE(m_session.hasQueryTask());
}

TEST_F(SearchSessionTest, BlankQueriesClearWithoutSearching)
{
    for (const QString &blank : {QString(), QStringLiteral("   "), QStringLiteral(" \n\t ")}) {
        SCOPED_TRACE(blank.toStdString());
        // Each round first gets a real hit; otherwise the empty result checked below would prove
        // nothing.
        searchFor(QStringLiteral("x"));
        ASSERT_EQ(m_session.results().count(), 1);
        const qint64 generation = m_session.generation();
        // No time passes and no events run after this call, so the checks below hold only if a
        // blank query clears at once, without the debounce.
        m_session.refresh(blank, QStringLiteral("open"), false);
        EXPECT_EQ(m_session.results(), CrossSpaceSearchResult::empty());
        EXPECT_FALSE(m_session.isSearching());
        EXPECT_FALSE(m_session.hasQueryTask());
        // Clearing counts as a new request and moves the generation by one, unlike a refresh of a
        // closed session, which leaves it alone.
        EXPECT_EQ(m_session.generation(), generation + 1);
        m_session.close();
    }
}

TEST_F(SearchSessionTest, TypingIsDebouncedToOneSearchOfTheLastText)
{
    m_session.open(false);
    // No result has such a section yet; the session keeps the id anyway, which gives the change of
    // text something to fold.
    m_session.expandSection(QStringLiteral("kept?"));
    m_session.refresh(QStringLiteral("r"), QStringLiteral("open"), false);
    EXPECT_TRUE(m_session.isSearching());
    // A change of text folds the sections again.
    EXPECT_TRUE(m_session.expandedSections().isEmpty());
    // Each new text restarts the 200 ms wait. With "r" at 0, "re" at 150 and "rep" at 300, nothing
    // has run at 499 and the one search starts at 500.
    advance(150);
    m_session.refresh(QStringLiteral("re"), QStringLiteral("open"), false);
    advance(150);
    m_session.refresh(QStringLiteral("rep"), QStringLiteral("open"), false);
    advance(199);
    EXPECT_TRUE(m_engine->searches.isEmpty());
    advance(1);
    ASSERT_EQ(m_engine->searches.size(), 1);
    EXPECT_EQ(m_engine->searches[0].query, u"rep");
    EXPECT_EQ(m_engine->searches[0].excluding, u"open");
    EXPECT_FALSE(m_session.isSearching());
    // The engine's default answer names its space after the query, so this id shows that the
    // result belongs to the last text.
    EXPECT_EQ(m_session.results().sections.first().space.id, u"rep-space");
    EXPECT_FALSE(m_session.hasQueryTask());
}

TEST_F(SearchSessionTest, AChangeOfSpaceAloneKeepsTheUnfoldedSections)
{
    searchFor(QStringLiteral("rep"), QStringLiteral("a"));
    m_session.expandSection(QStringLiteral("rep-space"));
    m_session.refresh(QStringLiteral("rep"), QStringLiteral("b"), false);
    EXPECT_EQ(m_session.expandedSections(), QSet<QString>{QStringLiteral("rep-space")});
    // The old hits were found with "a" left out, so they are dropped at once and not shown while
    // the search for "b" waits for its debounce.
    EXPECT_EQ(m_session.results(), CrossSpaceSearchResult::empty());
    EXPECT_TRUE(m_session.isSearching());
    advance(200);
    ASSERT_EQ(m_engine->searches.size(), 2);
    EXPECT_EQ(m_engine->searches[1].excluding, u"b");
}

TEST_F(SearchSessionTest, RepeatsWhileATaskRuns)
{
    struct Case
    {
        const char *name;
        bool fromPolling;
        // Counts the held search as well: 1 means that nothing followed it, 2 that one more ran.
        int searchesAfterRelease;
    };
    // A poll is dropped; a user's repeat gets exactly one more evaluation after the running one.
    const Case cases[] = {{"poll dropped", true, 1}, {"user served once more", false, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one engine, so its record is emptied to let each case count from zero.
        m_engine->searches.clear();
        // While hold is set a search stays unanswered until releaseOne, which keeps the task
        // running while the repeats come in.
        m_engine->hold = true;
        // A repeat of the same query searches only if the database changed; without this the
        // user's case would also end at one search.
        m_engine->databaseChanged = true;
        m_session.open(true);
        m_session.refresh(QStringLiteral("q"), QStringLiteral("open"), false);
        advance(200);
        ASSERT_EQ(m_engine->searches.size(), 1);
        m_session.refresh(QStringLiteral("q"), QStringLiteral("open"), c.fromPolling);
        // The second repeat shows that requests do not add up: the session remembers only that one
        // is wanted, so two repeats lead to one further search.
        m_session.refresh(QStringLiteral("q"), QStringLiteral("open"), c.fromPolling);
        EXPECT_EQ(m_session.immediateRefreshRequested(), !c.fromPolling);
        m_engine->releaseOne();
        test::drainEvents();
        // The first release ends the held search. In the user's case a second search is then held
        // in turn and needs its own release; in the poll case none has started.
        m_engine->releaseOne();
        test::drainEvents();
        EXPECT_EQ(m_engine->searches.size(), c.searchesAfterRelease);
        EXPECT_FALSE(m_session.hasQueryTask());
        m_engine->hold = false;
        m_session.close();
    }
}

TEST_F(SearchSessionTest, AnUnchangedRefreshAsksWhetherTheDatabaseChanged)
{
    searchFor(QStringLiteral("q"));
    m_session.focusFirstOtherResult();
    const std::optional<QString> focus = m_session.focusedResultID();
    ASSERT_TRUE(focus);
    m_engine->databaseChanged = false;
    m_session.refresh(QStringLiteral("q"), QStringLiteral("open"), false);
    // The clock stands still here: a repeat of an answered query skips the debounce, and draining
    // the events is enough for the check and, further down, for the search.
    test::drainEvents();
    // The first search of a query makes no check, so the count is one and comes from the repeat
    // alone.
    EXPECT_EQ(m_engine->databaseChecks, 1);
    EXPECT_EQ(m_engine->searches.size(), 1);
    EXPECT_EQ(m_session.focusedResultID(), focus);
    EXPECT_EQ(m_session.results().count(), 1);

    m_engine->databaseChanged = true;
    m_session.refresh(QStringLiteral("q"), QStringLiteral("open"), false);
    test::drainEvents();
    EXPECT_EQ(m_engine->searches.size(), 2);
    // The same answer keeps the focus.
    EXPECT_EQ(m_session.focusedResultID(), focus);
}

TEST_F(SearchSessionTest, PollingSearchesAtMostEveryThreeSeconds)
{
    searchFor(QStringLiteral("q"));
    const auto poll = [this] {
        m_session.refresh(QStringLiteral("q"), QStringLiteral("open"), true);
        test::drainEvents();
    };
    // First poll at t: searches (the database changed) and remembers t.
    poll();
    // One search comes from searchFor and one from the first poll, which is not held back because
    // no poll has searched before it.
    ASSERT_EQ(m_engine->searches.size(), 2);
    // The database changes at t + 1.5; the polls at t + 1 and t + 2 do not search, the one at t + 3 does.
    for (int second = 1; second <= 3; ++second) {
        advance(1000);
        poll();
        // The limit includes its end: at t + 3 exactly three seconds have passed and the poll
        // searches, which takes the count from 2 to 3.
        EXPECT_EQ(m_engine->searches.size(), second < 3 ? 2 : 3) << "poll at t + " << second;
    }
    // An unchanged database does not search even after the interval.
    m_engine->databaseChanged = false;
    // Five seconds are more than the interval, so only the unchanged database can keep this poll
    // from searching.
    advance(5000);
    poll();
    EXPECT_EQ(m_engine->searches.size(), 3);
}

TEST_F(SearchSessionTest, FailuresOfTheCurrentSearchAreShownAndStaleOnesIgnored)
{
    m_engine->failSearches = true;
    searchFor(QStringLiteral("q"));
    EXPECT_TRUE(m_session.queryFailed());
    EXPECT_FALSE(m_session.isSearching());
    EXPECT_EQ(m_session.results(), CrossSpaceSearchResult::empty());
    EXPECT_FALSE(m_session.hasQueryTask());

    // The next refresh that starts work clears the failure.
    m_engine->failSearches = false;
    // The text differs from the failed one, so this starts new work, and the failure goes at once,
    // before the debounce has passed.
    m_session.refresh(QStringLiteral("qq"), QStringLiteral("open"), false);
    EXPECT_FALSE(m_session.queryFailed());
    advance(200);
    EXPECT_EQ(m_session.results().count(), 1);

    // A failure that arrives after a newer request changes nothing.
    m_engine->hold = true;
    m_engine->failSearches = true;
    m_session.refresh(QStringLiteral("old"), QStringLiteral("open"), false);
    advance(200);
    m_engine->failSearches = false;
    // This replaces the request for "old" while its search is still held, which makes the answer
    // released below a stale one.
    m_session.refresh(QStringLiteral("new"), QStringLiteral("open"), false);
    m_engine->failSearches = true;
    m_engine->releaseOne();
    test::drainEvents();
    EXPECT_FALSE(m_session.queryFailed());
    // The clock has not moved since the request for "new", so that one still waits for its
    // debounce and the session must go on reporting a search.
    EXPECT_TRUE(m_session.isSearching());
}

TEST_F(SearchSessionTest, CloseForgetsTheSearchAndDropsTheRunningOne)
{
    m_engine->hold = true;
    searchFor(QStringLiteral("q"));
    m_session.close();
    // The answer is released only after close, so the checks below also cover a late result that
    // must not fill the closed session again.
    m_engine->releaseOne();
    test::drainEvents();
    EXPECT_FALSE(m_session.isExpanded());
    EXPECT_EQ(m_session.results(), CrossSpaceSearchResult::empty());
    EXPECT_TRUE(m_session.requestedQuery().isEmpty());
    EXPECT_FALSE(m_session.isSearching());
    EXPECT_FALSE(m_session.hasQueryTask());
}

// A session that goes while the engine still works is never answered: its running search is cancelled, and a check
// of the database answered at once comes back after it went.
TEST_F(SearchSessionTest, ASessionDestroyedWhileTheEngineWorksIsNotTouched)
{
    // A session of its own, because it has to be destroyed in the middle of the test. The
    // fixture's session stays closed and adds nothing to the engine's counts.
    auto session = std::make_unique<SearchSession>(m_engine, m_clock);
    session->open(true);
    m_engine->hold = true;
    session->refresh(QStringLiteral("q"), QStringLiteral("open"), false);
    advance(200);
    ASSERT_EQ(m_engine->pending.size(), 1);
    // A copy of the shared pointer keeps the promise alive, so that its state can be read after
    // the session is gone.
    const std::shared_ptr<QPromise<CrossSpaceSearchResult>> running = m_engine->pending.first().promise;
    session.reset();
    // Checked before the release: destroying the session is what cancels the search, not the
    // engine's answer.
    EXPECT_TRUE(running->isCanceled());
    m_engine->releaseOne();
    test::drainEvents();

    m_engine->hold = false;
    session = std::make_unique<SearchSession>(m_engine, m_clock);
    session->open(true);
    session->refresh(QStringLiteral("q"), QStringLiteral("open"), false);
    advance(200);
    ASSERT_EQ(session->results().count(), 1);
    // The same query again asks whether the database changed; the answer is there before the session goes.
    session->refresh(QStringLiteral("q"), QStringLiteral("open"), false);
    QCoreApplication::processEvents();
    ASSERT_EQ(m_engine->databaseChecks, 1);
    session.reset();
    test::drainEvents();
    // One search from each of the two sessions. A third would mean that the answer to the database
    // check was still acted on after its session had gone.
    EXPECT_EQ(m_engine->searches.size(), 2);
}

TEST_F(SearchSessionTest, OpeningKeepsOrResetsTheOtherResults)
{
    const int before = m_session.focusRequest();
    m_session.open(false);
    EXPECT_FALSE(m_session.isOtherResultsExpanded());
    m_session.open(true);
    EXPECT_TRUE(m_session.isOtherResultsExpanded());
    m_session.open(false); // open: the expansion stays
    EXPECT_TRUE(m_session.isOtherResultsExpanded());
    // Each open asks for the field's focus, also when the session is already open, so three calls
    // raise the counter by three.
    EXPECT_EQ(m_session.focusRequest(), before + 3);
    m_session.close();
    m_session.open(false);
    // Closing ends the expansion, so open(false) starts folded again, while on an open session it
    // left the list unfolded.
    EXPECT_FALSE(m_session.isOtherResultsExpanded());
}

TEST_F(SearchSessionTest, VisibleHitsFoldSectionsToFive)
{
    // Replaces the default answer: section A gets seven hits, more than a folded section shows,
    // and B three, which fit.
    m_engine->answer = [](const QString &, const QString &) {
        return CountingSearchEngine::resultOf({{QStringLiteral("A"), 7}, {QStringLiteral("B"), 3}});
    };
    m_session.open(false);
    m_session.refresh(QStringLiteral("q"), QStringLiteral("open"), false);
    advance(200);
    // Folded list: nothing visible, so the focus cannot move.
    EXPECT_TRUE(m_session.visibleHits().isEmpty());
    m_session.moveFocus(1);
    EXPECT_FALSE(m_session.focusedResultID());
    m_session.toggleOtherResults();
    EXPECT_EQ(m_session.visibleHits().size(), 5 + 3);
    m_session.expandSection(QStringLiteral("A"));
    EXPECT_EQ(m_session.visibleHits().size(), 7 + 3);
    // With A unfolded its hits take the indexes 0 to 6, so index 7 is the first hit of B.
    EXPECT_EQ(m_session.visibleHits()[7].spaceId, u"B");
}

TEST_F(SearchSessionTest, FocusMovesThroughTheVisibleHits)
{
    m_engine->answer = [](const QString &, const QString &) {
        return CountingSearchEngine::resultOf({{QStringLiteral("A"), 2}, {QStringLiteral("B"), 1}});
    };
    searchFor(QStringLiteral("q"));
    // The three hits in display order, two of A and then one of B; the indexes in the steps below
    // refer to this list.
    const QStringList ids = visibleIds();
    ASSERT_EQ(ids.size(), 3);
    struct Step
    {
        int step;
        std::optional<int> focusedIndex; // after the step
        bool fieldAsked;
    };
    // Down without focus takes the first; it stops at the last; up from the first gives the focus to the field.
    const Step steps[] = {{-1, std::nullopt, false}, {1, 0, false}, {1, 1, false}, {1, 2, false},
                          {1, 2, false},             {-1, 1, false}, {-1, 0, false}, {-1, std::nullopt, true}};
    for (const Step &s : steps) {
        const int requests = m_session.focusRequest();
        m_session.moveFocus(s.step);
        EXPECT_EQ(m_session.focusedResultID(),
                  s.focusedIndex ? std::optional<QString>(ids[*s.focusedIndex]) : std::nullopt);
        EXPECT_EQ(m_session.focusRequest(), requests + (s.fieldAsked ? 1 : 0));
    }
}

TEST_F(SearchSessionTest, FocusSkipsTheHitsAFoldedSectionHides)
{
    m_engine->answer = [](const QString &, const QString &) {
        return CountingSearchEngine::resultOf({{QStringLiteral("A"), 7}, {QStringLiteral("B"), 3}});
    };
    searchFor(QStringLiteral("q"));
    // The first step takes index 0, so five steps end on index 4, the last hit the folded section
    // shows.
    for (int i = 0; i < 5; ++i)
        m_session.moveFocus(1);
    ASSERT_EQ(m_session.focusedResultID(), std::optional<QString>(u"A-hit-4"_qs));
    // The sixth hit of the folded section is not shown: the next one down is the other section's first.
    m_session.moveFocus(1);
    EXPECT_EQ(m_session.focusedResultID(), std::optional<QString>(u"B-hit-0"_qs));
    const std::optional<SearchSession::VisibleHit> focused = m_session.focusedVisibleHit();
    ASSERT_TRUE(focused);
    EXPECT_EQ(focused->spaceId, u"B");
    EXPECT_EQ(focused->hit.id, u"B-hit-0");
    // Unfolded, the section's hidden hits lie between; far steps stop at the last hit.
    m_session.expandSection(QStringLiteral("A"));
    m_session.moveFocus(-1);
    // Unfolding keeps the focus on B-hit-0, and one step up now lands on the last of A's seven
    // hits, not on A-hit-4.
    EXPECT_EQ(m_session.focusedResultID(), std::optional<QString>(u"A-hit-6"_qs));
    m_session.moveFocus(100);
    EXPECT_EQ(m_session.focusedResultID(), std::optional<QString>(u"B-hit-2"_qs));
}

TEST_F(SearchSessionTest, ANewResultWithoutTheFocusedHitGivesTheFocusBack)
{
    // The number of hits in the one section A. The answer captures it by reference, so a new value
    // takes effect with the next search.
    int sections = 2;
    m_engine->answer = [&sections](const QString &, const QString &) {
        return CountingSearchEngine::resultOf({{QStringLiteral("A"), sections}});
    };
    searchFor(QStringLiteral("q"));
    m_session.moveFocus(1);
    m_session.moveFocus(1);
    ASSERT_EQ(m_session.focusedResultID(), std::optional<QString>(u"A-hit-1"_qs));
    // Still there: kept.
    sections = 3;
    m_session.refresh(QStringLiteral("q"), QStringLiteral("open"), false);
    test::drainEvents();
    EXPECT_EQ(m_session.focusedResultID(), std::optional<QString>(u"A-hit-1"_qs));
    // Gone: cleared and the field asked.
    sections = 1;
    // Read just before the refresh, so that the difference counts only the request made because
    // the focused hit went away.
    const int requests = m_session.focusRequest();
    m_session.refresh(QStringLiteral("q"), QStringLiteral("open"), false);
    test::drainEvents();
    EXPECT_FALSE(m_session.focusedResultID());
    EXPECT_EQ(m_session.focusRequest(), requests + 1);
}

TEST_F(SearchSessionTest, FocusFirstAndToggleRefuseWithoutHits)
{
    m_session.open(false);
    EXPECT_FALSE(m_session.focusFirstOtherResult());
    // A refused call has no side effect: the list is not unfolded when there is no hit to focus.
    EXPECT_FALSE(m_session.isOtherResultsExpanded());
    m_session.toggleOtherResults();
    EXPECT_FALSE(m_session.isOtherResultsExpanded());

    // While searching the toggle refuses too.
    m_session.refresh(QStringLiteral("q"), QStringLiteral("open"), false);
    advance(200);
    // The new text puts the session back into searching until its debounce and answer are through,
    // although "q" had found a hit.
    m_session.refresh(QStringLiteral("qq"), QStringLiteral("open"), false);
    EXPECT_FALSE(m_session.canToggleOtherResults());
    advance(200);
    ASSERT_TRUE(m_session.canToggleOtherResults());
    EXPECT_TRUE(m_session.focusFirstOtherResult());
    // The session was opened folded, so focusFirstOtherResult has unfolded the list itself; the
    // focused hit would not be visible otherwise.
    EXPECT_TRUE(m_session.isOtherResultsExpanded());
    EXPECT_EQ(m_session.focusedResultID(), std::optional<QString>(u"qq-space-hit-0"_qs));
}

TEST_F(SearchSessionTest, EqualAssignmentsNotifyNobody)
{
    searchFor(QStringLiteral("q"));
    // The spy is attached after the first search, so the changes which that one published are not
    // counted.
    QSignalSpy spy(&m_session, &SearchSession::fieldChanged);
    m_engine->databaseChanged = true;
    // The same answer again publishes nothing.
    m_session.refresh(QStringLiteral("q"), QStringLiteral("open"), false);
    test::drainEvents();
    // Makes sure that a second search really ran; without it, zero signals could just mean that
    // nothing happened.
    EXPECT_EQ(m_engine->searches.size(), 2);
    EXPECT_EQ(spy.count(), 0);
}

} // namespace
} // namespace zelvo
