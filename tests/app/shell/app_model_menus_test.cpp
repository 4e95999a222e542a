// The menu bar over the application model: the commands the model makes real are enabled and act on it; the
// others stay disabled.

#include "app/shell/app_menu_bar.h"
#include "app/shell/app_model.h"
#include "app/shell/app_model_command_host.h"
#include "kit/base/preferences.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/coordinator/audit/audit.h"
#include "kit/coordinator/core/canvas_history.h"
#include "kit/coordinator/editing/group_editing.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/navigation/navigation.h"
#include "kit/coordinator/selection/selection.h"
#include "kit/coordinator/transfers/file_transfers.h"
#include "kit/database/database_opening.h"
#include "kit/database/database.h"
#include "kit/database/database_queue.h"
#include "kit/store/session_store.h"
#include "kit/vocabulary/kit_localization.h"
#include "tests/app/shell/app_model_fixture.h"
#include "tests/app/shell/app_shell_test_support.h"
#include "tests/app/shell/fake_command_host.h"
#include "tests/support/space_builder.h"
#include "tests/support/temp_dir.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

const QDateTime kMenusNow(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC);

class AppModelMenusTest : public ::testing::Test
{
protected:
    AppModelMenusTest()
        : m_db(DatabaseManager::makeInMemoryQueue())
        , m_prefs(m_dir.filePath(QStringLiteral("prefs.conf")))
    {
        m_a = SessionStore(m_db).createSession(QStringLiteral("Alpha"), {}, kMenusNow.addSecs(120)).id;
        m_b = SessionStore(m_db).createSession(QStringLiteral("Beta"), {}, kMenusNow.addSecs(60)).id;
        m_model = AppModel::create(m_db, m_prefs);
        m_host->setModel(m_model);
        m_menus = new AppMenuBar(m_window.menuBar(), m_host, {}, {});
    }

    QAction *action(const AppCommandID &id)
    {
        m_menus->refresh();
        return m_menus->action(id);
    }
    QString openId() const
    {
        return m_model->coordinator() ? m_model->coordinator()->context().sessionId() : QString();
    }

    test::ScopedChineseTexts m_chinese;
    test::TempDir m_dir;
    std::shared_ptr<DatabaseQueue> m_db;
    Preferences m_prefs;
    std::shared_ptr<AppModel> m_model;
    std::shared_ptr<AppModelCommandHost> m_host = std::make_shared<AppModelCommandHost>();
    QMainWindow m_window;
    AppMenuBar *m_menus = nullptr;
    QString m_a;
    QString m_b;
};

TEST_F(AppModelMenusTest, WindowMenuListsTheSpacesAndSwitches)
{
    m_model->openWorkspace(m_a);
    // The menu lists the spaces as read on a worker.
    ASSERT_TRUE(test::waitForSpaceList(*m_model, m_db));
    QAction *alpha = action(AppCommandID::registered(QStringLiteral("switchWorkspace"), m_a));
    QAction *beta = action(AppCommandID::registered(QStringLiteral("switchWorkspace"), m_b));
    ASSERT_TRUE(alpha && beta);
    EXPECT_EQ(alpha->text(), QStringLiteral("Alpha"));
    EXPECT_TRUE(alpha->isChecked());
    EXPECT_FALSE(alpha->isEnabled());
    EXPECT_TRUE(beta->isEnabled());
    EXPECT_EQ(beta->shortcut(), QKeySequence(QStringLiteral("Ctrl+2")));

    beta->trigger();
    EXPECT_EQ(openId(), m_b);
    EXPECT_TRUE(action(AppCommandID::registered(QStringLiteral("switchWorkspace"), m_b))->isChecked());
}

