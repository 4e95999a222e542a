// The menu bar of the main window wired to the open space: enabled states follow the selection and the space, and
// each command triggered from the built menus changes the store, the canvas view or asks the window's panels.

#include "app/details/details_panel.h"
#include "app/details/file_detail_view.h"
#include "app/shell/app_menu_bar.h"
#include "kit/ai_providers/client/ai_status_center.h"
#include "app/shell/main_window.h"
#include "app/window/group_rename_dialog.h"
#include "app/window/session_window.h"
#include "kit/canvas_interaction/group_layout_action.h"
#include "kit/canvas_view/canvas_view.h"
#include "kit/coordinator/editing/block_editing.h"
#include "kit/coordinator/editing/group_editing.h"
#include "kit/database/database.h"
#include "kit/database/sql_value.h"
#include "kit/coordinator/core/canvas_history.h"
#include "kit/coordinator/view_requests/view_requests.h"
#include "tests/app/shell/app_shell_test_support.h"
#include "tests/app/shell/fake_command_host.h"
#include "tests/app/window/space_model_fixture.h"

#include <QAction>
#include <QLocale>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using Panel = SourcePanelClient::Panel;

class MenuWiringTest : public test::SpaceModelFixture
{
protected:
    struct PanelRequest
    {
        Panel panel = Panel::SourceFolder;
        SourcePanelClient::Answer answer;
    };

    void SetUp() override
    {
        m_spaceId = space(QStringLiteral("alpha"), 3);
        makeModel();
        SourcePanelClient panels{.open = [this](QWidget *, Panel panel, SourcePanelClient::Answer answer) {
            m_panelRequests.push_back({panel, std::move(answer)});
        }};
        m_window = std::make_unique<MainWindow>(nullptr, std::move(panels));
        m_window->resize(1200, 800);
        m_window->setModel(m_model);
        m_model->openWorkspace(m_spaceId);
        m_window->show();
        test::drainEvents();
        ASSERT_TRUE(open());
    }
    void TearDown() override
    {
        m_window.reset();
        test::drainEvents();
    }

    SessionCoordinator *open() const { return m_model->coordinator().get(); }
    /// The action of the command as the menus show it now.
    QAction *action(const AppCommandID &id)
    {
        m_window->menus()->refresh();
        return m_window->menus()->action(id);
    }
    bool enabled(const AppCommandID &id)
    {
        QAction *item = action(id);
        return item && item->isEnabled();
    }
    void trigger(const AppCommandID &id)
    {
        QAction *item = action(id);
        ASSERT_NE(item, nullptr) << id.name().toStdString();
        ASSERT_TRUE(item->isEnabled()) << id.name().toStdString();
        item->trigger();
        test::drainEvents();
    }
    qint64 count(const QString &sql)
    {
        return m_db->read([&](Database &db) { return db.fetchScalar(sql, {m_spaceId})->toInt64(); });
    }
    qint64 cardCount() { return count(QStringLiteral("SELECT COUNT(*) FROM cards WHERE session_id = ?")); }
    qint64 groupCount() { return count(QStringLiteral("SELECT COUNT(*) FROM groups WHERE session_id = ?")); }
    QStringList cardIds() const
    {
        QStringList ids;
        for (const CardRecord &card : open()->publisher().snapshot().cards)
            ids.append(card.id);
        return ids;
    }
    void selectCards(const QStringList &ids)
    {
        open()->selection().canvasViewDidChangeSelection(QSet<QString>(ids.cbegin(), ids.cend()));
    }
    /// A group of the first two cards, selected.
    QString makeGroup()
    {
        const std::optional<QString> id = open()->groupEditing().createGroupSelecting(QSet<QString>{cardIds()[0], cardIds()[1]});
        EXPECT_TRUE(id);
        open()->selection().canvasViewDidSelectGroup(id.value_or(QString()));
        return id.value_or(QString());
    }
    /// Runs `check` for the four selections a menu table lists, in order: nothing, one card, two cards and a group
    /// of two. `Row` names the table's columns `nothing`, `oneCard`, `twoCards` and `group`.
    template <typename Row, typename Check>
    void checkInEachSelection(Check check)
    {
        check("nothing selected", &Row::nothing);
        selectCards({cardIds()[0]});
        check("one card", &Row::oneCard);
        selectCards({cardIds()[0], cardIds()[2]});
        check("two cards", &Row::twoCards);
        makeGroup();
        check("a group", &Row::group);
    }
    CanvasView *canvasView() const { return m_window->findChild<CanvasView *>(); }

