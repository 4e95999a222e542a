// The inspector's overview and review on a real coordinator over a temporary database and folders: counts, rows,
// locating a group, the start and review entries and their refusals; new files by folder, added and ignored one by
// one, placement suggestions accepted and ignored, the review kept while anything waits and left after the last.

#include "app/details/details_panel.h"
#include "app/organize/directory_group_view.h"
#include "app/organize/organize_panel_views.h"
#include "app/organize/organize_row_list.h"
#include "app/organize/overview_view.h"
#include "app/organize/review_row.h"
#include "app/organize/review_rules.h"
#include "app/organize/review_view.h"
#include "kit/base/named_pools.h"
#include "kit/coordinator/core/canvas_row_cache.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/session_coordinator_relocation.h"
#include "kit/coordinator/selection/selection.h"
#include "tests/kit/coordinator/attachment_fake_view.h"
#include "tests/kit/coordinator/coordinator_fixture.h"
#include "tests/kit/coordinator/watch_and_ingest_testing.h"
#include "tests/support/qstring_printer.h"
#include "tests/support/temp_dir.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QDeadlineTimer>
#include <QTest>
#include <QThread>
#include <QVBoxLayout>

#include <limits>

namespace zelvo::test {
namespace {

// Drives the organize inspector through real widgets and reads the outcome back from the
// coordinator. A typical test writes groups and cards to the database, opens the space, plants
// pending files or suggestions, shows the panel, then finds widgets by object name, clicks them
// and checks both the page and the coordinator's state. Event turns are run by hand, so tests can
// look at a page between one turn and the next. Where the timing of building or a callback
// matters, a view, folder, row or list is made directly, without the panel.
class OrganizeInspectorViewsTest : public CoordinatorFixture
{
protected:
    // The panel goes before the coordinator it was built on, and both go before the base fixture's
    // own teardown. Settling in between delivers the events and deferred deletions that their
    // destruction may have posted. The fake view is a later member and outlives the coordinator it
    // was attached to by raw pointer.
    void TearDown() override
    {
        panel.reset();
        coordinator.reset();
        settle();
        CoordinatorFixture::TearDown();
    }

    /// The panel's last vertical scroll bar that has room to scroll; none when nothing scrolls.
    QScrollBar *scrollingBar() const
    {
        QScrollBar *bar = nullptr;
        for (QScrollBar *candidate : panel->findChildren<QScrollBar *>()) {
            // A maximum of 0 means the content fits, so such a bar can't be used to scroll. With
            // several candidates the last one found wins.
            if (candidate->orientation() == Qt::Vertical && candidate->maximum() > 0)
                bar = candidate;
        }
        return bar;
    }

    // Tests write their groups, cards and session fields before this call, so that the space opens
    // with them in place.
    void openSpace()
    {
        coordinator = open();
        settle();
    }

    void showPanel()
    {
        InspectorServices services;
        // The view factories have to be in the services before the panel is made from them. The
        // fixed size of 292 by 900 matters to the tests that count built rows, since it decides
        // how many are in view.
        installOrganizeInspectorViews(services);
        panel = std::make_unique<InspectorPanel>(coordinator, services);
        panel->resize(292, 900);
        panel->show();
        settle();
    }

    // Deferred deletions are sent by hand because processEvents, called outside a running event
    // loop, leaves them queued. Several rounds are needed since handling one event can post
    // another. This doesn't wait for worker threads: tests that depend on those drain the pools or
    // poll until a deadline.
    static void settle()
    {
        for (int i = 0; i < 8; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    template<typename T = QAbstractButton>
    static QList<T *> shown(const QWidget *root, const QString &name)
    {
        QList<T *> found;
        for (T *widget : root->findChildren<T *>(name)) {
            // Visibility is judged relative to the root, so widgets count even when the root
            // itself isn't on screen. Hidden leftovers are dropped, and the rest keep the order of
            // findChildren, which the tests rely on when they index the result.
            if (widget->isVisibleTo(root))
                found.append(widget);
        }
        return found;
    }
    template<typename T = QAbstractButton>
    static T *one(const QWidget *root, const QString &name)
    {
        const QList<T *> found = shown<T>(root, name);
        // The check isn't fatal because a function that returns a value can't use ASSERT. A caller
        // gets null when nothing matches, and the first match, with the test already failed, when
        // there are several.
        EXPECT_EQ(found.size(), 1) << name.toStdString();
        return found.isEmpty() ? nullptr : found.first();
    }
    // A disabled button would swallow the click without a trace, so that is checked first. The
    // assertions leave this helper and not the calling test. The click can rebuild the page, which
    // is why tests look up rows and buttons again afterwards.
    static void click(QAbstractButton *button)
    {
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled()) << button->objectName().toStdString();
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(4, 4));
        settle();
    }
    static QString labelText(const QWidget *root, const QString &name)
    {
        const auto *label = one<QLabel>(root, name);
        // An ElidedLabel is asked for its full text, so the comparison doesn't depend on how much
        // fits at the current width. If the label isn't found, the result is empty and one() has
        // already recorded the failure.
        if (const auto *elided = qobject_cast<const ElidedLabel *>(label))
            return elided->fullText();
        return label ? label->text() : QString();
    }

    /// The panel's review of `folders` folders of `files` new files each, shown and settled.
    ReviewView *showReviewOf(int folders, int files)
    {
        openSpace();
        QSet<QString> pending;
        for (int folder = 0; folder < folders; ++folder) {
            // The folder number is padded to three digits so that text order matches number order:
            // folder 7, file 3 gives /w/f007/file3.txt. The files aren't created on disk, as the
            // review is fed the paths alone.
            for (int file = 0; file < files; ++file)
                pending.insert(QStringLiteral("/w/f%1/file%2.txt").arg(folder, 3, 10, QLatin1Char('0')).arg(file));
        }
        // The pending paths are planted before the panel is shown, so the review finds them when
        // it is first built.
        WatchAndIngestTesting::setPendingNewFilePaths(coordinator->watching(), pending);
        showPanel();
        panel->setScene(InspectorScene::Review);
        settle();
        return review();
    }

