// The main window's Edit ▸ 撤销 and Ctrl+Z over a space whose history mixes canvas steps and file operations: the
// newest action is what the item names and what the key takes back.

#include "app/shell/app_menu_bar.h"
#include "app/shell/main_window.h"
#include "kit/canvas_view/canvas_view.h"
#include "kit/coordinator/audit/audit.h"
#include "kit/coordinator/core/canvas_history.h"
#include "kit/coordinator/editing/group_editing.h"
#include "kit/coordinator/transfers/file_transfers.h"
#include "kit/database/database.h"
#include "kit/database/sql_value.h"
#include "tests/app/shell/app_shell_test_support.h"
#include "tests/app/shell/fake_command_host.h"
#include "tests/app/window/space_model_fixture.h"
#include "tests/support/scoped_environment.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

class UndoOrderWindowTest : public test::SpaceModelFixture
{
protected:
    void SetUp() override
    {
        QDir().mkpath(m_home.dataHome());
        m_spaceId = space(QStringLiteral("alpha"), 3);
        makeModel();
        m_window = std::make_unique<MainWindow>();
        m_window->resize(1200, 800);
        m_window->setModel(m_model);
        m_model->openWorkspace(m_spaceId);
        m_window->show();
        test::drainEvents();
        ASSERT_TRUE(open());
        ASSERT_TRUE(test::spinUntil([&] { return open()->publisher().snapshot().cards.size() == 3; }));
    }
    void TearDown() override
    {
        m_window.reset();
        test::drainEvents();
    }

    SessionCoordinator *open() const { return m_model->coordinator().get(); }
    QAction *action(const char *id)
    {
        m_window->menus()->refresh();
        return m_window->menus()->action(test::registeredItem(id));
    }
    qint64 groupCount()
    {
        return m_db->read([&](Database &db) {
            return db.fetchScalar(QStringLiteral("SELECT COUNT(*) FROM groups WHERE session_id = ?"), {m_spaceId})
                ->toInt64();
        });
    }
    CardRecord card(int index) const { return open()->publisher().snapshot().cards.at(index); }
    QString pathOf(const CardRecord &card) const
    {
        return open()->publisher().snapshot().refsById.value(card.fileRefId).currentPath;
    }

    // Declared first: the Trash of the test's own home receives the trashed file.
    test::TemporaryHome m_home;
    test::ScopedChineseTexts m_chinese;
    QString m_spaceId;
    std::unique_ptr<MainWindow> m_window;
};

TEST_F(UndoOrderWindowTest, CtrlZTakesBackATrashThatCameAfterACanvasStep)
{
    const CardRecord doomed = card(2);
    const QString doomedPath = pathOf(doomed);
    ASSERT_FALSE(doomedPath.isEmpty());
    ASSERT_TRUE(open()->groupEditing().createGroupSelecting({card(0).id, card(1).id}));
    ASSERT_EQ(groupCount(), 1);

    ASSERT_TRUE(QCoro::waitFor(open()->transfers().trashFiles({doomed.id})).has_value());
    ASSERT_FALSE(QFileInfo::exists(doomedPath));
    test::drainEvents();

    // The item names the trash, the newer action, and not the group made before it.
    EXPECT_EQ(action("undo")->text(), QStringLiteral("撤销 改动文件"));
    EXPECT_TRUE(action("undo")->isEnabled());

    m_window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
    auto *canvas = m_window->findChild<CanvasView *>();
    ASSERT_NE(canvas, nullptr);
    canvas->setFocus();
    QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(test::spinUntil([&] { return QFileInfo::exists(doomedPath); })) << "Ctrl+Z did not bring the file back";
    test::drainEvents();
    EXPECT_EQ(groupCount(), 1) << "the group made before the trash stays";

    // Then the group is the newest action left (once the file that came back is placed again).
    ASSERT_TRUE(test::spinUntil([&] { return action("undo")->isEnabled(); }));
    EXPECT_EQ(action("undo")->text(), QStringLiteral("撤销 建组『新分组』（2 张卡）"));
    QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(test::spinUntil([&] { return groupCount() == 0; }));
    EXPECT_TRUE(QFileInfo::exists(doomedPath));
}

} // namespace
} // namespace zelvo
