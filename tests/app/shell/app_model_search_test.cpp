// The application model's cross-space search steps and the review of a space's pending moves, on a real database
// with a counting search engine.

#include "app/shell/app_model.h"
#include "app/shell/search_session.h"
#include "kit/base/clock.h"
#include "kit/base/named_pools.h"
#include "kit/base/preferences.h"
#include "kit/coordinator/audit/audit.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/coordinator/navigation/navigation.h"
#include "kit/coordinator/navigation/search_producer.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/coordinator/view_requests/view_requests.h"
#include "kit/database/database_opening.h"
#include "kit/database/database_queue.h"
#include "kit/launcher/session_launcher.h"
#include "kit/store/session_store.h"
#include "tests/app/shell/app_model_fixture.h"
#include "tests/app/shell/app_shell_test_support.h"
#include "tests/app/shell/counting_search_engine.h"
#include "tests/support/temp_dir.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

const QDateTime kSearchNow(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC);

/// The space's own search answers at once with no hits; a query of more than blanks then counts as an active search.
class EmptySearchProducer final : public SearchProducer
{
public:
    // Finishes without suspending, so a seeded query has its empty answer without any worker to
    // wait for.
    QCoro::Task<SearchProduced> produce(SearchRequest) override { co_return SearchProduced{QStringList{}, std::nullopt}; }
    void applyOther(const SearchProduced &) override {}
};

// Adds the recording engine and the manual clock to the shared fixture. The model is built on
// first use, so a test can lay out its spaces beforehand.
class AppModelSearchTest : public test::AppModelFixture
{
protected:
    // Hides the base overload and gives every space the same creation time, so no test here can
    // rely on the spaces being ordered by time.
    QString spaceWithCards(const QString &name, int files) { return AppModelFixture::spaceWithCards(name, files, kSearchNow); }
    // The first call creates the model; until then m_model is null. Each test therefore goes
    // through model() once before it uses m_model or openId() directly.
    AppModel &model()
    {
        if (!m_model) {
            AppModel::Services services;
            services.searchEngine = m_engine;
            services.clock = m_clock;
            m_model = AppModel::create(m_db, m_prefs, services);
        }
        return *m_model;
    }
    // Needs the model to exist already. An empty string means that no space is open.
    QString openId() const { return m_model->coordinator() ? m_model->coordinator()->context().sessionId() : QString(); }
    // Returns a copy, so a test may change its status without touching the database or the model's
    // list. An unknown id fails the test and yields a default summary.
    WorkspaceSummary summaryOf(const QString &id)
    {
        // The list is read on a worker.
        EXPECT_TRUE(test::waitForSpaceList(model(), m_db));
        for (const WorkspaceSummary &summary : model().currentWorkspaceSummaries())
            if (summary.id == id)
                return summary;
        ADD_FAILURE() << "no summary " << id.toStdString();
        return {};
    }

    // Shared with the model's services, so a test can set the answer and read the recorded
    // searches while the model is using the engine.
    std::shared_ptr<test::CountingSearchEngine> m_engine = std::make_shared<test::CountingSearchEngine>();
    // Time stands still until a test advances it, so the session's debounce cannot run out in the
    // middle of a check.
    std::shared_ptr<ManualClock> m_clock = std::make_shared<ManualClock>(kSearchNow);
};

TEST_F(AppModelSearchTest, RefreshOpensTheCollapsedResultsOnlyForARealQuery)
{
    struct Case
    {
        const char *name;
        // Whether the session is already open, with the other results unfolded, before the
        // refresh.
        bool expanded;
        QString query;
        // Whether the refresh itself is expected to open the session, which is also when one more
        // focus request is expected.
        bool opens;
    };
    const Case cases[] = {
        {"active query opens", false, QStringLiteral("  f1 "), true},
        {"blanks and newlines do not", false, QStringLiteral(" \n\t "), false},
        {"already shown is not opened again", true, QStringLiteral("f1"), false},
    };
    const QString a = spaceWithCards(QStringLiteral("A"), 1);
    model().openWorkspace(a);
    ASSERT_EQ(openId(), a);
    Navigation &navigation = m_model->coordinator()->navigation();
    navigation.setSearchProducer(std::make_shared<EmptySearchProducer>());
    SearchSession &session = *m_model->searchSession();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one session, so each starts from a closed one.
        session.close();
        if (c.expanded)
            session.open(true);
        navigation.seedSearchQuery(c.query);
        test::drainEvents();
        // Read after the seeding has settled, so the difference checked below comes from the
        // refresh alone.
        const int focusRequests = session.focusRequest();
        // Drops the searches of earlier cases; the count of one below then belongs to this case.
        m_engine->searches.clear();
        m_model->refreshSearchResults();
        // Opened with the other spaces' results folded; an open session keeps its own.
        EXPECT_EQ(session.isExpanded(), c.opens || c.expanded);
        EXPECT_EQ(session.focusRequest(), focusRequests + (c.opens ? 1 : 0));
        EXPECT_EQ(session.isOtherResultsExpanded(), c.expanded);
        // The blank query leaves the session closed, so there is no request to check.
        if (!session.isExpanded())
            continue;
        // The query goes on untrimmed, for the open space.
        EXPECT_EQ(session.requestedQuery(), c.query);
        EXPECT_EQ(session.requestedSpaceID(), a);
        m_clock->advance(SearchSession::debounce);
        test::drainEvents();
        ASSERT_EQ(m_engine->searches.size(), 1);
        // The open space is left out of the search over the other spaces, since its own hits come
        // from its search producer.
        EXPECT_EQ(m_engine->searches[0].excluding, a);
    }
}