    // Both accessors cast whatever page is showing, so either returns null while the other page,
    // or neither, is up. Tests use that to tell which scene the panel is really in.
    OverviewView *overview() const { return qobject_cast<OverviewView *>(panelContent()); }
    ReviewView *review() const { return qobject_cast<ReviewView *>(panelContent()); }
    QWidget *panelContent() const
    {
        const QList<QWidget *> found = panel->findChildren<QWidget *>();
        for (QWidget *widget : found) {
            // Visibility is required as well as type, so a page that has been hidden but not yet
            // deleted isn't mistaken for the current one.
            if ((qobject_cast<OverviewView *>(widget) || qobject_cast<ReviewView *>(widget)) && widget->isVisibleTo(panel.get()))
                return widget;
        }
        return nullptr;
    }

    // The card's id doubles as the suggestion's id, so a card can have one suggestion at most
    // under this scheme. The display name is what follows the last slash, for example loose.txt; a
    // path without a slash is taken whole, because mid(0) returns everything.
    AggregationSuggestion suggestion(const QString &card, const QString &path, const QString &group,
                                     const QString &groupName)
    {
        AggregationSuggestion s;
        s.id = card;
        s.cardId = card;
        s.filePath = path;
        s.displayName = path.mid(path.lastIndexOf('/') + 1);
        s.placement = AggregationSuggestion::ExistingGroup{group};
        s.targetGroupName = groupName;
        return s;
    }