    test::ScopedChineseTexts m_chinese;
    QString m_spaceId;
    std::unique_ptr<MainWindow> m_window;
    std::vector<PanelRequest> m_panelRequests;
};

TEST_F(MenuWiringTest, EnabledStatesFollowTheSelection)
{
    ASSERT_EQ(cardIds().size(), 3);
    struct Expectation
    {
        AppCommandID id;
        bool nothing, oneCard, twoCards, group;
    };
    const QList<Expectation> table{
        {test::registeredItem("groupCards"), false, false, true, false},
        {test::submenuItem("moveToGroup"), false, false, false, false},
        {test::registeredItem("requestGroupDissolve"), false, false, false, true},
        {test::registeredItem("removeFromSpace"), false, true, true, true},
        // Trashing asks for the cards' files, or the group's members'.
        {test::registeredItem("trash"), false, true, true, true},
        {test::submenuItem("arrangeGroup"), false, false, false, true},
        {test::registeredItem("toggleGroupKeepingFilesInPlace"), false, false, false, true},
        {test::registeredItem("changeGroupDestination"), false, false, false, true},
        {test::registeredItem("materializeGroupStow", "stowAll"), false, false, false, true},
        // Comparing takes two to six cards' files.
        {test::registeredItem("compare"), false, false, true, false},
        // Organizing by the model follows the whole canvas, whatever is selected, as the canvas's item does.
        {test::registeredItem("runSmartOrganizeTool"), true, true, true, true},
        // Opening takes the one selected card's file, as the canvas's item does.
        {test::registeredItem("open"), false, true, false, false},
        {test::registeredItem("revealInFinder"), false, true, false, false},
        // The space's settings open whatever is selected.
        {test::registeredItem("editWorkspace"), true, true, true, true},
    };
    const auto check = [&](const char *situation, bool Expectation::*column) {
        SCOPED_TRACE(situation);
        for (const Expectation &row : table)
            EXPECT_EQ(enabled(row.id), row.*column) << row.id.name().toStdString();
    };
    checkInEachSelection<Expectation>(check);
    // Moving cards into a group needs a group to move them into: now there is one.
    selectCards({cardIds()[0], cardIds()[2]});
    EXPECT_TRUE(enabled(test::submenuItem("moveToGroup")));
}