TEST_F(AppModelMenusTest, ArchiveActsOnTheOpenSpaceAndUnwiredCommandsStayDisabled)
{
    EXPECT_FALSE(action(test::registeredItem("archiveWorkspace"))->isEnabled()); // no open space
    EXPECT_TRUE(action(test::registeredItem("newWorkspace"))->isEnabled());
    m_model->openWorkspace(m_a);
    QAction *archive = action(test::registeredItem("archiveWorkspace"));
    ASSERT_TRUE(archive->isEnabled());
    archive->trigger();
    ASSERT_TRUE(test::spinUntil([&] { return openId() == m_b; }));
    EXPECT_EQ(SessionStore(m_db).session(m_a).status, SessionRecord::Status::Archived);
    // The archived space leaves the window menu.
    EXPECT_EQ(action(AppCommandID::registered(QStringLiteral("switchWorkspace"), m_a)), nullptr);

    // Adding files needs the window's panels, which this bare menu bar has not got.
    for (const AppCommandID &unwired :
         QList<AppCommandID>{test::registeredItem("addFiles"), test::registeredItem("addToShelf"),
                             test::registeredItem("exportCards", "all")}) {
        SCOPED_TRACE(unwired.name().toStdString());
        if (QAction *item = action(unwired)) {
            EXPECT_FALSE(item->isEnabled());
        }
    }
    // The settings of the open space open in the window.
    QAction *edit = action(test::registeredItem("editWorkspace"));
    ASSERT_TRUE(edit);
    ASSERT_TRUE(edit->isEnabled());
    edit->trigger();
    EXPECT_EQ(m_model->editingWorkspaceID(), std::optional<QString>(m_b));
    EXPECT_NE(m_model->workspaceEditorDraft(m_b), nullptr);
    // The canvas view's commands need the window's view of the space; the space's own commands do not.
    m_model->openWorkspace(m_b);
    QAction *zoom = action(test::registeredItem("canvasView.zoomReset"));
    ASSERT_TRUE(zoom);
    EXPECT_FALSE(zoom->isEnabled());
    QAction *associations = action(test::registeredItem("toggleShowAllAssociations"));
    ASSERT_TRUE(associations && associations->isEnabled());
    associations->trigger();
    EXPECT_TRUE(m_model->coordinator()->selection().showAllAssociations());
}

TEST_F(AppModelMenusTest, ReviewAndMoveOpensTheAuditDockOfTheOpenSpaceOnce)
{
    EXPECT_FALSE(action(test::registeredItem("openAuditSession"))->isEnabled()); // no open space
    m_model->openWorkspace(m_a);
    QAction *review = action(test::registeredItem("openAuditSession"));
    ASSERT_TRUE(review->isEnabled());
    review->trigger();
    EXPECT_TRUE(m_model->coordinator()->audit().auditSessionActive());
    // A preflight in flight holds the dock: the item waits until the dock is closed.
    m_model->coordinator()->audit().buildPreflight(PlanBuilder::FSProbe::live());
    EXPECT_FALSE(action(test::registeredItem("openAuditSession"))->isEnabled());
    m_model->coordinator()->audit().closeAuditDock();
    EXPECT_TRUE(action(test::registeredItem("openAuditSession"))->isEnabled());
}

TEST_F(AppModelMenusTest, NewSpaceWaitsOutAPlacementWithItsReason)
{
    m_model->openWorkspace(m_a);
    m_model->coordinator()->editGate().beginIngestPlacement();
    QAction *create = action(test::registeredItem("newWorkspace"));
    EXPECT_FALSE(create->isEnabled());
    EXPECT_FALSE(create->toolTip().isEmpty());
    m_model->coordinator()->editGate().endIngestPlacement();
    EXPECT_TRUE(action(test::registeredItem("newWorkspace"))->isEnabled());
}