    std::shared_ptr<SessionCoordinator> coordinator;
    std::unique_ptr<InspectorPanel> panel;
    // Attached by raw pointer, so it has to stay alive as long as the coordinator may call it.
    std::unique_ptr<FakeCanvasView> view;
};

TEST_F(OrganizeInspectorViewsTest, AnEmptySpaceShowsZeroCountsAndOnlyTheStart)
{
    openSpace();
    showPanel();
    OverviewView *page = overview();
    ASSERT_NE(page, nullptr) << "nothing selected: the overview";
    // The visible text is rich text with markup around the number, so the plain wording is
    // compared through the accessible name instead.
    const QString summary = one<QLabel>(page, "inspector.overview.summary")->text();
    EXPECT_TRUE(summary.startsWith("<span")) << summary.toStdString() << ": the first 0 is emphasised";
    EXPECT_EQ(one<QLabel>(page, "inspector.overview.summary")->accessibleName(), "0 个文件 · 0 个组");
    EXPECT_TRUE(shown<QLabel>(page, "inspector.overview.ungrouped").isEmpty());
    EXPECT_TRUE(page->rows().isEmpty());
    EXPECT_FALSE(page->reviewButton()->isVisibleTo(page));
    EXPECT_TRUE(page->startButton()->isVisibleTo(page));
    EXPECT_EQ(page->startButton()->text(), "开始整理");
    EXPECT_EQ(labelText(page, "inspector.overview.note"), "整理时这里变成审阅栏");
}

TEST_F(OrganizeInspectorViewsTest, TheOverviewListsTopLevelGroupsAndFindsOne)
{
    const QString work = group("Work");
    // A nested group counts in the summary's 3 groups but gets no row of its own: its card is
    // added to Work's, which makes 1 + 1 = 2, and two rows remain.
    const QString child = group("Drafts", work);
    const QString photos = group("Photos");
    // Work has a suggested folder and the action keep at once, and the row is expected to say that
    // it doesn't move: keep wins over the folder. Photos has no such action and shows the last
    // part of its path, Reports.
    execute("UPDATE groups SET suggested_dest = ?, action = 'keep' WHERE id = ?", {QString("/d/Work"), work});
    execute("UPDATE groups SET suggested_dest = ?, x = 500, y = 300, w = 200, h = 100 WHERE id = ?",
            {QString("/home/u/Reports"), photos});
    addCard(addRef("/w/a.txt"), work);
    addCard(addRef("/w/b.txt"), child);
    addCard(addRef("/w/c.txt"), photos);
    addCard(addRef("/w/d.txt"));
    addCard(addRef("/w/e.txt"));
    openSpace();
    // The view is attached before the panel is used because locating a group shows up as a
    // viewport call on it. The recorded calls are cleared just before the click, so those made
    // while attaching don't count.
    view = std::make_unique<FakeCanvasView>();
    coordinator->attach(view.get());
    settle();
    showPanel();
    OverviewView *page = overview();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(one<QLabel>(page, "inspector.overview.summary")->text().contains("个文件 · 3 个组"));
    EXPECT_EQ(one<QLabel>(page, "inspector.overview.ungrouped")->text(), "未分组 2 · 保持不动");
    ASSERT_EQ(page->rows().size(), 2);
    EXPECT_EQ(page->rows().at(0).id, work) << "containers first";
    EXPECT_EQ(page->rows().at(0).count, 2) << "its own card and its child's";

    const QList<QAbstractButton *> locates = shown(page, "inspector.overview.group");
    ASSERT_EQ(locates.size(), 2);
    EXPECT_EQ(locates.at(0)->toolTip(), "在画布上找到此组");
    EXPECT_EQ(locates.at(0)->accessibleName(), "定位组Work，2 个文件");
    const QList<ElidedLabel *> dests = shown<ElidedLabel>(page, "inspector.overview.group.dest");
    ASSERT_EQ(dests.size(), 2);
    EXPECT_EQ(dests.at(0)->fullText(), "不移动");
    EXPECT_EQ(dests.at(1)->fullText(), "→ Reports");

    // Clicking a name centres its group.
    view->calls.clear();
    click(locates.at(1));
    // Either call is accepted, so the test doesn't fix how the viewport gets there.
    EXPECT_TRUE(view->calls.contains("setViewport") || view->calls.contains("transitionViewport"))
        << view->calls.join(',').toStdString();

    // Straight from one row onto the next: the next keeps its highlight when the first one's exit comes late.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(locates.at(0), &enter);
    EXPECT_EQ(page->hoveredGroupId(), work);
    QApplication::sendEvent(locates.at(1), &enter);
    // The leave event for the first row arrives after the second was entered. It may clear the
    // highlight only if that still belongs to the row being left; clearing it regardless would
    // lose the second row's.
    QApplication::sendEvent(locates.at(0), &leave);
    EXPECT_EQ(page->hoveredGroupId(), photos);
    QApplication::sendEvent(locates.at(1), &leave);
    EXPECT_FALSE(page->hoveredGroupId());

    // The review entry opens the audit.
    ASSERT_TRUE(page->reviewButton()->isVisibleTo(page));
    EXPECT_EQ(page->reviewButton()->toolTip(), "给各组选文件夹并移动文件（先预览再执行）");
}

TEST_F(OrganizeInspectorViewsTest, AnArchivedSpaceRefusesStartAndReviewAndSaysWhy)
{
    addCard(addRef("/w/a.txt"), group("Docs"));
    openSpace();
    showPanel();
    coordinator->editGate().markArchived();
    settle();
    OverviewView *page = overview();
    ASSERT_NE(page, nullptr);
    // The space is archived after the page was built, so the page is refreshed by hand to pick up
    // the new state.
    page->refresh();
    // If the gate gave no reason, the question mark would make the tooltip comparisons fail, where
    // reading an empty optional would be undefined.
    const QString reason = coordinator->editGate().orderChangeUnavailableReason().value_or("?");
    EXPECT_FALSE(page->startButton()->isEnabled());
    EXPECT_EQ(page->startButton()->toolTip(), reason);
    EXPECT_FALSE(page->reviewButton()->isEnabled());
    EXPECT_EQ(page->reviewButton()->toolTip(), reason);
}

TEST_F(OrganizeInspectorViewsTest, TheReviewKeepsGoingUntilItsLastItemAndThenReturnsToTheOverview)
{
    TempDir work;
    const QString docs = group("Docs");
    addCard(addRef("/w/in.txt"), docs);
    const QString loose = addCard(addRef(work.filePath("loose.txt")));
    openSpace();
    const QString inbox = work.filePath("Inbox");
    // The paths form two folders, Inbox with two files and Inbox/sub with one. They are given out
    // of order and held in a set, so the sorted order checked below has to come from the view.
    WatchAndIngestTesting::setPendingNewFilePaths(coordinator->watching(),
                                                  {inbox + "/b.txt", inbox + "/A.txt", inbox + "/sub/c.txt"});
    relocationSuggestions(*coordinator).ingestSuggestions({suggestion(loose, work.filePath("loose.txt"), docs, "Docs")});
    showPanel();
    panel->setScene(InspectorScene::Review);
    settle();
    ReviewView *page = review();
    ASSERT_NE(page, nullptr) << "the review scene";
    EXPECT_EQ(labelText(page, "inspector.review.newFiles.title"), "新文件 · 待加入 (3)");
    EXPECT_EQ(labelText(page, "inspector.review.placement.title"), "待放进组 (1)");
    const QList<DirectoryGroupView *> folders = shown<DirectoryGroupView>(page, "inspector.review.directory");
    ASSERT_EQ(folders.size(), 2);
    EXPECT_EQ(folders.at(0)->dir(), inbox);
    EXPECT_EQ(folders.at(0)->files(), (QStringList{inbox + "/A.txt", inbox + "/b.txt"}));
    EXPECT_EQ(folders.at(0)->mergeAllButton()->toolTip(), "全部加入，按文件夹成组");
    EXPECT_EQ(labelText(folders.at(0), "inspector.review.directory.count"), "2");
    const QList<ReviewRow *> suggestionRows = [&] {
        QList<ReviewRow *> rows;
        for (ReviewRow *row : shown<ReviewRow>(page, "inspector.review.row")) {
            // Rows inside a folder and suggestion rows share one object name. A folder's row has
            // the DirectoryGroupView as its grandparent, which is what tells the two kinds apart.
            if (!qobject_cast<DirectoryGroupView *>(row->parentWidget()->parentWidget()))
                rows.append(row);
        }
        return rows;
    }();
    ASSERT_EQ(suggestionRows.size(), 1);
    EXPECT_EQ(labelText(suggestionRows.first(), "inspector.review.row.subtitle"), "→ 放入「Docs」");

    // Ignoring every new file one by one: the new-files section goes, the review stays for the suggestion.
    for (int remaining = 3; remaining > 0; --remaining) {
        SCOPED_TRACE(remaining);
        // The buttons are looked up on every pass, because ignoring a file changes the rows. The
        // count of 3, 2, 1 shows that a click removes exactly one file.
        QList<QAbstractButton *> ignores = shown(page, "inspector.review.file.ignore");
        ASSERT_EQ(ignores.size(), remaining);
        EXPECT_EQ(ignores.first()->toolTip(), "以后不再提示这个文件");
        click(ignores.first());
        settle();
    }
    EXPECT_TRUE(coordinator->watching().pendingNewFilePaths().isEmpty());
    EXPECT_EQ(panel->scene(), InspectorScene::Review);
    // The same page object must still be there: the review updates in place and isn't replaced
    // while something waits.
    ASSERT_EQ(review(), page);
    EXPECT_TRUE(shown<QWidget>(page, "inspector.review.newFiles").isEmpty());

    // Ignoring the last suggestion ends the review: the overview is back.
    QAbstractButton *ignore = one(page, "inspector.review.suggestion.ignore");
    EXPECT_EQ(ignore->toolTip(), "忽略这条建议");
    click(ignore);
    settle();
    // Nothing asks the panel to change scene here. The ignore click empties both sections, and the
    // view reports that it is done.
    EXPECT_EQ(panel->scene(), InspectorScene::Organize);
    EXPECT_NE(overview(), nullptr);
}

TEST_F(OrganizeInspectorViewsTest, AnArchivedSpaceStillIgnoresSuggestionsButNeitherAddsNorAccepts)
{
    TempDir work;
    const QString docs = group("Docs");
    addCard(addRef("/w/in.txt"), docs);
    const QString loose = addCard(addRef(work.filePath("loose.txt")));
    openSpace();
    WatchAndIngestTesting::setPendingNewFilePaths(coordinator->watching(), {work.filePath("Inbox/n.txt")});
    relocationSuggestions(*coordinator).ingestSuggestions({suggestion(loose, work.filePath("loose.txt"), docs, "Docs")});
    // Archived before the panel is built, so the page starts out read-only and needs no refresh.
    coordinator->editGate().markArchived();
    showPanel();
    panel->setScene(InspectorScene::Review);
    settle();
    ReviewView *page = review();
    ASSERT_NE(page, nullptr);
    const QString reason = "已归档空间是只读的，不能改动";
    DirectoryGroupView *folder = one<DirectoryGroupView>(page, "inspector.review.directory");
    ASSERT_NE(folder, nullptr);
    EXPECT_FALSE(folder->isEnabled());
    EXPECT_FALSE(one(page, "inspector.review.file.add")->isEnabled());
    EXPECT_EQ(one(page, "inspector.review.file.add")->toolTip(), reason);
    EXPECT_EQ(folder->mergeAllButton()->toolTip(), reason);
    QAbstractButton *accept = one(page, "inspector.review.suggestion.accept");
    EXPECT_FALSE(accept->isEnabled());
    EXPECT_EQ(accept->toolTip(), reason);
    QAbstractButton *ignore = one(page, "inspector.review.suggestion.ignore");
    // Ignoring a suggestion stays possible in an archived space, unlike adding or accepting. The
    // pending file can't be added or ignored here, so it keeps the review open after the last
    // suggestion is gone.
    EXPECT_TRUE(ignore->isEnabled());
    click(ignore);
    EXPECT_TRUE(relocationSuggestions(*coordinator).pendingSuggestions().isEmpty());
    EXPECT_EQ(panel->scene(), InspectorScene::Review) << "a new file still waits";
}

TEST_F(OrganizeInspectorViewsTest, AddingFilesPutsThemOnTheCanvasAndASourceFoldersFilesStayLoose)
{
    TempDir work;
    const QString source = work.filePath("src");
    // These files are really written to disk, unlike the invented paths of other tests, because
    // this test goes through with adding one of them.
    const QString inFolder = work.writeFile("src/Inbox/one.txt", "1");
    const QString atRoot = work.writeFile("src/two.txt", "2");
    // The source folders are stored as a JSON array of paths, and they are set before the space is
    // opened. That makes src itself a source folder, while src/Inbox is an ordinary folder inside
    // it.
    execute("UPDATE sessions SET source_paths = ? WHERE id = ?",
            {QStringLiteral("[\"%1\"]").arg(source), sessionId});
    openSpace();
    WatchAndIngestTesting::setPendingNewFilePaths(coordinator->watching(), {inFolder, atRoot});
    showPanel();
    panel->setScene(InspectorScene::Review);
    settle();
    ReviewView *page = review();
    ASSERT_NE(page, nullptr);
    const QList<DirectoryGroupView *> folders = shown<DirectoryGroupView>(page, "inspector.review.directory");
    ASSERT_EQ(folders.size(), 2);
    // The folders come in path order, so the source folder is first. Its empty help text marks the
    // difference: adding from it makes no group, while adding all of Inbox does.
    EXPECT_EQ(folders.at(0)->dir(), source);
    EXPECT_EQ(folders.at(0)->mergeAllHelp(), "") << "a source folder's files are added as loose cards";
    EXPECT_EQ(folders.at(0)->mergeAllButton()->toolTip(), "");
    EXPECT_EQ(folders.at(1)->mergeAllHelp(), "全部加入，按文件夹成组");

    // "加入" on the file in the source folder: a card, no group, and the review goes on for the other.
    click(one(folders.at(0), "inspector.review.file.add"));
    // Adding finishes outside this call, so a fixed number of event turns isn't enough. The loop
    // polls until the path has left the pending set, and the 30 seconds keep a failure from
    // hanging the run; the checks after it then report the state.
    QDeadlineTimer deadline(30000);
    while (coordinator->watching().pendingNewFilePaths().contains(atRoot) && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::yieldCurrentThread();
    }
    settle();
    EXPECT_EQ(coordinator->watching().pendingNewFilePaths(), QSet<QString>{inFolder});
    EXPECT_EQ(panel->scene(), InspectorScene::Review);
    ASSERT_EQ(review(), page);
    EXPECT_EQ(shown<DirectoryGroupView>(page, "inspector.review.directory").size(), 1);
}

TEST_F(OrganizeInspectorViewsTest, WhileAnIngestRunsTheNewFilesAreDimmedAndWait)
{
    openSpace();
    WatchAndIngestTesting::setPendingNewFilePaths(coordinator->watching(), {"/w/Inbox/a.txt", "/w/Inbox/b.txt"});
    WatchAndIngestTesting::setIngestProgress(coordinator->watching(),
                                             IngestProgress{1, 4, IngestProgress::Phase::Reading, QString("/w/x.txt")});
    // The view is made directly so that its done callback can be watched: neither the running
    // ingest nor its end may close the review.
    bool done = false;
    ReviewView page(coordinator, [&done] { done = true; });
    page.resize(292, 600);
    page.show();
    settle();
    // Two items: the section header and the one folder that holds both files. Both are short
    // enough to be built within the 600 of height, so rowWidget is expected to return a widget for
    // each.
    ASSERT_EQ(page.items().size(), 2);
    for (int row = 0; row < page.items().size(); ++row) {
        SCOPED_TRACE(row);
        QWidget *item = page.rowList()->rowWidget(row);
        ASSERT_NE(item, nullptr);
        auto *dim = qobject_cast<QGraphicsOpacityEffect *>(item->graphicsEffect());
        ASSERT_NE(dim, nullptr);
        EXPECT_DOUBLE_EQ(dim->opacity(), 0.4);
    }
    DirectoryGroupView *folder = one<DirectoryGroupView>(&page, "inspector.review.directory");
    ASSERT_NE(folder, nullptr);
    EXPECT_FALSE(folder->isEnabled());

    // Once it ends the section is whole again.
    WatchAndIngestTesting::setIngestProgress(coordinator->watching(), std::nullopt);
    page.refresh();
    settle();
    // The effect has to be gone, not merely set to full opacity, since a widget with a graphics
    // effect is drawn through an extra offscreen step.
    EXPECT_EQ(page.rowList()->rowWidget(0)->graphicsEffect(), nullptr);
    EXPECT_TRUE(one<DirectoryGroupView>(&page, "inspector.review.directory")->isEnabled());
    EXPECT_FALSE(done);
}

TEST_F(OrganizeInspectorViewsTest, ThousandsOfNewFilesBuildOnlyTheFoldersInView)
{
    ReviewView *page = showReviewOf(200, 10);
    ASSERT_NE(page, nullptr);
    // The grouping covers the full 200 folders, while widgets exist just for those near the view.
    // The bound of 40 leaves room for rows built slightly ahead.
    EXPECT_EQ(page->directoryGroups().size(), 200);
    EXPECT_GT(page->rowList()->realizedRowCount(), 0);
    EXPECT_LT(page->rowList()->realizedRowCount(), 40) << "only what is near the view";
}

TEST_F(OrganizeInspectorViewsTest, AFirstReviewOfThousandsShowsItsFoldersOnceAWorkerGroupedThem)
{
    openSpace();
    QSet<QString> pending;
    // The remainder spreads 5000 files over 250 folders of 20: file 251 goes to
    // /w/f001/file251.txt.
    for (int file = 0; file < 5000; ++file)
        pending.insert(QStringLiteral("/w/f%1/file%2.txt").arg(file % 250, 3, 10, QLatin1Char('0')).arg(file));
    WatchAndIngestTesting::setPendingNewFilePaths(coordinator->watching(), pending);
    bool done = false;
    ReviewView page(coordinator, [&done] { done = true; });
    page.resize(292, 900);
    // No events are processed between showing the page and the checks that follow, so the page is
    // seen before the grouping can reach it.
    page.show();
    // At first the section's header alone, with the count.
    EXPECT_TRUE(page.directoryGroups().isEmpty());
    EXPECT_EQ(page.items(), (QList<ReviewView::Item>{{ReviewView::Item::Kind::NewFilesHeader, 0}}));
    EXPECT_EQ(labelText(&page, "inspector.review.newFiles.title"),
              InspectorLocalization::text(InspectorLocalization::Key::NewFilesSectionTitle, {qint64(5000)}));

    // Draining waits for the worker to finish, and settling then lets its result reach the page.
    // Without the drain, settling could be over before the worker is.
    NamedPools::drain();
    settle();
    EXPECT_EQ(page.directoryGroups(), ReviewRules::newFileGroups(pending));
    // The header is item 0 and the folders follow, so 250 folders make 251 items and item 250 is
    // folder 249.
    ASSERT_EQ(page.items().size(), 251);
    EXPECT_EQ(page.items().at(250), (ReviewView::Item{ReviewView::Item::Kind::Directory, 249}));
    EXPECT_GT(page.rowList()->realizedRowCount(), 1) << "the folders in view are built";
    EXPECT_FALSE(done);

    // Another review of the same files has its folders at once; one of a changed set groups it again.
    ReviewView again(coordinator, [] {});
    // No drain or settle comes before this check: the folders have to be there when the
    // constructor returns.
    EXPECT_EQ(again.directoryGroups().size(), 250);
    // Folder f000 keeps 19 of its 20 files, so the number of folders stays the same and only
    // comparing the full grouping reveals whether the change was taken in.
    pending.remove(QStringLiteral("/w/f000/file0.txt"));
    WatchAndIngestTesting::setPendingNewFilePaths(coordinator->watching(), pending);
    page.refresh();
    EXPECT_EQ(page.directoryGroups(), ReviewRules::newFileGroups(pending)) << "a shown review regroups at once";
}

TEST_F(OrganizeInspectorViewsTest, AReviewShownEmptyDrawsNothingAndStays)
{
    openSpace();
    bool done = false;
    ReviewView page(coordinator, [&done] { done = true; });
    page.show();
    settle();
    EXPECT_TRUE(page.items().isEmpty());
    EXPECT_FALSE(page.rowList()->isVisibleTo(&page));
    EXPECT_FALSE(done) << "only an action of the view ends it";
    // An empty page must not end itself on being shown or refreshed, so the end is asked for
    // explicitly. This call finds both sections empty and runs the callback.
    page.doneIfBothEmpty();
    EXPECT_TRUE(done);
}

TEST_F(OrganizeInspectorViewsTest, AFolderHeaderRaisesItsIgnoreButtonOnHover)
{
    openSpace();
    DirectoryGroupView folder(coordinator, "/w/Inbox", {"/w/Inbox/a.txt"}, [] {}, [] {});
    folder.resize(260, 80);
    folder.show();
    settle();
    EXPECT_EQ(folder.headerFade().opacity(), 0.5);
    EXPECT_EQ(folder.ignoreDirectoryButton()->accessibleName(), "忽略这个文件夹");
    EXPECT_EQ(folder.ignoreDirectoryButton()->toolTip(), "此目录（含新增）不再报告新文件；可在空间设置中恢复");
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    // The event goes to the header, not to the folder, because the header is what raises these
    // actions. The fade is animated, so the test waits up to two seconds for it to reach 1.
    QApplication::sendEvent(folder.header(), &enter);
    QTRY_COMPARE_WITH_TIMEOUT(folder.headerFade().opacity(), 1.0, 2000);
    EXPECT_EQ(one<QLabel>(&folder, "inspector.review.directory.name")->text(), "Inbox");
    // The path is shown in two labels, the parent with its slash and the folder's own name, so the
    // accessible name puts them back together and adds the file count.
    EXPECT_EQ(labelText(&folder, "inspector.review.directory.prefix"), "/w/");
    EXPECT_EQ(one<QWidget>(&folder, "inspector.review.directory.label")->accessibleName(), "/w/Inbox (1)");
}

TEST_F(OrganizeInspectorViewsTest, RowActionsRiseFromHalfOnHoverOrFocus)
{
    // The row gets its actions from a factory that receives the parent for the buttons. With no
    // subtitle given, the row must not create that label at all, as checked at the end.
    ReviewRow row("/p/a.txt", "a.txt", std::nullopt, false, [](QWidget *parent) {
        QAbstractButton *add = makeReviewTextButton("加入", parent);
        add->setObjectName("add");
        return QList<QAbstractButton *>{add};
    });
    row.resize(260, 30);
    row.show();
    settle();
    EXPECT_EQ(row.fade().opacity(), 0.5);
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(&row, &enter);
    EXPECT_TRUE(row.fade().isHovered());
    QTRY_COMPARE_WITH_TIMEOUT(row.fade().opacity(), 1.0, 2000);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&row, &leave);
    QTRY_COMPARE_WITH_TIMEOUT(row.fade().opacity(), 0.5, 2000);
    // Keyboard focus on an action raises them without hovering.
    row.activateWindow();
    row.actions().first()->setFocus(Qt::TabFocusReason);
    // The window may not become active on a headless platform, and then setFocus sends no focus
    // event. Sending one by hand makes the fade react either way, and the check accepts either
    // sign of focus.
    QFocusEvent focusIn(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(row.actions().first(), &focusIn);
    EXPECT_TRUE(row.fade().isFocused() || row.actions().first()->hasFocus());
    QTRY_COMPARE_WITH_TIMEOUT(row.fade().opacity(), 1.0, 2000);
    EXPECT_TRUE(shown<QLabel>(&row, "inspector.review.row.subtitle").isEmpty()) << "one line without a subtitle";
}

/// The summed alpha of a widget painted alone on a transparent image.
qint64 reviewPaintedInk(QWidget *widget)
{
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Only the children flag is passed, so the window background is left out. With it, an opaque
    // background would add the same alpha at rest and when raised and hide the difference.
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    qint64 ink = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            ink += qAlpha(image.pixel(x, y));
    }
    return ink;
}

TEST_F(OrganizeInspectorViewsTest, RowActionsPaintTheirOwnOpacityWithoutALayerPerRow)
{
    openSpace();
    WatchAndIngestTesting::setPendingNewFilePaths(coordinator->watching(), {"/w/Inbox/a.txt", "/w/Inbox/b.txt"});
    ReviewView page(coordinator, [] {});
    page.resize(292, 600);
    page.show();
    settle();
    DirectoryGroupView *folder = one<DirectoryGroupView>(&page, "inspector.review.directory");
    ASSERT_NE(folder, nullptr);
    // The resting opacity must come from the buttons' own painting. A graphics effect on a row
    // would give the same look but cost an offscreen layer for each row.
    for (QWidget *widget : page.findChildren<QWidget *>())
        EXPECT_EQ(widget->graphicsEffect(), nullptr) << widget->objectName().toStdString();
    ASSERT_EQ(folder->rows().size(), 2);
    ReviewRow *row = folder->rows().first();
    for (QAbstractButton *action : row->actions())
        EXPECT_DOUBLE_EQ(action->property(ReviewActionFade::paintedOpacityProperty).toReal(), 0.5);
    EXPECT_DOUBLE_EQ(folder->ignoreDirectoryButton()->property(ReviewActionFade::paintedOpacityProperty).toReal(), 0.5);
    EXPECT_FALSE(folder->mergeAllButton()->property(ReviewActionFade::paintedOpacityProperty).isValid())
        << "add-all stays whole";

    // At rest an action paints about half the ink it paints once raised.
    struct Case
    {
        const char *name;
        QAbstractButton *button;
    };
    for (const Case &action : {Case{"add", row->actions().at(0)}, Case{"ignore", row->actions().at(1)}}) {
        SCOPED_TRACE(action.name);
        const qint64 resting = reviewPaintedInk(action.button);
        // The property is set directly instead of hovering, so no animation runs and the two
        // pictures differ in opacity alone. The tolerance of 0.05 covers rounding of the alpha
        // values.
        action.button->setProperty(ReviewActionFade::paintedOpacityProperty, 1.0);
        const qint64 whole = reviewPaintedInk(action.button);
        ASSERT_GT(whole, 0);
        EXPECT_NEAR(double(resting) / double(whole), 0.5, 0.05);
    }
}

TEST_F(OrganizeInspectorViewsTest, TheOverviewBuildsTheGroupsInViewAtOnceAndThoseAheadAFewATurn)
{
    // One card in each of 160 groups gives far more rows than a panel of 900 can show.
    for (int i = 0; i < 160; ++i)
        addCard(addRef(QString("/w/%1.txt").arg(i)), group(QString("G%1").arg(i)));
    openSpace();
    view = std::make_unique<FakeCanvasView>();
    coordinator->attach(view.get());
    settle();
    showPanel();
    OverviewView *page = overview();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->rows().size(), 160);
    OrganizeRowList *list = page->rowList();
    ASSERT_GT(list->realizedRowCount(), 3);