// A new user has no text model. The verbs of the model that the canvas offers anyway (it says what is missing when
// one is chosen) are on in the menu bar too; the others are off, and each says why in its tool tip, which its menu
// shows. None: on, as the canvas offers it.
TEST_F(MenuWiringTest, VerbsOfTheModelSayWhyTheyAreOff)
{
    const QString noModel = QStringLiteral("还没有可用的文本模型：到「设置 › AI」里配一个");
    const QString severalCards = QStringLiteral("先选中至少两张卡片");
    const QString aGroup = QStringLiteral("先选中一个组");
    using Reason = std::optional<QString>;
    struct Expectation
    {
        AppCommandID id;
        Reason nothing, oneCard, twoCards, group;
    };
    const QList<Expectation> table{
        {test::registeredItem("runSmartOrganizeTool"), {}, {}, {}, {}},
        {test::registeredItem("runSmartPartitionOnCards"), severalCards, severalCards, {}, severalCards},
        {test::registeredItem("groupCardsWithSmartName"), severalCards, severalCards, noModel, severalCards},
        {test::registeredItem("runSubdivideGroupTool"), aGroup, aGroup, aGroup, {}},
        {test::registeredItem("requestSmartRename"), noModel, noModel, noModel, noModel},
    };
    const auto check = [&](const char *situation, Reason Expectation::*column) {
        SCOPED_TRACE(situation);
        for (const Expectation &row : table) {
            QAction *item = action(row.id);
            ASSERT_NE(item, nullptr) << row.id.name().toStdString();
            const Reason &reason = row.*column;
            EXPECT_EQ(item->isEnabled(), !reason.has_value()) << row.id.name().toStdString();
            if (reason)
                EXPECT_EQ(item->toolTip(), *reason) << row.id.name().toStdString();
        }
    };
    checkInEachSelection<Expectation>(check);
    for (AppCommandMenu which : {AppCommandMenu::File, AppCommandMenu::Organize})
        EXPECT_TRUE(m_window->menus()->menu(which)->toolTipsVisible());
}

// The window's details offer to understand the selected file and follow the application's AI status: without a text
// model (a new user) the offer is greyed and says why, as the menus do.
TEST_F(MenuWiringTest, TheDetailsOfferUnderstandingAndSayWhyItIsOff)
{
    selectCards({cardIds()[0]});
    FileDetailView *detail = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        auto *panel = m_window->findChild<InspectorPanel *>();
        detail = panel ? panel->detailView() : nullptr;
        return detail && !detail->drafts()->isLoading() && detail->understandingStartButton();
    }));
    QAbstractButton *start = detail->understandingStartButton();
    const bool available = AIStatusCenter::shared()->textAvailable();
    EXPECT_EQ(start->isEnabled(), available);
    EXPECT_EQ(start->toolTip(), available ? QStringLiteral("让 AI 读这个文件，写下摘要、用途和主题")
                                          : QStringLiteral("还没有可用的文本模型：到「设置 › AI」里配一个"));
}

TEST_F(MenuWiringTest, APlacingSpaceRefusesOrderChangesWithItsReason)
{
    selectCards({cardIds()[0], cardIds()[1]});
    open()->editGate().beginIngestPlacement();
    for (const AppCommandID &id : {test::registeredItem("groupCards"), test::registeredItem("addFiles")}) {
        QAction *item = action(id);
        ASSERT_NE(item, nullptr);
        EXPECT_FALSE(item->isEnabled()) << id.name().toStdString();
        EXPECT_EQ(item->toolTip(), *open()->editGate().orderChangeUnavailableReason()) << id.name().toStdString();
    }
    EXPECT_FALSE(m_window->menus()->addFolderAction()->isEnabled());
    open()->editGate().endIngestPlacement();
    EXPECT_TRUE(enabled(test::registeredItem("groupCards")));
    EXPECT_TRUE(m_window->menus()->addFolderAction()->isEnabled());
}

