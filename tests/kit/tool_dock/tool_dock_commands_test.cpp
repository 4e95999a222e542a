// The tool dock's operations through the registry, as `kitctl session play` runs them: items by desktop id, and the
// "dock" state with the draft, its error and the desktop's lookup counts.

#include "kit/commands/command_registry.h"
#include "kit/commands/command_space.h"
#include "kit/coordinator/docks/app_dock_controller.h"
#include "kit/dock/app_dock_system_performing.h"
#include "kit/store/session_store.h"
#include "tests/kit/coordinator/coordinator_fixture.h"
#include "tests/support/pool_drain.h"

#include <nlohmann/json.hpp>

#include <QDeadlineTimer>

#include <gtest/gtest.h>

namespace zelvo::test {
namespace {

using json = nlohmann::json;

/// Every file opens with one editor; Codex is installed.
class OneEditorDockSystem final : public AppDockSystemPerforming
{
public:
    std::optional<AppDockResolvedApplication> defaultApplicationForFileExtension(const QString &) const override
    {
        return app("org.test.editor");
    }
    std::optional<AppDockResolvedApplication> defaultApplicationForFile(const QUrl &) const override { return {}; }
    std::optional<AppDockResolvedApplication> installedApplication(const QString &id,
                                                                   const std::optional<QString> &) const override
    {
        return id == "org.test.editor" || id == "com.openai.codex" ? std::optional(app(id)) : std::nullopt;
    }
    std::optional<AppDockResolvedApplication> application(const QUrl &) const override { return {}; }
    bool open(const QList<QUrl> &files, const QUrl &) const override
    {
        // Counts files, not calls: one open of six files adds 6. It is mutable because the
        // interface's open() is const.
        opened += int(files.size());
        return true;
    }
    bool activateApplication(const QUrl &) const override { return true; }
    QSet<QUrl> applicationURLsAbleToOpen(const QList<QUrl> &, const QList<QUrl> &c) const override
    {
        // Each candidate is said to be able to open the files, so no drop is refused on that
        // ground.
        return {c.begin(), c.end()};
    }
    static AppDockResolvedApplication app(const QString &id)
    {
        return {id, id, QUrl::fromLocalFile("/apps/" + id + ".desktop"), {}};
    }
    mutable int opened = 0;
};

/// The space as `kitctl session play` gives it: work started off the GUI thread lands before the state is read.
class SettlingCommandSpace final : public CommandSpace
{
public:
    using CommandSpace::CommandSpace;
    void settle() override
    {
        // Events are served first so that queued calls can start their work, then the pools are
        // drained, and the last round delivers what the work posted back.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        drainPoolsServingEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
};

// Opens a coordinator on a space with one pinned application and six text files in one group, and
// waits until the dock has settled, so that each test starts from a complete "dock" state.
class ToolDockCommandsTest : public CoordinatorFixture
{
protected:
    void SetUp() override
    {
        CoordinatorFixture::SetUp();
        // Stored before the coordinator is created, because the dock reads the space's pins as it
        // opens.
        SessionStore(queue).pinApplication({"com.openai.codex", "Codex", "/apps/com.openai.codex.desktop"}, sessionId);
        group = addGroup();
        for (int i = 0; i < 6; ++i)
            paths.append(fileCard(work, QStringLiteral("f%1.txt").arg(i), group));
        SessionCoordinator::Services services;
        services.clock = clock;
        services.appDockSystem = system;
        services.applicationsAbleToOpen = [](const QStringList &, const QStringList &apps) {
            return QSet<QString>(apps.begin(), apps.end());
        };
        coordinator = SessionCoordinator::create(queue, sessionId, at(0), services);
        // The space's own pins are read off the GUI thread as it opens.
        QDeadlineTimer loaded(10000);
        // The pins come first: a check for lookups in flight made before they are loaded could
        // find none and end the waiting too early. Both loops share one deadline of ten seconds.
        while (!coordinator->appDock().hasLoadedStoredAppDockPins() && !loaded.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Then the desktop's answers for its pins and files land.
        while (coordinator->appDock().appDockLookupsInFlight() && !loaded.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        processEvents();

        space = std::make_unique<SettlingCommandSpace>(*coordinator);
    }

    // Looks the command up by id and runs it on the fixture's space, as a script would. The answer
    // holds the operation's "result" and, for the dock's operations, the state after it under
    // "dock".
    json run(const char *id, const json &arguments = json::object())
    {
        const CommandSpec *command = spaceCommandRegistry().find(QString::fromLatin1(id));
        EXPECT_NE(command, nullptr) << id;
        return CommandRegistry::run(*command, *space, arguments);
    }
    json urls() const
    {
        json list = json::array();
        for (const QString &path : paths)
            list.push_back(path.toStdString());
        return list;
    }

    TempDir work;
    QString group;
    QStringList paths;
    std::shared_ptr<OneEditorDockSystem> system = std::make_shared<OneEditorDockSystem>();
    std::shared_ptr<SessionCoordinator> coordinator;
    std::unique_ptr<CommandSpace> space;
};

// Six files are one more than the dock opens without asking, so the drop is accepted but held back
// as a pending request.
TEST_F(ToolDockCommandsTest, SixDroppedFilesWaitAndOpenOnceConfirmed)
{
    const json state = run("dock");
    ASSERT_EQ(state["pinnedItems"].size(), 1u);
    EXPECT_EQ(state["dynamicItems"][0]["bundleIdentifier"], "org.test.editor");
    EXPECT_EQ(state["dynamicItems"][0]["fileCount"], 6);
    EXPECT_TRUE(state.contains("lookups"));

    // The two drag commands must come before the drop: the first names the dragged files, the
    // second says that the drag has left the canvas.
    run("didBeginDraggingOut", {{"urls", urls()}});
    run("didChangeDraggingOut", {{"draggingOut", true}});
    const json dropped = run("handleAppDockItemDrop", {{"urls", urls()}, {"item", "org.test.editor"}});
    EXPECT_EQ(dropped["result"], true);
    EXPECT_EQ(dropped["dock"]["pendingAppDockOpenRequest"]["orderedFileRefIds"].size(), 6u);
    // The drop answered true, yet nothing was opened: true means taken on, not opened.
    EXPECT_EQ(system->opened, 0);
    // Confirmed twice on purpose. The first call opens the files and clears the request, the
    // second finds nothing to confirm, so the count stays at 6 instead of reaching 12.
    run("confirmPendingAppDockOpen");
    const json confirmed = run("confirmPendingAppDockOpen");
    EXPECT_EQ(system->opened, 6);
    EXPECT_TRUE(confirmed["dock"]["pendingAppDockOpenRequest"].is_null());

    // An item the dock does not know is an error of the call and is thrown, unlike a refusal,
    // which comes back as a false result.
    EXPECT_THROW(run("openAppDockFiles", {{"urls", urls()}, {"item", "org.unknown"}}), std::exception);
}

TEST_F(ToolDockCommandsTest, TheDraftAndItsErrorShowInTheState)
{
    // An empty card list is a request with nothing selected: it fails, leaves no draft and shows
    // its error case in the state.
    const json failed = run("requestAgentContext", {{"cards", json::array()}, {"item", "com.openai.codex"}});
    EXPECT_EQ(failed["result"], false);
    EXPECT_EQ(failed["dock"]["agentContextError"]["case"], "emptySelection");
    EXPECT_TRUE(failed["dock"]["pendingAgentContextDraft"].is_null());

    // A request that succeeds clears the earlier error and takes in the six files of the group.
    const json drafted = run("requestAgentContext", {{"group", group.toStdString()}, {"item", "com.openai.codex"}});
    EXPECT_EQ(drafted["result"], true);
    EXPECT_TRUE(drafted["dock"]["agentContextError"].is_null());
    EXPECT_EQ(drafted["dock"]["pendingAgentContextDraft"]["files"].size(), 6u);
    EXPECT_TRUE(run("cancelAgentContext")["dock"]["pendingAgentContextDraft"].is_null());
}

} // namespace
} // namespace zelvo::test
