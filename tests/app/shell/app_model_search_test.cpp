// The application model's cross-space search steps and the review of a space's pending moves, on a real database
// with a fake search state.

#include "app/shell/app_model.h"
#include "app/shell/search_session.h"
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
#include "tests/app/shell/app_shell_test_support.h"
#include "tests/support/temp_dir.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

const QDateTime kSearchNow(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC);

/// Records what the model asks of the search and answers with the hits the test sets.
class RecordingSearchSession final : public SearchSession
{
public:
    bool expanded = false;
    std::optional<QString> focused;
    QList<VisibleHit> hits;
    QList<bool> opens;
    struct Refresh
    {
        QString query;
        QString spaceID;
        bool fromPolling = false;
    };
    QList<Refresh> refreshes;

    bool isExpanded() const override { return expanded; }
    std::optional<QString> focusedResultID() const override { return focused; }
    QList<VisibleHit> visibleHits() const override { return hits; }
    void open(bool expandOtherResults) override
    {
        opens.append(expandOtherResults);
        expanded = true;
    }
    void refresh(const QString &query, const QString &spaceID, bool fromPolling) override
    {
        refreshes.append({query, spaceID, fromPolling});
    }
};

/// The space's own search answers at once with no hits; a query of more than blanks then counts as an active search.
class EmptySearchProducer final : public SearchProducer
{
public:
    QCoro::Task<SearchProduced> produce(SearchRequest) override { co_return SearchProduced{QStringList{}, std::nullopt}; }
    void applyOther(const SearchProduced &) override {}
};

class AppModelSearchTest : public ::testing::Test
{
protected:
    AppModelSearchTest()
        : m_db(DatabaseManager::makeInMemoryQueue())
        , m_prefs(m_dir.filePath(QStringLiteral("prefs.conf")))
    {
    }

    void TearDown() override
    {
        m_model.reset();
        for (int turn = 0; turn < 2; ++turn) {
            NamedPools::drain();
            test::drainEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    QString spaceWithCards(const QString &name, int files)
    {
        const QString folder = m_dir.makeDir(name);
        for (int i = 0; i < files; ++i)
            m_dir.writeFile(name + QStringLiteral("/f%1.txt").arg(i), "x");
        return SessionLauncher::createSessionWithFiles(m_db, folder, kSearchNow);
    }
    AppModel &model()
    {
        if (!m_model) {
            m_model = AppModel::create(m_db, m_prefs);
            m_model->setSearchSession(m_search);
        }
        return *m_model;
    }
    QString openId() const { return m_model->coordinator() ? m_model->coordinator()->context().sessionId() : QString(); }
    WorkspaceSummary summaryOf(const QString &id)
    {
        for (const WorkspaceSummary &summary : model().currentWorkspaceSummaries())
            if (summary.id == id)
                return summary;
        ADD_FAILURE() << "no summary " << id.toStdString();
        return {};
    }

    test::TempDir m_dir;
    std::shared_ptr<DatabaseQueue> m_db;
    Preferences m_prefs;
    std::shared_ptr<RecordingSearchSession> m_search = std::make_shared<RecordingSearchSession>();
    std::shared_ptr<AppModel> m_model;
};

TEST_F(AppModelSearchTest, RefreshOpensTheCollapsedResultsOnlyForARealQuery)
{
    struct Case
    {
        const char *name;
        bool expanded;
        QString query;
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
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        navigation.seedSearchQuery(c.query);
        test::drainEvents();
        m_search->expanded = c.expanded;
        m_search->opens.clear();
        m_search->refreshes.clear();
        m_model->refreshSearchResults();
        // Opened with the other spaces' results folded.
        ASSERT_EQ(m_search->opens.size(), c.opens ? 1 : 0);
        if (c.opens) {
            EXPECT_FALSE(m_search->opens[0]);
        }
        // The query goes on untrimmed, for the open space, not from polling.
        ASSERT_EQ(m_search->refreshes.size(), 1);
        EXPECT_EQ(m_search->refreshes[0].query, navigation.searchQuery());
        if (c.opens) {
            EXPECT_EQ(m_search->refreshes[0].query, c.query);
        }
        EXPECT_EQ(m_search->refreshes[0].spaceID, a);
        EXPECT_FALSE(m_search->refreshes[0].fromPolling);
    }
}

TEST_F(AppModelSearchTest, RefreshWithoutAnOpenSpaceAsksNothing)
{
    model().refreshSearchResults();
    EXPECT_TRUE(m_search->refreshes.isEmpty());
    EXPECT_TRUE(m_search->opens.isEmpty());
}

TEST_F(AppModelSearchTest, GoingToAHitOfAnotherSpaceOpensItAndRevealsTheFileWithTheSearch)
{
    const QString a = spaceWithCards(QStringLiteral("A"), 1);
    const QString b = spaceWithCards(QStringLiteral("B"), 2);
    model().openWorkspace(a);
    m_model->coordinator()->navigation().seedSearchQuery(QStringLiteral("f1"));
    m_search->hits = {{a, QStringLiteral("refA")}, {b, QStringLiteral("refB")}};

    // Nothing focused, or a focus no visible hit has: nothing happens, not even a new navigation.
    const qint64 generation = m_model->navigationGeneration();
    m_model->goToFocusedSearchResult();
    m_search->focused = QStringLiteral("gone");
    m_model->goToFocusedSearchResult();
    EXPECT_EQ(m_model->navigationGeneration(), generation);
    EXPECT_EQ(openId(), a);

    m_search->focused = QStringLiteral("refB");
    m_model->goToFocusedSearchResult();
    ASSERT_EQ(openId(), b);
    EXPECT_FALSE(m_model->pendingFileDestination());
    EXPECT_EQ(m_model->coordinator()->navigation().searchQuery(), u"f1");
    // No view is attached: the reveal waits for one.
    EXPECT_EQ(m_model->coordinator()->viewRequests().pendingFileReveal(), std::optional<QString>(u"refB"_qs));
}

TEST_F(AppModelSearchTest, GoingToAHitOfTheOpenSpaceRevealsItWithoutSwitching)
{
    const QString a = spaceWithCards(QStringLiteral("A"), 1);
    model().openWorkspace(a);
    const SessionCoordinator *open = m_model->coordinator().get();
    m_search->hits = {{a, QStringLiteral("refA")}};
    m_search->focused = QStringLiteral("refA");
    m_model->goToFocusedSearchResult();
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
        if (c.placing)
            m_model->coordinator()->editGate().beginIngestPlacement();
        EXPECT_EQ(m_model->pendingMoveReviewOutcome(other), c.expected);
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
    archived.status = SessionRecord::Status::Archived;
    EXPECT_EQ(m_model->reviewPendingMoves(archived), Outcome::Archived);
    EXPECT_EQ(openId(), a);

    EXPECT_EQ(m_model->reviewPendingMoves(summaryOf(b)), Outcome::Available);
    ASSERT_EQ(openId(), b);
    const Audit &audit = m_model->coordinator()->audit();
    EXPECT_TRUE(audit.preflightLoading() || audit.preflightDraft().has_value());
}

} // namespace
} // namespace zelvo