// Trashing from the menu only asks: the files go after the window's confirmation. A group's item asks for its
// members' files.
TEST_F(AppModelMenusTest, TrashAsksToConfirmForTheSelectedCardsOrTheGroupsMembers)
{
    const QString group = QStringLiteral("G1");
    // The menus act on the canvas's own target, which offers trashing only a file that is there.
    const QString file = m_dir.writeFile(QStringLiteral("files/a.txt"), "a");
    test::SpaceBuilder rows(m_db);
    rows.ref({.id = QStringLiteral("R1"), .space = m_a, .path = file});
    rows.group({.id = group, .space = m_a});
    rows.card({.id = QStringLiteral("C1"), .space = m_a, .ref = QStringLiteral("R1"), .group = group});
    m_model->openWorkspace(m_a);
    SessionCoordinator &space = *m_model->coordinator();
    space.publisher().rebuild(RebuildReason::SearchSetMayChange);
    EXPECT_FALSE(action(test::registeredItem("trash"))->isEnabled()) << "nothing selected";

    space.selection().selectCards({QStringLiteral("C1")});
    QAction *trash = action(test::registeredItem("trash"));
    ASSERT_TRUE(trash->isEnabled());
    trash->trigger();
    EXPECT_EQ(space.transfers().pendingTrashRequest(), QSet<QString>{QStringLiteral("C1")});
    space.transfers().cancelPendingTrash();

    space.selection().selectCards({});
    space.selection().selectGroup(group);
    trash = action(test::registeredItem("trash"));
    ASSERT_TRUE(trash->isEnabled());
    trash->trigger();
    EXPECT_EQ(space.transfers().pendingTrashRequest(), QSet<QString>{QStringLiteral("C1")});

    // A space that takes no edits does not ask.
    space.transfers().cancelPendingTrash();
    space.editGate().markArchived();
    EXPECT_FALSE(action(test::registeredItem("trash"))->isEnabled());
}

// A menu item built while the space allowed its command, chosen after the space stopped allowing it (a key pressed
// as the space was archived, or began placing files): the command does not run, whichever way the host is asked.
TEST_F(AppModelMenusTest, ACommandTheSpaceNoLongerAllowsDoesNotRun)
{
    const QString file = m_dir.writeFile(QStringLiteral("files/a.txt"), "a");
    test::SpaceBuilder rows(m_db);
    rows.ref({.id = QStringLiteral("R1"), .space = m_a, .path = file});
    rows.card({.id = QStringLiteral("C1"), .space = m_a, .ref = QStringLiteral("R1")});
    m_model->openWorkspace(m_a);
    SessionCoordinator &space = *m_model->coordinator();
    space.publisher().rebuild(RebuildReason::SearchSetMayChange);
    space.selection().selectCards({QStringLiteral("C1")});
    QAction *trash = action(test::registeredItem("trash"));
    ASSERT_TRUE(trash->isEnabled());

    const nlohmann::json cards{{"cards", {"C1"}}};
    const std::vector<std::pair<const char *, std::function<void()>>> callers{
        {"the item built before", [&] { trash->trigger(); }},
        {"requestTrashCards", [&] { m_host->runCommand(QStringLiteral("requestTrashCards"), cards); }},
        {"trashFiles", [&] { m_host->runCommand(QStringLiteral("trashFiles"), cards); }},
        {"requestMoveToDirectory",
         [&] {
             const std::string out = m_dir.filePath(QStringLiteral("out")).toStdString();
             m_host->runCommand(QStringLiteral("requestMoveToDirectory"), {{"cards", {"C1"}}, {"directory", out}});
         }},
    };
    const std::vector<std::pair<const char *, std::function<void(bool)>>> refusals{
        {"placing files",
         [&](bool on) {
             if (on)
                 space.editGate().beginIngestPlacement();
             else
                 space.editGate().endIngestPlacement();
         }},
        {"archived",
         [&](bool on) {
             if (on)
                 space.editGate().markArchived();
         }},
    };
    for (const auto &[refusal, refuse] : refusals) {
        refuse(true);
        for (const auto &[caller, call] : callers) {
            SCOPED_TRACE(std::string(refusal) + ", " + caller);
            ASSERT_FALSE(m_host->commandAvailability(QStringLiteral("requestTrashCards"))->isAvailable());
            call();
            // Long enough for a task started on the space's runner to have begun its work.
            QElapsedTimer waited;
            waited.start();
            test::spinUntil([&] { return waited.elapsed() > 200; });
            EXPECT_FALSE(space.transfers().pendingTrashRequest().has_value());
            EXPECT_FALSE(space.audit().pendingDirectoryMove().has_value());
            EXPECT_EQ(m_db->read([](Database &db) { return db.fetchScalar("SELECT COUNT(*) FROM plans")->toInt64(); }),
                      0);
            EXPECT_TRUE(QFile::exists(file));
        }
        refuse(false);
    }
}

