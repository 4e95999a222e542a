// The main window over the model: the empty state without a space, the open space's canvas with one, and the
// notice of a failed space operation.

#include "app/shell/app_model.h"
#include "app/shell/main_window.h"
#include "app/window/opening_preview.h"
#include "kit/base/preferences.h"
#include "kit/canvas_view/canvas_view.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/database/database.h"
#include "kit/database/database_opening.h"
#include "kit/database/database_queue.h"
#include "kit/launcher/session_launcher.h"
#include "kit/store/session_store.h"
#include "tests/app/shell/app_shell_test_support.h"
#include "tests/support/temp_dir.h"

#include <QApplication>
#include <QLabel>
#include <QScopeGuard>
#include <QTest>

#include <atomic>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

TEST(MainWindow, ShowsTheEmptyStateTheOpenSpaceAndANotice)
{
    test::TempDir dir;
    Preferences prefs(dir.filePath(QStringLiteral("prefs.conf")));
    auto db = DatabaseManager::makeInMemoryQueue();
    const QString id = SessionStore(db).createSession(QStringLiteral("<b>Trip</b>"), {}, QDateTime::currentDateTimeUtc()).id;
    auto model = AppModel::create(db, prefs);
    MainWindow window;
    window.setModel(model);
    EXPECT_NE(window.findChild<QWidget *>(QStringLiteral("sessionWindow.emptyState")), nullptr);

    model->openWorkspace(id);
    test::drainEvents();
    EXPECT_NE(window.findChild<QWidget *>(QStringLiteral("sessionWindow.canvas")), nullptr);
    EXPECT_EQ(window.findChild<QWidget *>(QStringLiteral("sessionWindow.emptyState")), nullptr);

    db->write([](Database &database) {
        database.execute(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE OF status ON sessions "
                                        "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    });
    QCoro::waitFor(model->archiveWorkspace(id));
    test::drainEvents();
    auto *notice = window.findChild<QLabel *>(QStringLiteral("workspaceNotice"));
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text(), *model->workspaceNotice());
    EXPECT_NE(window.findChild<QWidget *>(QStringLiteral("sessionWindow.canvas")), nullptr); // still on the space
}

TEST(MainWindow, TheSpaceSettingsShowInTheEditorSlotUntilTheSpaceIsGone)
{
    test::TempDir dir;
    Preferences prefs(dir.filePath(QStringLiteral("prefs.conf")));
    auto db = DatabaseManager::makeInMemoryQueue();
    SessionStore store(db);
    const QString id = store.createSession(QStringLiteral("Trip"), {}, QDateTime::currentDateTimeUtc()).id;
    const QString other = store.createSession(QStringLiteral("Other"), {}, QDateTime::currentDateTimeUtc()).id;
    auto model = AppModel::create(db, prefs);
    MainWindow window;
    window.setModel(model);
    window.resize(1200, 800);
    model->presentWorkspaceEditor(id);
    const auto panelShown = [&] {
        QWidget *slot = window.findChild<QWidget *>(QStringLiteral("sessionWindow.spaceEditor"));
        QWidget *panel = slot ? slot->findChild<QWidget *>(QStringLiteral("workspaceEditPanel")) : nullptr;
        return panel && !slot->isHidden();
    };
    ASSERT_TRUE(QTest::qWaitFor(panelShown, 5000));
    EXPECT_EQ(model->editingWorkspaceID(), std::optional<QString>(id));

    // The space goes behind the model's back; the next read of the list takes the panel away.
    store.archive(id, QDateTime::currentDateTimeUtc());
    store.deleteSession(id);
    ASSERT_TRUE(QCoro::waitFor(model->renameWorkspace(other, QStringLiteral("Renamed"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->editingWorkspaceID(); }, 5000));
    test::drainEvents();
    EXPECT_FALSE(panelShown());
}

TEST(MainWindow, TheSpaceSettingsFollowAPlacementAndCloseOnEscape)
{
    test::TempDir dir;
    Preferences prefs(dir.filePath(QStringLiteral("prefs.conf")));
    // A returning user: no first-run welcome holds the keyboard.
    prefs.setValue(QStringLiteral("onboarding.welcomeSeen"), true);
    auto db = DatabaseManager::makeInMemoryQueue();
    const QString id = SessionStore(db).createSession(QStringLiteral("Trip"), {}, QDateTime::currentDateTimeUtc()).id;
    auto model = AppModel::create(db, prefs);
    MainWindow window;
    window.setModel(model);
    window.resize(1200, 800);
    window.show();
    QApplication::setActiveWindow(&window);
    model->openWorkspace(id);
    test::drainEvents();
    // Opened from the menu: the keyboard was elsewhere.
    model->presentWorkspaceEditor(id);
    const auto panel = [&]() -> QWidget * {
        QWidget *slot = window.findChild<QWidget *>(QStringLiteral("sessionWindow.spaceEditor"));
        return slot ? slot->findChild<QWidget *>(QStringLiteral("workspaceEditPanel")) : nullptr;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel() != nullptr; }, 5000));
    auto *unavailable = panel()->findChild<QLabel *>(QStringLiteral("workspaceEditPanel.unavailable"));
    ASSERT_NE(unavailable, nullptr);
    EXPECT_FALSE(unavailable->isVisibleTo(panel()));

    // A placement that starts while the panel is open disables it and says why; its end enables it again.
    model->coordinator()->editGate().beginIngestPlacement();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            auto *label = panel()->findChild<QLabel *>(QStringLiteral("workspaceEditPanel.unavailable"));
            return label && label->isVisibleTo(panel()) && label->text() == QStringLiteral("正在放到画布…");
        },
        5000));
    model->coordinator()->editGate().endIngestPlacement();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            auto *label = panel()->findChild<QLabel *>(QStringLiteral("workspaceEditPanel.unavailable"));
            return label && !label->isVisibleTo(panel());
        },
        5000));

    // No field was clicked, and Escape closes the panel.
    QWidget *focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_TRUE(panel()->isAncestorOf(focused) || focused == panel())
        << focused->metaObject()->className() << " " << focused->objectName().toStdString() << " in "
        << (focused->window() ? focused->window()->objectName().toStdString() : std::string());
    QTest::keyClick(focused, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->editingWorkspaceID(); }, 5000));
}