    // A scroll of two screens: the rows it brings into view are built at once, those ahead of it a few a turn.
    QScrollBar *bar = scrollingBar();
    ASSERT_NE(bar, nullptr);
    // Moves by 1800, past the rows already built. The count is read straight after, with no event
    // turn between, so it holds what the scroll built at once.
    bar->setValue(bar->value() + 2 * panel->height());
    const int afterScroll = list->realizedRowCount();
    int turns = 0;
    // Starting from -1 lets the first pass run. The loop ends on the first turn that builds
    // nothing, and the limit of 100 stops it if building never came to rest.
    for (int before = -1; before != list->realizedRowCount() && turns < 100; ++turns) {
        before = list->realizedRowCount();
        QCoreApplication::processEvents();
        EXPECT_LE(list->realizedRowCount() - before, 6) << "turn " << turns;
    }
    settle();
    const int built = list->realizedRowCount();
    // Growth of more than 6 can't have happened in a single turn, given the limit checked above.
    EXPECT_GT(built, afterScroll + 6) << "the rows ahead took turns of their own";

    // Once done, the same rows are built as a list that builds every row ahead in one turn builds.
    list->setRowsAheadPerTurn(std::numeric_limits<int>::max());
    list->realizeVisibleRows();
    settle();
    EXPECT_EQ(list->realizedRowCount(), built);
}