TEST_F(MenuWiringTest, AddFilesAndAddFolderAskThePanelAndPlaceTheChosenFiles)
{
    const qint64 before = cardCount();
    const QString extra = m_dir.makeDir(QStringLiteral("extra"));
    m_dir.writeFile(QStringLiteral("extra/one.txt"), "1");
    m_dir.writeFile(QStringLiteral("extra/two.txt"), "2");
    m_dir.makeDir(QStringLiteral("extra/inner"));
    m_dir.writeFile(QStringLiteral("extra/inner/deep.txt"), "3");

    trigger(test::registeredItem("addFiles"));
    ASSERT_EQ(m_panelRequests.size(), 1u);
    EXPECT_EQ(m_panelRequests[0].panel, Panel::Files);
    EXPECT_EQ(cardCount(), before); // nothing before the panel answers
    m_panelRequests[0].answer({QUrl::fromLocalFile(extra + QStringLiteral("/one.txt"))});
    // The chosen files are read on a worker, then placed.
    EXPECT_TRUE(test::spinUntil([&] { return cardCount() == before + 1; }));
    test::drainEvents();
    EXPECT_EQ(cardCount(), before + 1);

    // The folder gives its own files; the one added already is not added twice, the subfolder's file not at all.
    m_window->menus()->refresh();
    m_window->menus()->addFolderAction()->trigger();
    ASSERT_EQ(m_panelRequests.size(), 2u);
    EXPECT_EQ(m_panelRequests[1].panel, Panel::Folder);
    m_panelRequests[1].answer({QUrl::fromLocalFile(extra)});
    EXPECT_TRUE(test::spinUntil([&] { return cardCount() == before + 2; }));
    test::drainEvents();
    EXPECT_EQ(cardCount(), before + 2);

    // A cancelled panel adds nothing.
    trigger(test::registeredItem("addFiles"));
    m_panelRequests.back().answer({});
    test::drainEvents();
    EXPECT_EQ(cardCount(), before + 2);
}

TEST_F(MenuWiringTest, ZoomCommandsDriveTheCanvasViewWithinItsLimits)
{
    CanvasView *view = canvasView();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(enabled(test::registeredItem("canvasView.zoomReset")));
    trigger(test::registeredItem("canvasView.zoomIn"));
    EXPECT_DOUBLE_EQ(view->viewportScale(), 1.25);
    EXPECT_DOUBLE_EQ(open()->viewLink().canvasScale(), 1.25);
    trigger(test::registeredItem("canvasView.zoomReset"));
    EXPECT_DOUBLE_EQ(view->viewportScale(), 1.0);

    for (int step = 0; step < 10 && enabled(test::registeredItem("canvasView.zoomIn")); ++step)
        trigger(test::registeredItem("canvasView.zoomIn"));
    EXPECT_DOUBLE_EQ(view->viewportScale(), 4.0);
    EXPECT_FALSE(enabled(test::registeredItem("canvasView.zoomIn")));
    EXPECT_TRUE(enabled(test::registeredItem("canvasView.zoomOut")));
    for (int step = 0; step < 20 && enabled(test::registeredItem("canvasView.zoomOut")); ++step)
        trigger(test::registeredItem("canvasView.zoomOut"));
    EXPECT_DOUBLE_EQ(view->viewportScale(), 0.25);
    EXPECT_FALSE(enabled(test::registeredItem("canvasView.zoomOut")));
}

TEST_F(MenuWiringTest, GroupingDissolvingAndKeepingChangeTheStore)
{
    selectCards({cardIds()[0], cardIds()[1]});
    trigger(test::registeredItem("groupCards"));
    ASSERT_EQ(groupCount(), 1);
    const QString groupId = open()->publisher().snapshot().groups.first().id;
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM cards WHERE session_id = ? AND group_id IS NOT NULL")), 2);

    open()->selection().canvasViewDidSelectGroup(groupId);
    const AppCommandID keep = test::registeredItem("toggleGroupKeepingFilesInPlace");
    EXPECT_EQ(action(keep)->text(), QStringLiteral("不移动此组文件"));
    trigger(keep);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM groups WHERE session_id = ? AND action = 'keep'")), 1);
    EXPECT_EQ(action(keep)->text(), QStringLiteral("恢复移动"));

    // Dissolving asks the window to confirm first.
    trigger(test::registeredItem("requestGroupDissolve"));
    EXPECT_EQ(open()->groupEditing().pendingGroupDissolve(), groupId);
    open()->groupEditing().confirmPendingGroupDissolve();
    test::drainEvents();
    EXPECT_EQ(groupCount(), 0);
    EXPECT_EQ(cardCount(), 3);
}

