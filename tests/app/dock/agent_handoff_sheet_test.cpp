// The hand-off from a real coordinator to the sheet and on to a desktop of its own (`StubDesktop`): the agent entry
// runs a stub program that records its arguments, with a stub task-list tool beside it. A group handed to the
// agent: "更改" lists the stub's tasks, "复制并打开" writes the manifest, copies the prompt and sends the task's link.

#include "app/dock/agent_handoff_sheet.h"
#include "kit/base/preferences.h"
#include "kit/coordinator/docks/agent_handoff.h"
#include "kit/coordinator/docks/app_dock_controller.h"
#include "kit/dock/xdg_app_dock_system.h"
#include "kit/store/session_store.h"
#include "tests/app/window/window_widget_support.h"
#include "tests/kit/coordinator/coordinator_fixture.h"
#include "tests/kit/tool_dock/stub_desktop.h"
#include "tests/kit/vocabulary/kit_localization_test_support.h"
#include "tests/support/qstring_printer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

namespace zelvo::test {
namespace {

// Runs the hand-off end to end on stubs. The fixture gives a stub desktop one task and one
// application entry, openSpace() creates a coordinator that finds that entry, and a follower on a
// plain window turns the coordinator's pending draft into a sheet and its error into an alert. The
// tests put groups, cards and the pin into the store before openSpace(), since the pins are read
// while the space loads. After that they act by clicks or coordinator calls and wait on the event
// loop before looking at the result.
constexpr const char *kHandoffTask = "11111111-2222-4333-8444-555555555555";

class AgentHandoffSheetTest : public CoordinatorFixture
{
protected:
    void SetUp() override
    {
        CoordinatorFixture::SetUp();
        desktop.oneTaskTool(kHandoffTask);
        entry = desktop.entry("com.openai.codex.desktop", "Codex", desktop.stub + " %u", "");
        // A temporary object can clear this cache because it is shared between instances; an
        // answer kept from an earlier desktop could otherwise hide the entry just written.
        XdgAppDockSystem().invalidateDefaultApplicationCache();
    }
    void TearDown() override
    {
        // Cleared while the stub desktop still exists, so that no later test is answered with its
        // entries.
        XdgAppDockSystem().invalidateDefaultApplicationCache();
        CoordinatorFixture::TearDown();
    }