// While a large space's whole read is held back, the window draws the cards under its stored viewport read-only and
// asks for their pictures; nothing is open for an edit to act on. Once the read is let through the space opens and
// its own canvas replaces the preview. Also for a space that began opening before the window had its model, as the
// last space does when the application starts.
void expectFirstCardsWhileTheWholeReadIsHeldBack(bool openedBeforeTheWindow)
{
    SCOPED_TRACE(openedBeforeTheWindow ? "opened before the window" : "opened in the window");
    test::TempDir dir;
    Preferences prefs(dir.filePath(QStringLiteral("prefs.conf")));
    prefs.setValue(QStringLiteral("onboarding.welcomeSeen"), true);
    auto db = DatabaseManager::makeInMemoryQueue();
    const QString folder = dir.makeDir(QStringLiteral("large"));
    for (qint64 i = 0; i <= AppModel::synchronousOpenLimit; ++i)
        dir.writeFile(QStringLiteral("large/f%1.txt").arg(i), "x");
    const QString id = SessionLauncher::createSessionWithFiles(db, folder, QDateTime::currentDateTimeUtc());
    std::atomic<bool> released{false};
    AppModel::Services services;
    services.afterCanvasReadAhead = [&released](const QString &) {
        while (!released.load())
            QThread::msleep(2);
    };
    // A failed expectation below still lets the worker go.
    const auto release = qScopeGuard([&released] { released = true; });
    auto model = AppModel::create(db, prefs, services);
    // As the application starts, the last space is asked for first and the shown window gets the model after.
    if (openedBeforeTheWindow)
        model->navigateToWorkspace(id);
    MainWindow window;
    if (!openedBeforeTheWindow)
        window.setModel(model);
    window.resize(1200, 800);
    window.show();
    if (openedBeforeTheWindow)
        window.setModel(model);
    else
        model->navigateToWorkspace(id);
    ASSERT_EQ(model->openingWorkspaceID(), std::optional<QString>(id));

    OpeningPreviewView *preview = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        preview = window.findChild<OpeningPreviewView *>(QString::fromLatin1(OpeningPreviewView::identifier));
        return preview && preview->canvas()->thumbnailRequestCount() > 0;
    }));
    EXPECT_EQ(model->coordinator(), nullptr);
    EXPECT_GT(preview->canvas()->cardLayerCount(), 0);
    EXPECT_LT(preview->canvas()->cardLayerCount(), qsizetype(AppModel::synchronousOpenLimit + 1));
    EXPECT_FALSE(preview->canvas()->isEnabled());

    released = true;
    ASSERT_TRUE(test::spinUntil([&] { return model->coordinator() != nullptr; }));
    test::drainEvents();
    EXPECT_EQ(window.findChild<OpeningPreviewView *>(QString::fromLatin1(OpeningPreviewView::identifier)), nullptr);
    EXPECT_NE(window.findChild<QWidget *>(QStringLiteral("sessionWindow.canvas")), nullptr);
    EXPECT_EQ(model->coordinator()->publisher().snapshot().cards.size(), AppModel::synchronousOpenLimit + 1);
}

TEST(MainWindow, DrawsALargeSpacesFirstCardsWhileItsWholeReadIsHeldBack)
{
    expectFirstCardsWhileTheWholeReadIsHeldBack(false);
}

TEST(MainWindow, DrawsTheFirstCardsOfASpaceThatBeganOpeningBeforeTheWindowHadItsModel)
{
    expectFirstCardsWhileTheWholeReadIsHeldBack(true);
}

} // namespace
} // namespace zelvo