// "更改目标文件夹…" asks the window's folder panel without blocking; the folder it answers becomes the group's own,
// as one undoable step, unless the panel was cancelled or the space stopped taking changes meanwhile.
TEST_F(MenuWiringTest, ChangeGroupDestinationAsksThePanelAndSetsTheChosenFolder)
{
    const QString groupId = makeGroup();
    const auto destination = [&] {
        return m_db->read([&](Database &db) {
            return db.fetchScalar(QStringLiteral("SELECT COALESCE(suggested_dest, '') || '|' || COALESCE(dest_source, '') "
                                                 "FROM groups WHERE id = ?"),
                                  {groupId})
                ->toText();
        });
    };
    const QString folder = m_dir.makeDir(QStringLiteral("chosen"));
    const AppCommandID change = test::registeredItem("changeGroupDestination");
    EXPECT_EQ(action(change)->text(), QStringLiteral("更改目标文件夹…"));

    // Cancelled: nothing written.
    trigger(change);
    ASSERT_EQ(m_panelRequests.size(), 1u);
    EXPECT_EQ(m_panelRequests[0].panel, Panel::GroupDestination);
    m_panelRequests[0].answer({});
    test::drainEvents();
    EXPECT_EQ(destination(), QStringLiteral("|"));

    // Answered while the space places new files: refused like every other order change.
    trigger(change);
    open()->editGate().beginIngestPlacement();
    m_panelRequests[1].answer({QUrl::fromLocalFile(folder)});
    test::drainEvents();
    EXPECT_EQ(destination(), QStringLiteral("|"));
    open()->editGate().endIngestPlacement();

    // Answered: the group's own folder, undoable.
    trigger(change);
    ASSERT_EQ(m_panelRequests.size(), 3u);
    m_panelRequests[2].answer({QUrl::fromLocalFile(folder + QStringLiteral("/"))});
    test::drainEvents();
    EXPECT_EQ(destination(), folder + QStringLiteral("|user"));
    ASSERT_TRUE(open()->history().canUndoCanvasMutation());
}