TEST_F(OrganizeInspectorViewsTest, AFolderListBuildsOneFolderATurn)
{
    ReviewView *page = showReviewOf(40, 5);
    ASSERT_NE(page, nullptr);
    OrganizeRowList *list = page->rowList();
    const int settled = list->realizedRowCount();
    ASSERT_GT(settled, 3);

    // A scroll by a screen brings rows that are not built yet: one turn builds at most one of them.
    QScrollBar *bar = scrollingBar();
    ASSERT_NE(bar, nullptr);
    bar->setValue(bar->value() + 2 * panel->height());
    const int afterScroll = list->realizedRowCount();
    // Exactly one turn is run, so the difference is what that turn alone built. The folder list is
    // held to one row a turn, against 6 in the overview, as a folder row contains file rows of its
    // own.
    QCoreApplication::processEvents();
    EXPECT_LE(list->realizedRowCount() - afterScroll, 1);
    settle();
    settle();
    EXPECT_GT(list->realizedRowCount(), afterScroll + 1) << "the rest on the turns after";
}

TEST_F(OrganizeInspectorViewsTest, AFolderOfManyFilesBuildsAScreenfulAtOnceAndTheRestAFewATurnInOrder)
{
    openSpace();
    QStringList files;
    for (int file = 0; file < 500; ++file)
        files.append(QStringLiteral("/w/Camera/IMG_%1.jpg").arg(file, 4, 10, QLatin1Char('0')));
    // The folder is neither shown nor sized yet, so the number of rows to build at once can't come
    // from its own height; the checks below compare it with the screen's.
    DirectoryGroupView folder(coordinator, "/w/Camera", files, [] {}, [] {});
    // What the making built, in its one turn: a screenful of rows, in the place they keep.
    const qsizetype first = folder.rows().size();
    ASSERT_GT(first, 0);
    EXPECT_LT(first, 500);
    folder.resize(292, folder.sizeHint().height());
    folder.show();
    // Only layout requests are delivered. A full processEvents could already build the next rows,
    // and the count would no longer be that of the first batch.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    ASSERT_EQ(folder.rows().size(), first);
    const int height = folder.sizeHint().height();
    // The distance between the first two rows' slots, so it includes spacing. It needs at least
    // two rows built.
    const int pitch = folder.rows().at(1)->parentWidget()->y() - folder.rows().at(0)->parentWidget()->y();
    ASSERT_GT(pitch, 0);
    const int screenHeight = folder.screen()->availableGeometry().height();
    // Together the two bounds pin the count to the screen height divided by the pitch, rounded up.
    // With a pitch of 30 and a screen of 800 that is 27: 26 * 30 = 780 fits, and 27 * 30 = 810
    // fills it.
    EXPECT_LE((first - 1) * pitch, screenHeight) << "no more than a screenful";
    EXPECT_GE(first * pitch, std::min(screenHeight, 500 * pitch)) << "but a screen full";
    EXPECT_FALSE(folder.allRowsBuilt());

    // The rest a few a turn, the group as high as it was from the start.
    qsizetype built = first;
    for (int turn = 0; turn < 200 && !folder.allRowsBuilt(); ++turn) {
        QCoreApplication::processEvents();
        const qsizetype now = folder.rows().size();
        EXPECT_LE(now - built, DirectoryGroupView::rowsPerLaterTurn) << "turn " << turn;
        built = now;
        // The height has to be reserved for the full 500 files from the start; if it grew with
        // each batch, the scroll range would shift while the user scrolls.
        ASSERT_EQ(folder.sizeHint().height(), height) << "turn " << turn;
    }
    ASSERT_TRUE(folder.allRowsBuilt());
    const QList<ReviewRow *> rows = folder.rows();
    ASSERT_EQ(rows.size(), 500);
    QStringList paths;
    for (const ReviewRow *row : rows)
        paths.append(row->path());
    EXPECT_EQ(paths, files);
    EXPECT_TRUE(shown<QWidget>(&folder, "inspector.review.directory.unbuilt").isEmpty());
    folder.resize(292, height);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // QRect's bottom is top + height - 1, hence the added 1.
    EXPECT_EQ(rows.last()->parentWidget()->geometry().bottom() + 1, height) << "the last row ends the group";

    // Tab goes through the header's actions, then each row's, in the files' order.
    QList<QWidget *> expected{folder.mergeAllButton(), folder.ignoreDirectoryButton()};
    // By default Qt tabs through widgets in the order they were made, so rows added in later turns
    // are where the order could break. The first 40 rows are compared, action by action.
    for (const ReviewRow *row : rows.mid(0, 40)) {
        for (QAbstractButton *action : row->actions())
            expected.append(action);
    }
    QList<QWidget *> chain;
    // The focus chain is circular, so the walk is bounded by the expected length. It also holds
    // widgets that Tab skips, which the focus policy test filters out.
    for (QWidget *next = folder.mergeAllButton(); next && chain.size() < expected.size();
         next = next->nextInFocusChain()) {
        if (next->focusPolicy() & Qt::TabFocus && qobject_cast<QAbstractButton *>(next))
            chain.append(next);
    }
    EXPECT_EQ(chain, expected);
}