    // Creates a coordinator on the fixture's session and spins the event loop until the pins are
    // loaded and no lookup is in flight. After ten seconds it returns anyway, so callers must
    // check that their item is available.
    std::shared_ptr<SessionCoordinator> openSpace()
    {
        SessionCoordinator::Services services;
        services.clock = clock;
        services.appDockSystem = std::make_shared<XdgAppDockSystem>(desktop.paths);
        auto coordinator = SessionCoordinator::create(queue, sessionId, at(0), services);
        QDeadlineTimer loaded(10000);
        // The pins are read and the applications looked up off the GUI thread.
        while ((!coordinator->appDock().hasLoadedStoredAppDockPins() || coordinator->appDock().appDockLookupsInFlight())
               && !loaded.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        processEvents();
        return coordinator;
    }

    // The sheet's outside effects, redirected into the fixture. It holds a pointer to `defaults`
    // and a lambda capturing `this`, so it must not be used after the fixture is gone.
    AgentContextSheetEnvironment environment()
    {
        AgentContextSheetEnvironment environment;
        environment.defaults = &defaults;
        // Returning true reports a successful copy; the list keeps each text, so a second copy
        // would show up too.
        environment.writeClipboard = [this](const QString &text) {
            clipboard.append(text);
            return true;
        };
        environment.revealFile = [](const QString &) {};
        environment.materialsRoot = materials.path();
        return environment;
    }

    ScopedKitTexts texts = ScopedKitTexts::withoutCatalogs();
    StubDesktop desktop;
    TempDir work;
    TempDir materials;
    TempDir scratch;
    // Needs `scratch` declared above it: members are initialised in declaration order, and the
    // path comes from that folder.
    Preferences defaults{scratch.filePath("defaults.ini")};
    QString entry;
    QStringList clipboard;
};

// Searches all descendants by object name and gives null when none matches. The default type
// accepts whatever widget carries the name; name a class only to reach its own members, as with
// QLabel's text.
template<typename T = QWidget>
T *handoffChild(const QWidget &root, const char *name)
{
    return root.findChild<T *>(QString::fromLatin1(name));
}

TEST_F(AgentHandoffSheetTest, AGroupReachesAnExistingTaskOfTheStubAgent)
{
    const QString group = addGroup();
    fileCard(work, "plan.txt", group);
    fileCard(work, "notes.txt", group);
    SessionStore(queue).pinApplication({"com.openai.codex", "Codex", entry}, sessionId);
    auto c = openSpace();
    const std::optional<AppDockItem> codex = c->appDock().item("com.openai.codex");
    ASSERT_TRUE(codex && codex->isAvailable());

    QWidget window;
    window.resize(800, 600);
    window.show();
    AgentHandoffSheet *follower = AgentHandoffSheet::follow(&window, *c, environment());
    // The group alone names what to hand over: no file list is given, which differs from the empty
    // list in the failure test below.
    ASSERT_TRUE(c->agentHandoff().requestAgentContext({}, group, std::nullopt, *codex));
    ASSERT_TRUE(settleUntil([&] { return follower->sheet() != nullptr; }));
    AgentContextSheet *sheet = follower->sheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    // One file for each card in the group: plan.txt and notes.txt.
    EXPECT_EQ(sheet->draft().files.size(), 2);

    QTest::mouseClick(handoffChild(*sheet, "changeTarget"), Qt::LeftButton);
    // The list arrives after the click, so both conditions are needed: loading has ended and a row
    // exists. On a timeout the sheet's own list error is printed.
    ASSERT_TRUE(settleUntil([&] { return !sheet->isLoading() && handoffChild(*sheet, "taskRow"); }))
        << sheet->listError().value_or(QString()).toStdString();
    ASSERT_EQ(sheet->tasks().size(), 1);
    QTest::mouseClick(handoffChild(*sheet, "taskRow"), Qt::LeftButton);
    settle();
    // QLabel returns its text with the markup, so the tags belong to the expected value.
    EXPECT_EQ(handoffChild<QLabel>(*sheet, "targetTitle")->text(), u"<b>Plan</b>");
    QTest::mouseClick(handoffChild(*sheet, "primaryButton"), Qt::LeftButton);
    // The materials alone do not end the wait, as the sheet may still be busy with the steps after
    // them.
    ASSERT_TRUE(settleUntil([&] { return sheet->materials() && !sheet->isBusy(); }));
    EXPECT_FALSE(sheet->error()) << sheet->error().value_or(QString()).toStdString();
    EXPECT_TRUE(QFile::exists(sheet->materials()->manifestURL));
    EXPECT_EQ(clipboard, QStringList{sheet->preparedPrompt()});
    EXPECT_TRUE(sheet->preparedPrompt().contains(sheet->materials()->manifestURL));
    const QList<QStringList> recorded = desktop.runs(1);
    ASSERT_EQ(recorded.size(), 1);
    // The entry's command ends in `%u`, so the stub receives a single argument: the link with the
    // chosen task's id at its end.
    EXPECT_EQ(recorded[0], QStringList{QStringLiteral("codex://threads/%1").arg(QString::fromLatin1(kHandoffTask))});

    // "完成" closes the sheet and drops the draft.
    QTest::mouseClick(handoffChild(*sheet, "secondaryButton"), Qt::LeftButton);
    settle();
    EXPECT_FALSE(c->agentHandoff().pendingAgentContextDraft());
    EXPECT_FALSE(follower->sheet());
}

TEST_F(AgentHandoffSheetTest, AFailedRequestShowsTheAlertAndADraftDroppedElsewhereClosesTheSheet)
{
    const QString group = addGroup();
    fileCard(work, "plan.txt", group);
    SessionStore(queue).pinApplication({"com.openai.codex", "Codex", entry}, sessionId);
    auto c = openSpace();
    const std::optional<AppDockItem> codex = c->appDock().item("com.openai.codex");
    ASSERT_TRUE(codex && codex->isAvailable());
    QWidget window;
    window.show();
    AgentHandoffSheet *follower = AgentHandoffSheet::follow(&window, *c, environment());

    // Nothing selected: the alert with the failure's sentence; closing it dismisses the error.
    EXPECT_FALSE(c->agentHandoff().requestAgentContext({}, std::nullopt, QStringList{}, *codex));
    settle();
    ASSERT_TRUE(follower->alert());
    EXPECT_EQ(follower->alert()->text(), u"无法准备材料");
    EXPECT_EQ(follower->alert()->informativeText(), u"请先选择文件或组。");
    // Plain text keeps characters such as `<` in a failure's sentence from being read as markup.
    EXPECT_EQ(follower->alert()->textFormat(), Qt::PlainText);
    follower->alert()->reject();
    settle();
    EXPECT_FALSE(c->agentHandoff().agentContextError());
    EXPECT_FALSE(follower->sheet());

    ASSERT_TRUE(c->agentHandoff().requestAgentContext({}, group, std::nullopt, *codex));
    ASSERT_TRUE(settleUntil([&] { return follower->sheet() != nullptr; }));
    // Cancelled on the coordinator and not by a button, so the follower has to notice that the
    // draft is gone.
    c->agentHandoff().cancelAgentContext();
    settle();
    EXPECT_FALSE(follower->sheet());
    // The window must have no sheet left as a child, not just a follower that has forgotten it.
    EXPECT_TRUE(window.findChildren<AgentContextSheet *>().isEmpty());
}

} // namespace
} // namespace zelvo::test