// The space's records stay as they are while files are placed on its canvas, however the rename is asked for.
TEST_F(AppModelMenusTest, ARenameAskedForWhileFilesArePlacedDoesNotRun)
{
    m_model->openWorkspace(m_a);
    SessionCoordinator &space = *m_model->coordinator();
    space.editGate().beginIngestPlacement();
    m_host->runCommand(QStringLiteral("workspace.rename"), {{"space", m_a.toStdString()}, {"name", "Renamed"}});
    EXPECT_EQ(SessionStore(m_db).session(m_a).name, QStringLiteral("Alpha"));
    space.editGate().endIngestPlacement();
    m_host->runCommand(QStringLiteral("workspace.rename"), {{"space", m_a.toStdString()}, {"name", "Renamed"}});
    EXPECT_EQ(SessionStore(m_db).session(m_a).name, QStringLiteral("Renamed"));
}

// Next and previous match step through the open space's search hits; without hits they stay disabled.
TEST_F(AppModelMenusTest, NextAndPreviousMatchStepThroughTheHits)
{
    test::SpaceBuilder rows(m_db);
    for (const int id : {1, 2}) {
        const QString ref = QStringLiteral("R%1").arg(id);
        rows.ref({.id = ref, .space = m_a, .path = QStringLiteral("/f/%1").arg(id)});
        rows.card({.id = QStringLiteral("C%1").arg(id), .space = m_a, .ref = ref, .x = double(id)});
    }
    m_model->openWorkspace(m_a);
    Navigation &navigation = m_model->coordinator()->navigation();
    EXPECT_FALSE(action(test::registeredItem("nextMatch"))->isEnabled());
    EXPECT_FALSE(action(test::registeredItem("previousMatch"))->isEnabled());

    navigation.revealSearchHits({QStringLiteral("R2"), QStringLiteral("R1")});
    QAction *next = action(test::registeredItem("nextMatch"));
    ASSERT_TRUE(next->isEnabled());
    next->trigger();
    EXPECT_EQ(navigation.searchNavIndex(), 0);
    QAction *previous = action(test::registeredItem("previousMatch"));
    ASSERT_TRUE(previous->isEnabled());
    previous->trigger();
    EXPECT_EQ(navigation.searchNavIndex(), 1);

    navigation.clearSearch();
    EXPECT_FALSE(action(test::registeredItem("nextMatch"))->isEnabled());
}

/// Everything a person can see of a menu bar's items, menus and submenus included, one line an item.
std::string drawnState(const QMenuBar &bar)
{
    QStringList lines;
    const std::function<void(const QList<QAction *> &, const QString &)> walk = [&](const QList<QAction *> &items,
                                                                                    const QString &indent) {
        for (const QAction *item : items) {
            if (item->isSeparator()) {
                lines.append(indent + QStringLiteral("-"));
                continue;
            }
            lines.append(indent
                         + QStringList{item->objectName(), item->text(), item->isEnabled() ? "on" : "off",
                                       item->isCheckable() ? "checkable" : "plain", item->isChecked() ? "checked" : "",
                                       item->toolTip(), item->statusTip(), item->shortcut().toString()}
                               .join(u'|'));
            if (const QMenu *submenu = item->menu())
                walk(submenu->actions(), indent + QStringLiteral("  "));
        }
    };
    walk(bar.actions(), {});
    return lines.join(u'\n').toStdString();
}