TEST_F(OrganizeInspectorViewsTest, AFolderOfManyFilesScrolledToItsEndHasEveryRowAndItsActionsTakeEveryFile)
{
    struct Case
    {
        const char *name;
        bool addAll;
    };
    // Ignoring first: it leaves no card behind for the next.
    for (const Case &action : {Case{"ignore the folder", false}, Case{"add all", true}}) {
        SCOPED_TRACE(action.name);
        TempDir work;
        QSet<QString> pending;
        // Real files are written because the second case adds them. The padded numbers keep the
        // order by name equal to the order of creation, so the last row is IMG_0499.
        for (int file = 0; file < 500; ++file)
            pending.insert(work.writeFile(QStringLiteral("Camera/IMG_%1.txt").arg(file, 4, 10, QLatin1Char('0')), "x"));
        openSpace();
        WatchAndIngestTesting::setPendingNewFilePaths(coordinator->watching(), pending);
        showPanel();
        panel->setScene(InspectorScene::Review);
        settle();
        ReviewView *page = review();
        ASSERT_NE(page, nullptr);
        QScrollBar *bar = scrollingBar();
        ASSERT_NE(bar, nullptr);
        bar->setValue(bar->maximum());
        DirectoryGroupView *folder = nullptr;
        for (int turn = 0; turn < 200 && !(folder && folder->allRowsBuilt()); ++turn) {
            settle();
            // Looked up again on each turn, so the test doesn't hold a folder widget that a
            // rebuild has replaced.
            folder = one<DirectoryGroupView>(page, "inspector.review.directory");
        }
        ASSERT_NE(folder, nullptr);
        ASSERT_TRUE(folder->allRowsBuilt());
        ASSERT_EQ(shown<ReviewRow>(folder, "inspector.review.row").size(), 500);
        ReviewRow *last = folder->rows().last();
        EXPECT_EQ(last->path(), work.filePath("Camera/IMG_0499.txt"));
        EXPECT_FALSE(last->visibleRegion().isEmpty()) << "the end of the folder is in view";

        click(action.addAll ? folder->mergeAllButton() : folder->ignoreDirectoryButton());
        QDeadlineTimer deadline(60000);
        while (!coordinator->watching().pendingNewFilePaths().isEmpty() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::yieldCurrentThread();
        }
        // The pending set can empty before background work is finished, so the pools are drained
        // before the cards are counted.
        NamedPools::drain();
        settle();
        EXPECT_TRUE(coordinator->watching().pendingNewFilePaths().isEmpty());
        EXPECT_EQ(qsizetype(coordinator->publisher().canvasRows().rows().cards.size()), action.addAll ? 500 : 0);
        // The next pass opens the same database again, so this space has to be closed first, panel
        // before coordinator as in the teardown, and while this pass's folder still exists.
        panel.reset();
        coordinator.reset();
        settle();
    }
}