TEST_F(MenuWiringTest, UndoAndRedoNameTheirStepAndAnswerCtrlZAndCtrlShiftZ)
{
    // The system's number locale is English while the interface speaks Chinese: names follow the interface.
    const QLocale systemLocale;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const auto restoreLocale = qScopeGuard([&] { QLocale::setDefault(systemLocale); });
    const AppCommandID undo = test::registeredItem("undo");
    const AppCommandID redo = test::registeredItem("redo");
    ASSERT_NE(action(undo), nullptr);
    EXPECT_EQ(action(undo)->text(), QStringLiteral("撤销"));
    EXPECT_FALSE(enabled(undo)) << "nothing to undo yet";
    EXPECT_EQ(action(redo)->text(), QStringLiteral("重做"));
    EXPECT_FALSE(enabled(redo));
    EXPECT_EQ(action(undo)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
    EXPECT_EQ(action(redo)->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    QMenu *edit = m_window->menus()->menu(AppCommandMenu::Edit);
    ASSERT_TRUE(edit->actions().contains(action(undo)));
    ASSERT_TRUE(edit->actions().contains(action(redo)));

    selectCards({cardIds()[0], cardIds()[1]});
    trigger(test::registeredItem("groupCards"));
    // The new group asks for its name first; the user keeps the one it was given.
    auto *rename = m_window->findChild<GroupRenameDialog *>();
    ASSERT_NE(rename, nullptr);
    rename->done(QDialog::Rejected);
    test::drainEvents();
    ASSERT_EQ(groupCount(), 1);
    EXPECT_EQ(open()->publisher().snapshot().groups.first().name, QStringLiteral("新分组"));
    EXPECT_EQ(action(undo)->text(), QStringLiteral("撤销 建组『新分组』（2 张卡）"));
    EXPECT_TRUE(enabled(undo));
    EXPECT_FALSE(enabled(redo));

    // The keys reach the items from the canvas, which holds the focus.
    m_window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
    canvasView()->setFocus();
    ASSERT_EQ(open()->history().requestedHistoryCursor(), 1);
    QTest::keyClick(canvasView(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(open()->history().requestedHistoryCursor(), 0) << "Ctrl+Z did not reach the undo item";
    ASSERT_TRUE(test::spinUntil([&] { return groupCount() == 0; })) << "Ctrl+Z undid nothing";
    EXPECT_FALSE(enabled(undo));
    EXPECT_TRUE(enabled(redo));
    EXPECT_EQ(action(redo)->text(), QStringLiteral("重做 建组『新分组』（2 张卡）"));

    QTest::keyClick(canvasView(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(test::spinUntil([&] { return groupCount() == 1; })) << "Ctrl+Shift+Z redid nothing";
    EXPECT_TRUE(enabled(undo));
    EXPECT_FALSE(enabled(redo));
}

TEST_F(MenuWiringTest, MoveToGroupAndLayoutActOnTheChosenGroup)
{
    const QString groupId = makeGroup();
    // The layout entries act on the group of the moment the menu was built.
    const AppCommandID automatic = test::registeredItem("performGroupLayout", GroupLayoutAction::toggleAutomatic().name());
    QAction *item = action(automatic);
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->isChecked());
    trigger(automatic);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM groups WHERE session_id = ? AND auto_arrange = 1")), 1);
    EXPECT_TRUE(action(automatic)->isChecked());

    const QString loose = cardIds()[2];
    selectCards({loose, cardIds()[0]});
    trigger(AppCommandID::registered(QStringLiteral("moveCards"), groupId));
    EXPECT_EQ(m_db->read([&](Database &db) {
                  return db.fetchScalar(QStringLiteral("SELECT group_id FROM cards WHERE id = ?"), {loose})->toText();
              }),
              groupId);
}

TEST_F(MenuWiringTest, StowThenRestoreSwitchTheCommand)
{
    const AppCommandID stow = test::registeredItem("materializeGroupStow", "stowAll");
    makeGroup();
    trigger(stow);
    EXPECT_TRUE(open()->blockEditing().hasStowedGroups());
    EXPECT_EQ(action(stow), nullptr);
    trigger(test::registeredItem("materializeGroupStow", "restorePositions"));
    EXPECT_FALSE(open()->blockEditing().hasStowedGroups());
    EXPECT_NE(action(stow), nullptr);
}

TEST_F(MenuWiringTest, ACommandChosenFromAStaleMenuReadsTheSelectionAgain)
{
    selectCards({cardIds()[0], cardIds()[1]});
    QAction *group = action(test::registeredItem("groupCards"));
    ASSERT_TRUE(group->isEnabled());
    // The selection changes while the menu is open (its evaluation is not refreshed here).
    open()->selection().canvasViewDidChangeSelection({});
    group->trigger();
    test::drainEvents();
    EXPECT_EQ(groupCount(), 0);

    // The space turns read-only between the menu's evaluation and the click.
    selectCards({cardIds()[0]});
    QAction *remove = action(test::registeredItem("removeFromSpace"));
    ASSERT_TRUE(remove->isEnabled());
    open()->editGate().markArchived();
    remove->trigger();
    test::drainEvents();
    EXPECT_EQ(cardCount(), 3);
    // The menus follow the space while they are closed.
    EXPECT_FALSE(remove->isEnabled());
    open()->editGate().markActive();
    test::drainEvents();
    ASSERT_TRUE(remove->isEnabled());
    remove->trigger();
    test::drainEvents();
    EXPECT_EQ(cardCount(), 2);
}

TEST_F(MenuWiringTest, AssociationsToggleAndArchivedSpacesSheet)
{
    EXPECT_EQ(action(test::registeredItem("toggleShowAllAssociations"))->text(), QStringLiteral("显示所有关联"));
    trigger(test::registeredItem("toggleShowAllAssociations"));
    EXPECT_TRUE(open()->selection().showAllAssociations());
    EXPECT_EQ(action(test::registeredItem("toggleShowAllAssociations"))->text(), QStringLiteral("只显示所选的关联"));
    EXPECT_TRUE(action(test::registeredItem("toggleShowAllAssociations"))->isChecked());

    trigger(test::registeredItem("archivedSpaces"));
    EXPECT_EQ(m_model->presentedSheet(), AppModel::PresentedSheet::ArchivedSpaces);
    EXPECT_NE(m_window->sessionWindow()->archivedSpacesSheet(), nullptr);
}

TEST_F(MenuWiringTest, ShowHistoryOpensAndClosesTheHistoryDockUnlessTheAuditHoldsIt)
{
    const AppCommandID history = test::registeredItem("toggleHistory");
    QWidget *dock = m_window->sessionWindow()->rightDock(RightDock::History);
    ASSERT_NE(dock, nullptr);
    EXPECT_FALSE(dock->isVisible());
    EXPECT_EQ(action(history)->text(), QStringLiteral("显示历史"));

    trigger(history);
    EXPECT_EQ(open()->viewRequests().rightDock(), RightDock::History);
    EXPECT_TRUE(dock->isVisible());
    EXPECT_NE(dock->findChild<QWidget *>(QStringLiteral("historyDock")), nullptr);
    EXPECT_EQ(action(history)->text(), QStringLiteral("隐藏历史"));
    EXPECT_TRUE(action(history)->isChecked());

    trigger(history);
    EXPECT_EQ(open()->viewRequests().rightDock(), RightDock::None);
    EXPECT_FALSE(dock->isVisible());

    // While the audit holds the right edge the item is disabled, and a stale trigger changes nothing.
    QAction *stale = action(history);
    open()->audit().openAuditSession();
    test::drainEvents();
    EXPECT_FALSE(enabled(history));
    stale->trigger();
    test::drainEvents();
    EXPECT_EQ(open()->viewRequests().rightDock(), RightDock::None);
    EXPECT_FALSE(dock->isVisible());
}

TEST_F(MenuWiringTest, TheInspectorOutlineAndCompareItemsRunOnTheOpenSpace)
{
    const AppCommandID inspector = test::registeredItem("toggleInspector");
    const AppCommandID outline = test::registeredItem("toggleOutline");
    EXPECT_EQ(action(inspector)->text(), QStringLiteral("隐藏详情"));
    trigger(inspector);
    EXPECT_FALSE(open()->docks().inspectorOpen());
    EXPECT_EQ(action(inspector)->text(), QStringLiteral("显示详情"));
    trigger(inspector);
    EXPECT_TRUE(open()->docks().inspectorOpen());

    QWidget *dock = m_window->sessionWindow()->rightDock(RightDock::Outline);
    ASSERT_NE(dock, nullptr);
    trigger(outline);
    EXPECT_EQ(open()->viewRequests().rightDock(), RightDock::Outline);
    EXPECT_TRUE(dock->isVisible());
    EXPECT_EQ(action(outline)->text(), QStringLiteral("隐藏大纲"));
    trigger(test::registeredItem("toggleHistory"));
    EXPECT_EQ(open()->viewRequests().rightDock(), RightDock::History) << "one right dock: the history replaces it";
    EXPECT_FALSE(dock->isVisible());

    // While the audit holds the right edge, both toggles are disabled and say why.
    open()->audit().openAuditSession();
    test::drainEvents();
    for (const AppCommandID &id : {inspector, outline}) {
        EXPECT_FALSE(enabled(id)) << id.name().toStdString();
        EXPECT_EQ(action(id)->toolTip(), QStringLiteral("整理审阅进行中：先应用或关闭审阅栏"));
    }
    open()->audit().closeAuditDock();
    test::drainEvents();

    selectCards({cardIds()[0], cardIds()[1]});
    trigger(test::registeredItem("compare"));
    EXPECT_EQ(open()->viewRequests().compareRefs().size(), 2);
}

} // namespace
} // namespace zelvo