// The bar kept across changes, refreshed once on the turn after each of them, shows what a bar built afresh from the
// same state shows: nothing of an earlier evaluation stays behind (a check mark, a reason, an item, an old title).
TEST_F(AppModelMenusTest, ARefreshAfterEachKindOfChangeShowsWhatAFullEvaluationShows)
{
    const QString file = m_dir.writeFile(QStringLiteral("files/a.txt"), "a");
    test::SpaceBuilder rows(m_db);
    rows.ref({.id = QStringLiteral("R1"), .space = m_a, .path = file});
    rows.ref({.id = QStringLiteral("R2"), .space = m_a, .path = m_dir.writeFile(QStringLiteral("files/b.txt"), "b")});
    rows.group({.id = QStringLiteral("G1"), .space = m_a});
    rows.card({.id = QStringLiteral("C1"), .space = m_a, .ref = QStringLiteral("R1")});
    rows.card({.id = QStringLiteral("C2"), .space = m_a, .ref = QStringLiteral("R2"), .x = 300});
    m_model->openWorkspace(m_a);
    ASSERT_TRUE(test::waitForSpaceList(*m_model, m_db));
    m_model->coordinator()->publisher().rebuild(RebuildReason::SearchSetMayChange);
    m_menus->refresh();
    const auto space = [this]() -> SessionCoordinator & { return *m_model->coordinator(); };

    struct Change
    {
        const char *what;
        std::function<void()> make;
        /// What the refreshed bar shows that it did not before: the change reached the menus.
        std::function<bool()> shown;
    };
    const auto enabled = [this](const char *commandId) {
        const QAction *item = m_menus->action(test::registeredItem(commandId));
        return item && item->isEnabled();
    };
    const std::vector<Change> changes{
        {"one card selected", [&] { space().selection().selectCards({QStringLiteral("C1")}); },
         [&] { return enabled("trash"); }},
        {"two cards selected",
         [&] { space().selection().selectCards({QStringLiteral("C1"), QStringLiteral("C2")}); },
         [&] { return enabled("groupCards"); }},
        {"a group selected",
         [&] {
             space().selection().selectCards({});
             space().selection().selectGroup(QStringLiteral("G1"));
         },
         [&] { return !enabled("groupCards"); }},
        {"undo becomes available",
         [&] {
             space().selection().selectCards({QStringLiteral("C1"), QStringLiteral("C2")});
             m_host->runCommand(QStringLiteral("groupCards"), {{"cards", {"C1", "C2"}}});
             ASSERT_TRUE(test::spinUntil([&] { return space().history().canUndoCanvasMutation(); }));
         },
         [&] { return enabled("undo"); }},
        {"selection cleared",
         [&] {
             space().selection().selectCards({});
             space().selection().deselectGroup();
         },
         [&] { return !enabled("trash"); }},
        {"another space opened", [&] { m_model->openWorkspace(m_b); }, [&] { return !enabled("undo"); }},
        {"the open space archived", [&] { space().editGate().markArchived(); },
         [&] { return !enabled("groupCards"); }},
        {"back to the first space", [&] { m_model->openWorkspace(m_a); },
         [&] {
             const QAction *first = m_menus->action(AppCommandID::registered(QStringLiteral("switchWorkspace"), m_a));
             return first && first->isChecked();
         }},
        {"the interface language changed",
         [&] { KitLocalization::replaceUiLanguagesForTesting(QStringList{QStringLiteral("en")}); },
         [&] { return m_menus->menu(AppCommandMenu::File)->title() != QStringLiteral("文件"); }},
    };
    for (const Change &change : changes) {
        SCOPED_TRACE(change.what);
        change.make();
        // Several changes of one turn come to one evaluation, on the next turn.
        m_menus->scheduleRefresh();
        m_menus->scheduleRefresh();
        QCoreApplication::processEvents();
        EXPECT_TRUE(change.shown());

        QMainWindow freshWindow;
        new AppMenuBar(freshWindow.menuBar(), m_host, {}, {});
        EXPECT_EQ(drawnState(*m_window.menuBar()), drawnState(*freshWindow.menuBar()));
    }
}

} // namespace
} // namespace zelvo
