// The tool dock and the agent hand-off against a desktop of their own: a temporary XDG tree whose entries run a stub
// program that records its arguments, and a stub task-list tool beside it.

#include "kit/coordinator/docks/agent_handoff.h"
#include "kit/coordinator/docks/app_dock_controller.h"
#include "kit/coordinator/view_requests/view_requests.h"
#include "kit/dock/agent_context_failure.h"
#include "kit/dock/agent_context_materials.h"
#include "kit/dock/codex_context_task_list.h"
#include "kit/dock/xdg_app_dock_system.h"
#include "kit/store/session_store.h"
#include "tests/kit/coordinator/coordinator_fixture.h"
#include "tests/kit/tool_dock/agent_handoff_waiting.h"
#include "tests/kit/tool_dock/stub_desktop.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <cstdio>

#include <gtest/gtest.h>

namespace zelvo::test {
namespace {

constexpr const char *kDesktopTask = "11111111-2222-4333-8444-555555555555";

class ToolDockDesktopTest : public CoordinatorFixture
{
protected:
    void SetUp() override
    {
        CoordinatorFixture::SetUp();
        // The task list: "initialize" answered, then the list request.
        desktop.oneTaskTool(kDesktopTask);
        desktop.entry("org.stub.desktop", "Stub", desktop.stub + " %F", "text/plain;");
        desktop.entry("com.openai.codex.desktop", "Codex", desktop.stub + " %u", "");
        desktop.writeFile("config/mimeapps.list", "[Default Applications]\ntext/plain=org.stub.desktop;\n");
        XdgAppDockSystem().invalidateDefaultApplicationCache();
    }
    void TearDown() override
    {
        XdgAppDockSystem().invalidateDefaultApplicationCache();
        CoordinatorFixture::TearDown();
    }