TEST_F(OrganizeInspectorViewsTest, TheRowThatSlidesUnderThePointerShowsItsActions)
{
    openSpace();
    WatchAndIngestTesting::setPendingNewFilePaths(coordinator->watching(),
                                                  {"/w/Inbox/a.txt", "/w/Inbox/b.txt", "/w/Inbox/c.txt"});
    showPanel();
    panel->setScene(InspectorScene::Review);
    settle();
    ReviewView *page = review();
    ASSERT_NE(page, nullptr);
    DirectoryGroupView *folder = one<DirectoryGroupView>(page, "inspector.review.directory");
    ASSERT_NE(folder, nullptr);
    ReviewRow *first = folder->rows().first();
    QAbstractButton *ignore = first->actions().at(1);
    // The pointer comes to the first row's ignore button and clicks it, then stays where it is.
    const QPoint at = ignore->rect().center();
    // The pointer is moved before the click so that the first row is hovered in the ordinary way.
    // After the click no further movement is sent, so the row that slides into place gets no move
    // event from the test and has to notice the pointer itself.
    QTest::mouseMove(ignore, at);
    settle();
    ASSERT_TRUE(first->fade().isHovered());
    QTest::mouseClick(ignore, Qt::LeftButton, {}, at);
    settle();
    EXPECT_EQ(coordinator->watching().pendingNewFilePaths().size(), 2);

    // The folder is fetched again because ignoring a file may have replaced it. The file b.txt now
    // stands where a.txt was, under the resting pointer.
    folder = one<DirectoryGroupView>(page, "inspector.review.directory");
    ASSERT_NE(folder, nullptr);
    ReviewRow *next = folder->rows().first();
    EXPECT_EQ(next->path(), "/w/Inbox/b.txt");
    QAbstractButton *add = next->actions().at(0);
    EXPECT_TRUE(add->isVisible());
    EXPECT_TRUE(next->fade().isHovered()) << "the row now under the pointer";
    QTRY_COMPARE_WITH_TIMEOUT(next->fade().opacity(), 1.0, 2000);
    EXPECT_DOUBLE_EQ(add->property(ReviewActionFade::paintedOpacityProperty).toReal(), 1.0);
    // The other rows rest.
    EXPECT_FALSE(folder->rows().last()->fade().isHovered());
}