TEST_F(AppModelSearchTest, RefreshWithoutAnOpenSpaceAsksNothing)
{
    model().refreshSearchResults();
    EXPECT_FALSE(m_model->searchSession()->isExpanded());
    EXPECT_TRUE(m_model->searchSession()->requestedQuery().isEmpty());
}

TEST_F(AppModelSearchTest, TheMenuCommandsOpenTheSessionFoldedOrUnfolded)
{
    const QString a = spaceWithCards(QStringLiteral("A"), 1);
    model().openWorkspace(a);
    Navigation &navigation = m_model->coordinator()->navigation();
    navigation.setSearchProducer(std::make_shared<EmptySearchProducer>());
    navigation.seedSearchQuery(QStringLiteral("f"));
    test::drainEvents();
    // Taken after the query is seeded, so the later increase is due to openSearch.
    const auto focusGeneration = navigation.searchFocusRequestGeneration();
    m_model->openSearch(false);
    EXPECT_TRUE(m_model->searchSession()->isExpanded());
    EXPECT_FALSE(m_model->searchSession()->isOtherResultsExpanded());
    EXPECT_EQ(m_model->searchSession()->requestedQuery(), u"f");
    EXPECT_GT(navigation.searchFocusRequestGeneration(), focusGeneration);
    // Called on a session that is already open: it unfolds the other results in place.
    m_model->openSearch(true);
    EXPECT_TRUE(m_model->searchSession()->isOtherResultsExpanded());
}

/// Two other spaces' hits answered by the engine: the file of `b` as `refB`.
CrossSpaceSearchResult hitsIn(const QString &space, const QString &hitId)
{
    // One section with one hit. The ids double as names, which is enough for tests that compare
    // ids only.
    CrossSpaceSearchResult result;
    CrossSpaceSearchResult::Section section;
    section.space.id = space;
    section.space.name = space;
    CrossSpaceSearchResult::Hit hit;
    hit.id = hitId;
    hit.name = hitId;
    section.hits.append(hit);
    result.sections.append(section);
    return result;
}

TEST_F(AppModelSearchTest, GoingToAHitOfAnotherSpaceOpensItAndRevealsTheFileWithTheSearch)
{
    const QString a = spaceWithCards(QStringLiteral("A"), 1);
    const QString b = spaceWithCards(QStringLiteral("B"), 2);
    model().openWorkspace(a);
    m_model->coordinator()->navigation().seedSearchQuery(QStringLiteral("f1"));
    // Captures b by value because the engine belongs to the fixture and keeps this function after
    // the test body's locals are gone. Once b is the open space it is the excluded one, so the
    // answer turns empty, as b's own files are not hits of another space.
    m_engine->answer = [b](const QString &, const QString &excluding) {
        return excluding == b ? CrossSpaceSearchResult() : hitsIn(b, QStringLiteral("refB"));
    };
    m_model->openSearch(true);
    m_clock->advance(SearchSession::debounce);
    test::drainEvents();
    ASSERT_EQ(m_model->searchSession()->visibleHits().size(), 1);

    // Nothing focused: nothing happens, not even a new navigation.
    const qint64 generation = m_model->navigationGeneration();
    m_model->goToFocusedSearchResult();
    EXPECT_EQ(m_model->navigationGeneration(), generation);
    EXPECT_EQ(openId(), a);

    // From no focus, one step forward lands on the only visible hit.
    m_model->searchSession()->moveFocus(1);
    m_model->goToFocusedSearchResult();
    ASSERT_EQ(openId(), b);
    EXPECT_FALSE(m_model->pendingFileDestination());
    EXPECT_EQ(m_model->coordinator()->navigation().searchQuery(), u"f1");
    // The search goes on for the new space with the other results unfolded.
    SearchSession &session = *m_model->searchSession();
    EXPECT_TRUE(session.isExpanded());
    EXPECT_TRUE(session.isOtherResultsExpanded());
    EXPECT_EQ(session.requestedSpaceID(), b);
    EXPECT_EQ(session.requestedQuery(), u"f1");
    // No view is attached: the reveal waits for one.
    EXPECT_EQ(m_model->coordinator()->viewRequests().pendingFileReveal(), std::optional<QString>(u"refB"_qs));
}

TEST_F(AppModelSearchTest, SwitchingSpacesOtherwiseClosesTheSearch)
{
    const QString a = spaceWithCards(QStringLiteral("A"), 1);
    const QString b = spaceWithCards(QStringLiteral("B"), 1);
    model().openWorkspace(a);
    m_model->coordinator()->navigation().seedSearchQuery(QStringLiteral("f"));
    m_model->openSearch(true);
    ASSERT_TRUE(m_model->searchSession()->isExpanded());
    // A plain switch carries no file to reveal, so unlike going to a hit it does not take the
    // search along.
    m_model->navigateToWorkspace(b);
    ASSERT_EQ(openId(), b);
    EXPECT_FALSE(m_model->searchSession()->isExpanded());
}

