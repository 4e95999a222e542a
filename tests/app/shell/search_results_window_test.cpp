// The search across spaces through the real application model, engine, coordinators and main window: three
// spaces, the open one's search lists the other two's hits, and Down then Return opens a hit's space with the search
// carried over and its card revealed.

#include "app/chrome/search_results_island.h"
#include "app/shell/app_model.h"
#include "app/shell/main_window.h"
#include "app/shell/search_session.h"
#include "app/window/canvas_area.h"
#include "kit/base/clock.h"
#include "kit/base/named_pools.h"
#include "kit/base/preferences.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/coordinator/navigation/navigation.h"
#include "kit/coordinator/selection/selection.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/view_requests/view_requests.h"
#include "kit/database/database_opening.h"
#include "kit/database/database_queue.h"
#include "kit/launcher/session_launcher.h"
#include "tests/app/shell/app_shell_test_support.h"
#include "tests/support/pool_drain.h"
#include "tests/app/window/window_widget_support.h"
#include "tests/support/temp_dir.h"

#include <QAbstractButton>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

const QDateTime kWindowSearchNow(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC);

class SearchResultsWindowTest : public ::testing::Test
{
protected:
    SearchResultsWindowTest() : m_db(DatabaseManager::makeInMemoryQueue()), m_prefs(m_dir.filePath(u"prefs.conf"_qs))
    {
        m_a = space(QStringLiteral("Alpha"), {QStringLiteral("notes.txt")});
        m_b = space(QStringLiteral("Beta"), {QStringLiteral("budget report.txt"), QStringLiteral("photo.jpg")});
        m_c = space(QStringLiteral("Gamma"), {QStringLiteral("Report final.txt")});
        AppModel::Services services;
        services.clock = m_clock;
        m_model = AppModel::create(m_db, m_prefs, services);
        m_window = std::make_unique<MainWindow>();
        m_window->setModel(m_model);
        m_window->resize(1200, 800);
        m_window->show();
        m_model->openWorkspace(m_a);
        test::settle();
    }
    ~SearchResultsWindowTest() override
    {
        m_window.reset();
        m_model.reset();
        for (int turn = 0; turn < 2; ++turn) {
            test::drainPoolsServingEvents();
            test::settle();
        }
    }

    QString space(const QString &name, const QStringList &files)
    {
        const QString folder = m_dir.makeDir(name);
        for (const QString &file : files)
            m_dir.writeFile(name + u'/' + file, "x");
        return SessionLauncher::createSessionWithFiles(m_db, folder, kWindowSearchNow);
    }
    QString openId() const { return m_model->coordinator() ? m_model->coordinator()->context().sessionId() : QString(); }

    /// What the control island does when its field's text changes (the search opened from its button first): the
    /// open space searches, and the session too.
    void type(const QString &query)
    {
        m_model->coordinator()->navigation().seedSearchQuery(query);
        m_model->refreshSearchResults();
        m_clock->advance(SearchSession::debounce);
        ASSERT_TRUE(test::settleUntil([this] { return !m_model->searchSession()->isSearching(); }));
    }
    SearchResultsIsland *island() const
    {
        return m_window->findChild<SearchResultsIsland *>(QString::fromLatin1(SearchResultsIsland::identifier));
    }
    QWidget *slot() const
    {
        return m_window->findChild<QWidget *>(CanvasArea::islandIdentifier(CanvasArea::Island::SearchResults));
    }

    test::TempDir m_dir;
    std::shared_ptr<DatabaseQueue> m_db;
    Preferences m_prefs;
    std::shared_ptr<ManualClock> m_clock = std::make_shared<ManualClock>(kWindowSearchNow);
    std::shared_ptr<AppModel> m_model;
    std::unique_ptr<MainWindow> m_window;
    QString m_a, m_b, m_c;
};

TEST_F(SearchResultsWindowTest, TheOpenSpacesSearchListsTheOtherSpacesHits)
{
    ASSERT_EQ(openId(), m_a);
    m_model->openSearch(false);
    type(QStringLiteral("report"));
    const SearchSession &session = *m_model->searchSession();
    ASSERT_TRUE(session.isExpanded());
    EXPECT_EQ(session.results().count(), 2);
    ASSERT_TRUE(slot() && island());
    EXPECT_FALSE(slot()->isHidden());
    // Folded: the count as a toggle; unfolded the rows of both other spaces.
    EXPECT_TRUE(island()->toggle()->isVisible());
    island()->toggle()->click();
    test::settle();
    QStringList names;
    for (const QAbstractButton *row : island()->findChildren<QAbstractButton *>()) {
        if (row->objectName().startsWith(u"search.hit."))
            names.append(row->accessibleName());
    }
    names.sort();
    EXPECT_EQ(names, (QStringList{u"Report final.txt"_qs, u"budget report.txt"_qs}));

    // A blank search hides the island.
    type(QStringLiteral("  "));
    EXPECT_TRUE(slot()->isHidden());
}

TEST_F(SearchResultsWindowTest, DownThenReturnOpensTheHitsSpaceWithTheSearchAndTheCardRevealed)
{
    m_model->openSearch(false);
    type(QStringLiteral("budget"));
    SearchSession &session = *m_model->searchSession();
    ASSERT_EQ(session.results().count(), 1);
    // The field's down arrow hands the keyboard to the list.
    ASSERT_TRUE(session.focusFirstOtherResult());
    test::settle();
    ASSERT_TRUE(island());
    EXPECT_TRUE(island()->listFocused());
    const QString hitId = *session.focusedResultID();
    QTest::keyClick(island()->list(), Qt::Key_Return);
    ASSERT_TRUE(test::settleUntil([this] { return openId() == m_b; }));
    m_clock->advance(SearchSession::debounce);
    // The shown results poll every second on their own, so a later task may already run: wait for this search's
    // answer, not for no task at all.
    ASSERT_TRUE(test::settleUntil([this] {
        return m_model->searchSession()->requestedSpaceID() == m_b && !m_model->searchSession()->isSearching();
    }));
    const std::shared_ptr<SessionCoordinator> &open = m_model->coordinator();
    EXPECT_EQ(open->navigation().searchQuery(), u"budget");
    EXPECT_TRUE(session.isExpanded());
    EXPECT_TRUE(session.isOtherResultsExpanded());
    EXPECT_EQ(session.requestedSpaceID(), m_b);
    // The card of the file is revealed (selected) on the new space's canvas.
    ASSERT_TRUE(test::settleUntil([&open] { return !open->viewRequests().pendingFileReveal(); }));
    QStringList fileRefs;
    for (const CardRecord &card : open->publisher().snapshot().cards) {
        if (open->selection().selectedCardIds().contains(card.id))
            fileRefs.append(card.fileRefId);
    }
    EXPECT_EQ(fileRefs, QStringList{hitId});
}

} // namespace
} // namespace zelvo