    std::shared_ptr<SessionCoordinator> openDock()
    {
        SessionCoordinator::Services services;
        services.clock = clock;
        services.appDockSystem = std::make_shared<XdgAppDockSystem>(desktop.paths);
        services.applicationsAbleToOpen = [](const QStringList &, const QStringList &apps) {
            return QSet<QString>(apps.begin(), apps.end());
        };
        auto coordinator = SessionCoordinator::create(queue, sessionId, at(0), services);
        // The space's own pins are read off the GUI thread as it opens.
        QDeadlineTimer loaded(10000);
        while (!coordinator->appDock().hasLoadedStoredAppDockPins() && !loaded.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Then the desktop's answers for its pins and files land.
        while (coordinator->appDock().appDockLookupsInFlight() && !loaded.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        processEvents();
        return coordinator;
    }

    StubDesktop desktop;
    TempDir work;
    TempDir materialsRoot;
};

TEST_F(ToolDockDesktopTest, ThreeCardsDroppedOnTheDefaultApplicationOpenInDropOrder)
{
    const QList<QUrl> files{QUrl::fromLocalFile(fileCard(work, "a.txt", std::nullopt)),
                            QUrl::fromLocalFile(fileCard(work, "b.txt", std::nullopt)),
                            QUrl::fromLocalFile(fileCard(work, "c.txt", std::nullopt))};
    auto c = openDock();
    const std::optional<AppDockItem> item = c->appDock().item("org.stub.desktop");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->fileCount, 3);
    const QList<QUrl> dropped{files[1], files[0], files[2]};
    c->viewRequests().canvasViewDidBeginDraggingOut(dropped);
    c->viewRequests().canvasViewDidChangeDraggingOut(true);
    ASSERT_TRUE(c->appDock().handleAppDockItemDrop(dropped, *item));
    const QList<QStringList> recorded = desktop.runs(1);
    ASSERT_EQ(recorded.size(), 1);
    EXPECT_EQ(recorded[0], (QStringList{files[1].toLocalFile(), files[0].toLocalFile(), files[2].toLocalFile()}));
}

TEST_F(ToolDockDesktopTest, AGroupHandedToTheAgentReachesItsTaskByLink)
{
    const QString group = addGroup();
    fileCard(work, "plan.txt", group);
    fileCard(work, "notes.txt", group);
    SessionStore(queue).pinApplication(
        {"com.openai.codex.desktop", "Codex", desktop.filePath("home/applications/com.openai.codex.desktop")},
        sessionId);
    auto c = openDock();
    // Pinned as the desktop names it (an entry dropped on the dock): its desktop-file id.
    const std::optional<AppDockItem> codex = c->appDock().item("com.openai.codex.desktop");
    ASSERT_TRUE(codex);
    ASSERT_TRUE(codex->isAvailable());

    ASSERT_TRUE(c->agentHandoff().requestAgentContext({}, group, std::nullopt, *codex));
    ASSERT_TRUE(awaitAgentContextDraft(*c));
    const AgentContextDraft draft = *c->agentHandoff().pendingAgentContextDraft();
    EXPECT_EQ(draft.files.size(), 2);

    // "更改": the tasks of the stub tool beside the entry's program; a name with markup stays text.
    const CodexContextTaskList::Page page
        = CodexContextTaskList::fetch(CodexContextTaskList::toolPath(draft.applicationURL), std::nullopt, 10);
    ASSERT_EQ(page.tasks.size(), 1);
    EXPECT_EQ(page.tasks[0].name, QStringLiteral("<b>Plan</b>"));
    const AgentContextTarget target = AgentContextTarget::existingTask(page.tasks[0]);

    // "复制并打开": the manifest written, the prompt on the (fake) clipboard, the link to the resolved entry.
    QString clipboard;
    const AgentContextMaterials materials = AgentContextMaterials::prepare(draft, target, materialsRoot.path());
    EXPECT_TRUE(QFile::exists(materials.manifestURL));
    clipboard = QStringLiteral("Read %1").arg(materials.manifestURL);
    const QString link = materials.link(draft.client, target, clipboard);
    EXPECT_EQ(link, QStringLiteral("codex://threads/%1").arg(QString::fromLatin1(kDesktopTask)));
    XdgAppDockSystem system(desktop.paths);
    ASSERT_TRUE(system.open({QUrl(link)}, QUrl::fromLocalFile(draft.applicationURL)));
    const QList<QStringList> recorded = desktop.runs(1);
    ASSERT_EQ(recorded.size(), 1);
    EXPECT_EQ(recorded[0], QStringList{link});
    EXPECT_FALSE(clipboard.isEmpty());
    c->agentHandoff().cancelAgentContext();
    EXPECT_FALSE(c->agentHandoff().pendingAgentContextDraft());
}

TEST_F(ToolDockDesktopTest, UntrustedInputLeavesNoFolderBehind)
{
    const QString group = addGroup();
    const QString replaced = fileCard(work, "replaced.txt", group);
    fileCard(work, "kept.txt", group);
    // Pinned as the agent applications' state names it: the client's own id, found under its entry's name.
    SessionStore(queue).pinApplication(
        {"com.openai.codex", "Codex", desktop.filePath("home/applications/com.openai.codex.desktop")}, sessionId);
    auto c = openDock();
    const std::optional<AppDockItem> codex = c->appDock().item("com.openai.codex");
    ASSERT_TRUE(codex && codex->isAvailable());
    ASSERT_TRUE(c->agentHandoff().requestAgentContext({}, group, std::nullopt, *codex));
    ASSERT_TRUE(awaitAgentContextDraft(*c));
    const AgentContextDraft draft = *c->agentHandoff().pendingAgentContextDraft();

    const auto failureOf = [&](const AgentContextTarget &target, const AgentContextMaterials::PromptBuilder &prompt) {
        try {
            AgentContextMaterials::prepare(draft, target, materialsRoot.path(), prompt);
        } catch (const AgentContextFailure &failure) {
            return std::optional(failure.failureCase());
        }
        return std::optional<AgentContextFailure::Case>();
    };
    // A prompt that makes the link too long.
    EXPECT_EQ(failureOf(AgentContextTarget::newTask(), [](const QString &) { return QString(9000, u'x'); }),
              AgentContextFailure::Case::LinkTooLong);
    EXPECT_TRUE(QDir(materialsRoot.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());

    // A file replaced by another at its path since the draft was taken.
    const QString replacement = work.writeFile("replacement.txt", "someone else's");
    ASSERT_EQ(::rename(QFile::encodeName(replacement).constData(), QFile::encodeName(replaced).constData()), 0);
    EXPECT_EQ(failureOf(AgentContextTarget::newTask(), {}), AgentContextFailure::Case::UnavailableFile);
    EXPECT_TRUE(QDir(materialsRoot.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());

    // Malformed tool output is the task list's failure, with a clear case.
    desktop.executable("bin/codex", "#!/bin/sh\nread -r line\nprintf 'not json\\n'\n");
    try {
        CodexContextTaskList::fetch(CodexContextTaskList::toolPath(draft.applicationURL), std::nullopt, 10);
        ADD_FAILURE() << "malformed output was taken";
    } catch (const AgentContextFailure &failure) {
        EXPECT_EQ(failure.failureCase(), AgentContextFailure::Case::TaskListUnavailable);
    }
}

} // namespace
} // namespace zelvo::test