// A row measured for its shape while the list is on screen is the row built for it: a first show builds each row in
// view once, and no measured widget is left behind.
TEST(OrganizeRowListTest, ARowMeasuredOnScreenIsBuiltOnce)
{
    int built = 0;
    QScrollArea scroll;
    // With the bar shown from the start the viewport keeps its width, so a bar appearing later
    // can't change the layout and disturb the count.
    scroll.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll.setWidgetResizable(true);
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    auto *list = new OrganizeRowList(
        [&built](int row, QWidget *parent) {
            ++built;
            auto *label = new QLabel(QStringLiteral("row %1").arg(row), parent);
            label->setObjectName(QStringLiteral("row"));
            // Rows come in two shapes, 20 and 30 high at least, and the shape function below gives
            // 0 or 1 by the same parity. Measuring one row of each shape is therefore enough to
            // know the height of the rest.
            label->setMinimumHeight(row % 2 ? 30 : 20);
            return label;
        },
        [](int row) { return QString::number(row % 2); }, page);
    column->addWidget(list);
    column->addStretch(1);
    scroll.setWidget(page);
    scroll.resize(200, 300);
    scroll.show();
    followEnclosingScroll(list);
    QCoreApplication::processEvents();

    // The rows are set after the list is on screen and following the scroll area, so measuring
    // happens while rows are already wanted for display.
    list->setRows(100, [](int row) { return QString::number(row); });
    for (int turn = 0; turn < 8; ++turn) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    ASSERT_GT(list->realizedRowCount(), 2);
    EXPECT_LT(list->realizedRowCount(), 100);
    // If the measured widgets were thrown away and built anew, the counter would run ahead of the
    // rows in place.
    EXPECT_EQ(built, list->realizedRowCount()) << "the two measured rows serve as built";
    // A measured widget left behind would still be a child of the viewport and make this count too
    // high.
    EXPECT_EQ(list->viewport()->findChildren<QLabel *>(QStringLiteral("row")).size(), list->realizedRowCount());
    EXPECT_EQ(list->rowHeight(0), list->rowWidget(0)->sizeHint().height());
    EXPECT_EQ(list->rowHeight(1), list->rowWidget(1)->sizeHint().height());
}

} // namespace
} // namespace zelvo::test