TEST_F(AppModelSearchTest, ASecondGoToSupersedesTheFirst)
{
    const QString a = spaceWithCards(QStringLiteral("A"), 1);
    const QString b = spaceWithCards(QStringLiteral("B"), 1);
    const QString c = spaceWithCards(QStringLiteral("C"), 1);
    model().openWorkspace(a);
    m_model->coordinator()->navigation().seedSearchQuery(QStringLiteral("f"));
    // The first go-to waits behind a placement of the open space; the second comes before it ends.
    m_model->coordinator()->editGate().beginIngestPlacement();
    m_model->goToSearchResult(b, QStringLiteral("refB"));
    m_model->goToSearchResult(c, QStringLiteral("refC"));
    m_model->coordinator()->editGate().endIngestPlacement();
    // The switch may need several turns of the event loop after the placement ends. The loop stops
    // as soon as C is open, and three turns without it fail the assertion below.
    for (int turn = 0; turn < 3 && openId() != c; ++turn)
        test::drainEvents();
    ASSERT_EQ(openId(), c);
    EXPECT_FALSE(m_model->pendingFileDestination());
    EXPECT_EQ(m_model->coordinator()->viewRequests().pendingFileReveal(), std::optional<QString>(u"refC"_qs));
}

TEST_F(AppModelSearchTest, GoingToAHitOfTheOpenSpaceRevealsItWithoutSwitching)
{
    const QString a = spaceWithCards(QStringLiteral("A"), 1);
    model().openWorkspace(a);
    // Kept to compare identity: the same coordinator afterwards shows that the space was not
    // opened anew.
    const SessionCoordinator *open = m_model->coordinator().get();
    m_model->goToSearchResult(a, QStringLiteral("refA"));
    EXPECT_EQ(m_model->coordinator().get(), open);
    EXPECT_FALSE(m_model->pendingFileDestination());
    EXPECT_EQ(m_model->coordinator()->viewRequests().pendingFileReveal(), std::optional<QString>(u"refA"_qs));
}

TEST_F(AppModelSearchTest, ReviewOutcomeFollowsStatusAndPlacement)
{
    using Outcome = AppModel::PendingMoveReviewOutcome;
    const QString a = spaceWithCards(QStringLiteral("A"), 1);
    const QString b = spaceWithCards(QStringLiteral("B"), 1);
    model().openWorkspace(a);
    // Only this copy's status changes from case to case; the stored space B stays active. The
    // outcome is thus judged from the summary passed in.
    WorkspaceSummary other = summaryOf(b);
    struct Case
    {
        const char *name;
        SessionRecord::Status status;
        bool placing;
        Outcome expected;
    };
    const Case cases[] = {
        {"active closed space", SessionRecord::Status::Active, false, Outcome::Available},
        {"applying, not the open space", SessionRecord::Status::Applying, false, Outcome::Busy},
        {"archived", SessionRecord::Status::Archived, false, Outcome::Archived},
        {"the open space places", SessionRecord::Status::Active, true, Outcome::Busy},
        {"placing wins over archived", SessionRecord::Status::Archived, true, Outcome::Busy},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        other.status = c.status;
        // The placement runs in the open space A while the summary describes B. It still makes the
        // review busy, even for an archived summary, which alone would give Archived.
        if (c.placing)
            m_model->coordinator()->editGate().beginIngestPlacement();
        EXPECT_EQ(m_model->pendingMoveReviewOutcome(other), c.expected);
        // Each begin is paired with an end, or the next case would find the gate still held and
        // report Busy.
        if (c.placing)
            m_model->coordinator()->editGate().endIngestPlacement();
    }
}

TEST_F(AppModelSearchTest, ReviewingAClosedSpaceOpensItAndStartsItsPreflight)
{
    using Outcome = AppModel::PendingMoveReviewOutcome;
    const QString a = spaceWithCards(QStringLiteral("A"), 1);
    const QString b = spaceWithCards(QStringLiteral("B"), 2);
    model().openWorkspace(a);
    WorkspaceSummary archived = summaryOf(b);
    // Changes the copy only, so the refusal comes from the summary and the later call with a fresh
    // one is accepted.
    archived.status = SessionRecord::Status::Archived;
    EXPECT_EQ(m_model->reviewPendingMoves(archived), Outcome::Archived);
    EXPECT_EQ(openId(), a);

    EXPECT_EQ(m_model->reviewPendingMoves(summaryOf(b)), Outcome::Available);
    ASSERT_EQ(openId(), b);
    const Audit &audit = m_model->coordinator()->audit();
    // The preflight may still be loading or already have its draft by now; either one shows that
    // it was started.
    EXPECT_TRUE(audit.preflightLoading() || audit.preflightDraft().has_value());
}

} // namespace
} // namespace zelvo
