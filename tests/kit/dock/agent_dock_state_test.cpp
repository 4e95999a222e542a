/*
 * Checks the table of agent clients, the finder that looks for a client's desktop entry in XDG
 * data folders, and the state that joins stored pins with found applications. The finder tests
 * write real entry files under a temporary folder, while the state tests swap in a finder that
 * answers from a table in memory. Look-ups run off the GUI thread, so a state test sets the table,
 * starts a refresh, waits in settle() and then checks the result. Preferences outlive a single
 * state, so a second state built on the same ones stands for a later launch.
 */
#include "kit/dock/agent_dock_state.h"

#include "kit/base/named_pools.h"
#include "kit/base/preferences.h"
#include "kit/dock/agent_dock_application_finder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <mutex>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

// Creates the parent folders on demand and replaces an existing file, since WriteOnly truncates.
// Tests rely on this to change an entry they wrote earlier.
void writeAgentEntry(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A failed assertion leaves only this helper. It marks the test as failed, but the caller goes
    // on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Ends with a newline inside the [Desktop Entry] group, so a test can append a line such as
// "Hidden=true\n" and it counts as a key of that group.
const QByteArray agentApplicationEntry = "[Desktop Entry]\nType=Application\nName=Agent\nExec=agent %U\n";

/// A fake desktop: a data home and two data folders under a temporary folder.
struct AgentDesktop
{
    // Deletes the whole tree when the test ends. The folders below it exist only once
    // writeAgentEntry() has put an entry there.
    QTemporaryDir root;
    QString home() const { return root.filePath(QStringLiteral("home")); }
    QString first() const { return root.filePath(QStringLiteral("first")); }
    QString second() const { return root.filePath(QStringLiteral("second")); }
    XdgAgentDockApplicationFinder::Folders folders() const { return {home(), {first(), second()}}; }
    // The name may hold a subfolder: "vendor/chatgpt.desktop" gives
    // applications/vendor/chatgpt.desktop under the folder.
    QString entry(const QString &folder, const QString &name) const
    {
        return QDir(folder).filePath(QStringLiteral("applications/") + name);
    }
};

TEST(AgentDockClient, TableOfClients)
{
    QStringList ids;
    QStringList names;
    // Ids and names are gathered in table order, so the comparisons after the loop fix the order
    // of the clients as well as their texts.
    for (const AgentDockClient client : allAgentDockClients()) {
        ids.append(agentDockClientId(client));
        names.append(agentDockClientName(client));
        // Each id must lead back to its own client, which also rules out two clients sharing an
        // id.
        EXPECT_EQ(agentDockClientFromId(agentDockClientId(client)), client);
        EXPECT_FALSE(agentDockClientDesktopEntries(client).isEmpty());
    }
    EXPECT_EQ(ids, (QStringList{"claude", "codex", "chatgpt"}));
    // Ids and shown names do not run in parallel: "codex" is shown as "ChatGPT" and "chatgpt" as
    // "ChatGPT Classic".
    EXPECT_EQ(names, (QStringList{"Claude", "ChatGPT", "ChatGPT Classic"}));
    EXPECT_EQ(agentDockClientBundleIdentifier(AgentDockClient::Claude), "com.anthropic.claudefordesktop");
    // Ids match by exact letter case, and an unknown id gives no client instead of a default one.
    EXPECT_EQ(agentDockClientFromId("Claude"), std::nullopt);
}

TEST(XdgAgentDockApplicationFinder, DesktopEntriesDecideWhatIsInstalled)
{
    struct Case
    {
        const char *name;
        QByteArray content;
        bool installed;
    };
    // Most cases add one line to the valid entry, so that line alone decides the answer. The
    // TryExec=sh case needs a program named sh on the PATH of the test run.
    const QList<Case> cases = {
        {"an application", agentApplicationEntry, true},
        {"a hidden entry", agentApplicationEntry + "Hidden=true\n", false},
        {"a link, not an application", "[Desktop Entry]\nType=Link\nURL=https://example.org\n", false},
        {"no desktop entry group", "[Other]\nType=Application\n", false},
        {"keys of a later group do not count", "[Desktop Entry]\nName=A\n[Desktop Action x]\nType=Application\n", false},
        {"a TryExec program that is missing", agentApplicationEntry + "TryExec=/nonexistent/agent-program\n", false},
        {"a TryExec program on the path", agentApplicationEntry + "TryExec=sh\n", true},
        {"NoDisplay still counts", agentApplicationEntry + "NoDisplay=true\n", true},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        // The case name doubles as the file name, which gives each case a file of its own.
        const QString path = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".desktop"));
        writeAgentEntry(path, c.content);
        EXPECT_EQ(XdgAgentDockApplicationFinder::isInstalledEntry(path), c.installed) << c.name;
    }
    EXPECT_FALSE(XdgAgentDockApplicationFinder::isInstalledEntry(dir.filePath("missing.desktop")));
}

TEST(XdgAgentDockApplicationFinder, SearchesTheDataFoldersInOrder)
{
    AgentDesktop desktop;
    // One finder serves the whole test while files appear and change, so each look-up has to see
    // the disk as it is now and not an earlier answer.
    const XdgAgentDockApplicationFinder finder(desktop.folders());
    // No folder has been created yet. Missing data folders mean "not installed", not an error.
    EXPECT_EQ(finder.installedApplication(AgentDockClient::Codex, {}), std::nullopt);

    // Found in the second data folder.
    const QString system = desktop.entry(desktop.second(), "codex.desktop");
    writeAgentEntry(system, agentApplicationEntry);
    EXPECT_EQ(finder.installedApplication(AgentDockClient::Codex, {}), system);

    // The user's hidden entry of the same name hides the system's.
    writeAgentEntry(desktop.entry(desktop.home(), "codex.desktop"), agentApplicationEntry + "Hidden=true\n");
    // The search has to stop at the hidden entry. Going on to the next folder would find the
    // system's codex.desktop again.
    EXPECT_EQ(finder.installedApplication(AgentDockClient::Codex, {}), std::nullopt);

    // A more specific name wins over a later one.
    const QString specific = desktop.entry(desktop.first(), "com.openai.codex.desktop");
    writeAgentEntry(specific, agentApplicationEntry);
    // The name outranks the folder: com.openai.codex.desktop in the first data folder wins
    // although home, which is searched earlier, holds a hidden codex.desktop.
    EXPECT_EQ(finder.installedApplication(AgentDockClient::Codex, {}), specific);

    // Another client's entry is not this client's.
    EXPECT_EQ(finder.installedApplication(AgentDockClient::ChatGPT, {}), std::nullopt);

    writeAgentEntry(specific, agentApplicationEntry + "Icon=codex-icon\n");
    EXPECT_EQ(finder.iconName(specific), "codex-icon");
    // An entry without an Icon key gives an empty name.
    EXPECT_EQ(finder.iconName(system), "");
}

TEST(XdgAgentDockApplicationFinder, LastKnownPathOnlyWhenItIsTheClientsEntry)
{
    AgentDesktop desktop;
    const XdgAgentDockApplicationFinder finder(desktop.folders());
    // Lies in a subfolder of a data folder's "applications" and carries one of the client's file
    // names, so the last known path is accepted as it stands.
    const QString elsewhere = desktop.entry(desktop.second(), "vendor/chatgpt.desktop");
    writeAgentEntry(elsewhere, agentApplicationEntry);
    EXPECT_EQ(finder.installedApplication(AgentDockClient::ChatGPT, elsewhere), elsewhere);
    // The same entry outside the desktop's "applications" folders (dropped from a download folder, say) is a loose
    // file whose Exec is never run.
    for (const QString &loose : {desktop.root.filePath("opt/share/applications/chatgpt.desktop"),
                                 desktop.root.filePath("Downloads/chatgpt.desktop")}) {
        writeAgentEntry(loose, agentApplicationEntry);
        EXPECT_EQ(finder.installedApplication(AgentDockClient::ChatGPT, loose), std::nullopt) << loose.toStdString();
    }
    // Not one of the client's names, relative, or no longer an installed application.
    const QString stranger = desktop.root.filePath("opt/share/applications/editor.desktop");
    writeAgentEntry(stranger, agentApplicationEntry);
    EXPECT_EQ(finder.installedApplication(AgentDockClient::ChatGPT, stranger), std::nullopt);
    EXPECT_EQ(finder.installedApplication(AgentDockClient::ChatGPT, "share/applications/chatgpt.desktop"), std::nullopt);
    // The path is the one accepted above. Only its content has changed, so a remembered path is
    // checked anew on each look-up.
    writeAgentEntry(elsewhere, agentApplicationEntry + "Hidden=true\n");
    EXPECT_EQ(finder.installedApplication(AgentDockClient::ChatGPT, elsewhere), std::nullopt);
}

TEST(XdgAgentDockApplicationFinder, ReadsTheEnvironment)
{
    AgentDesktop desktop;
    const QByteArray previousDirs = qgetenv("XDG_DATA_DIRS");
    const QByteArray previousHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(desktop.home()));
    // The list is separated by colons. The relative first item has to drop out, which leaves two
    // folders in their given order.
    qputenv("XDG_DATA_DIRS", QFile::encodeName("relative/ignored:" + desktop.first() + ":" + desktop.second()));
    const XdgAgentDockApplicationFinder::Folders folders = XdgAgentDockApplicationFinder::Folders::fromEnvironment();
    const QString entry = desktop.entry(desktop.second(), "claude-desktop.desktop");
    writeAgentEntry(entry, agentApplicationEntry);
    // The default constructor takes its folders from the environment, so the finder has to be
    // built while the variables still point into the temporary folder.
    const std::optional<QString> found = XdgAgentDockApplicationFinder().installedApplication(AgentDockClient::Claude, {});
    qputenv("XDG_DATA_DIRS", previousDirs);
    qputenv("XDG_DATA_HOME", previousHome);
    EXPECT_EQ(folders.dataHome, desktop.home());
    EXPECT_EQ(folders.dataDirs, (QStringList{desktop.first(), desktop.second()}));
    EXPECT_EQ(found, entry);
}

/// A finder answering from a table the test changes, counting its calls and the threads it ran on.
class TableAgentFinder final : public AgentDockApplicationFinder
{
public:
    // Runs on a worker thread during a refresh, so the lock covers both the reading of the table
    // and the notes left for the test.
    std::optional<QString> installedApplication(AgentDockClient client, const QString &lastKnownPath) const override
    {
        std::lock_guard lock(mutex);
        lastKnown.insert(client, lastKnownPath);
        // Stays true once set, so a single look-up on the GUI thread is enough to fail the check,
        // whichever client it was for.
        onGuiThread = onGuiThread || QThread::currentThread() == qApp->thread();
        const auto found = installed.constFind(client);
        return found == installed.constEnd() ? std::nullopt : std::optional(*found);
    }

    // Guards the fields below. A test must hold it to change the table while a refresh may be
    // running; after settle() the tests write without it.
    mutable std::mutex mutex;
    QHash<AgentDockClient, QString> installed;
    // Holds the path given in the latest look-up for each client; an earlier one is overwritten.
    mutable QHash<AgentDockClient, QString> lastKnown;
    mutable bool onGuiThread = false;
};

struct AgentStateFixture : ::testing::Test
{
    // Must stay above preferences, whose initializer takes its file path from this folder. Members
    // are built in the order they are declared.
    QTemporaryDir dir;
    Preferences preferences{dir.filePath("prefs.ini")};
    std::shared_ptr<TableAgentFinder> finder = std::make_shared<TableAgentFinder>();

    // Waits until no refresh is running. The answer arrives through the event loop, which does not
    // turn between the check and the creation of the spy, so the signal cannot slip past. An idle
    // state returns at once, because waiting for a signal that never comes would fail after five
    // seconds.
    static void settle(AgentDockState &state)
    {
        if (!state.isRefreshing())
            return;
        QSignalSpy finished(&state, &AgentDockState::refreshFinished);
        ASSERT_TRUE(finished.wait(5000));
    }
};

TEST_F(AgentStateFixture, StartsFromStoredPinsAndDetectsOffTheGuiThread)
{
    // Stored before the state is built, because its constructor reads the pins and starts the
    // first look-up.
    preferences.setValue("agentDock.pinned.codex", true);
    preferences.setValue("agentDock.pinned.claude", false);
    preferences.setValue("agentDock.path.chatgpt", "/old/chatgpt.desktop");
    finder->installed = {{AgentDockClient::Codex, "/apps/codex.desktop"}, {AgentDockClient::ChatGPT, "/apps/chatgpt.desktop"}};
    AgentDockState state(preferences, finder);
    // A stored false counts as not pinned, so claude is left out. The pins are there at once,
    // before detection has answered.
    EXPECT_EQ(state.pinned(), (QSet<AgentDockClient>{AgentDockClient::Codex}));
    EXPECT_TRUE(state.applications().isEmpty()); // detection has not answered yet
    settle(state);
    EXPECT_FALSE(finder->onGuiThread);
    // The stored path reaches the finder as a hint, though the finder may answer with another one.
    EXPECT_EQ(finder->lastKnown.value(AgentDockClient::ChatGPT), "/old/chatgpt.desktop");
    EXPECT_EQ(state.applications().value(AgentDockClient::Codex),
              (AppDockResolvedApplication{"com.openai.codex", "ChatGPT", QUrl::fromLocalFile("/apps/codex.desktop"), {}}));
    EXPECT_FALSE(state.isInstalled(AgentDockClient::Claude));
    // The paths found are written back, also when the user changes nothing.
    EXPECT_EQ(preferences.stringValue("agentDock.path.chatgpt"), "/apps/chatgpt.desktop");
    EXPECT_EQ(preferences.stringValue("agentDock.path.codex"), "/apps/codex.desktop");
    // A client that was not found gets no path key, not even an empty one.
    EXPECT_FALSE(preferences.contains("agentDock.path.claude"));
    // Asserted, not just expected, because first() on an empty list is undefined.
    ASSERT_EQ(state.installedPins().size(), 1);
    EXPECT_EQ(state.installedPins().first().bundleIdentifier, "com.openai.codex");
}

TEST_F(AgentStateFixture, RefreshAnnouncesOnlyADifferentAnswer)
{
    AgentDockState state(preferences, finder);
    settle(state);
    QSignalSpy changed(&state, &AgentDockState::changed);
    // The table is still empty, so the second answer equals the first and must stay silent.
    state.refresh();
    settle(state);
    EXPECT_EQ(changed.count(), 0);

    finder->installed.insert(AgentDockClient::Claude, "/apps/claude.desktop");
    state.refresh();
    settle(state);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(state.isInstalled(AgentDockClient::Claude));

    // An application that is gone disappears; its pin stays.
    state.setPinned(true, AgentDockClient::Claude);
    // Claude was pinned while it was still installed; setPinned() ignores a request to pin a
    // client that is not.
    finder->installed.clear();
    state.refresh();
    settle(state);
    EXPECT_FALSE(state.isInstalled(AgentDockClient::Claude));
    EXPECT_TRUE(state.isPinned(AgentDockClient::Claude));
    // Only clients both pinned and installed are listed, so the pin that was kept does not show up
    // while its application is gone.
    EXPECT_TRUE(state.installedPins().isEmpty());
}

TEST_F(AgentStateFixture, OnlyTheNewestOfOverlappingRefreshesApplies)
{
    AgentDockState state(preferences, finder);
    state.refresh();
    {
        // Needed here because the refreshes started by the constructor and by the call above may
        // be reading the table right now.
        std::lock_guard lock(finder->mutex);
        finder->installed.insert(AgentDockClient::Codex, "/apps/codex.desktop");
    }
    state.refresh();
    QSignalSpy finished(&state, &AgentDockState::refreshFinished);
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_FALSE(state.isRefreshing());
    // Codex entered the table before the last refresh began, so the newest answer must contain it.
    // An older answer may lack it and must not replace the newer one.
    EXPECT_TRUE(state.isInstalled(AgentDockClient::Codex));
    // Three refreshes were started, one by the constructor and two here, yet only one finish has
    // been announced by the time the state is idle.
    EXPECT_EQ(finished.count(), 1);
}

TEST_F(AgentStateFixture, PinWrites)
{
    finder->installed = {{AgentDockClient::Codex, "/apps/codex.desktop"}};
    AgentDockState state(preferences, finder);
    settle(state);
    QSignalSpy changed(&state, &AgentDockState::changed);

    // Not installed: nothing is written, nothing announced.
    state.setPinned(true, AgentDockClient::Claude);
    EXPECT_FALSE(preferences.contains("agentDock.pinned.claude"));
    EXPECT_FALSE(state.isPinned(AgentDockClient::Claude));
    EXPECT_EQ(changed.count(), 0);

    state.setPinned(true, AgentDockClient::Codex);
    // The fallback is the opposite of the expected value, here and in the checks below, so a
    // missing key cannot pass for a stored one.
    EXPECT_TRUE(preferences.boolValue("agentDock.pinned.codex", false));
    EXPECT_TRUE(state.isPinned(AgentDockClient::Codex));
    state.setPinned(false, AgentDockClient::Codex);
    // Off is stored as false, not removed.
    ASSERT_TRUE(preferences.contains("agentDock.pinned.codex"));
    EXPECT_FALSE(preferences.boolValue("agentDock.pinned.codex", true));
    EXPECT_FALSE(state.isPinned(AgentDockClient::Codex));
    // One signal for pinning and one for unpinning; the refused pin of Claude added none.
    EXPECT_EQ(changed.count(), 2);

    // Unpinning a client that is not installed is allowed.
    preferences.setValue("agentDock.pinned.chatgpt", true);
    // A second state on the same preferences picks up the pin just written, as its constructor
    // reads the stored values.
    AgentDockState reread(preferences, finder);
    settle(reread);
    reread.setPinned(false, AgentDockClient::ChatGPT);
    EXPECT_FALSE(preferences.boolValue("agentDock.pinned.chatgpt", true));
}

TEST_F(AgentStateFixture, LegacyPinsAreTakenOverOncePerClient)
{
    finder->installed = {{AgentDockClient::Codex, "/apps/codex.desktop"}};
    AgentDockState state(preferences, finder);
    settle(state);
    EXPECT_TRUE(state.pinned().isEmpty());
    // One pin that belongs to no agent client, then two for the same client with different paths,
    // to show that the first path is kept.
    const QList<AppDockPinnedApplication> legacy{{"org.editor.desktop", "Editor", "/apps/editor.desktop"},
                                                 {"com.openai.codex", "Codex", "/first/codex.desktop"},
                                                 {"com.openai.codex", "Codex", "/second/codex.desktop"}};
    state.inheritLegacyPins(legacy);
    EXPECT_EQ(state.pinned(), QSet<AgentDockClient>{AgentDockClient::Codex});
    EXPECT_TRUE(preferences.boolValue("agentDock.pinned.codex", false));
    // Checked before settle(), because the look-up that follows writes the path it finds,
    // /apps/codex.desktop, over this one.
    EXPECT_EQ(preferences.stringValue("agentDock.path.codex"), "/first/codex.desktop") << "the first pin's path";
    // Clients without a legacy pin are stored as false. A key that is present marks the client as
    // taken over, whatever its value.
    for (const char *key : {"agentDock.pinned.claude", "agentDock.pinned.chatgpt"}) {
        ASSERT_TRUE(preferences.contains(key)) << key;
        EXPECT_FALSE(preferences.boolValue(key, true)) << key;
    }
    settle(state);
    EXPECT_EQ(finder->lastKnown.value(AgentDockClient::Codex), "/first/codex.desktop");

    // Taken over once: a later launch ignores the spaces' pins, also after the user unpinned.
    state.setPinned(false, AgentDockClient::Codex);
    // Stands for the next launch. The codex key now exists as false, so the same legacy list must
    // not pin it again.
    AgentDockState later(preferences, finder);
    settle(later);
    later.inheritLegacyPins(legacy);
    EXPECT_TRUE(later.pinned().isEmpty());
    EXPECT_FALSE(preferences.boolValue("agentDock.pinned.codex", true));
}

TEST_F(AgentStateFixture, FirstLaunchWithoutLegacyPinsStoresEveryClientAsUnpinned)
{
    AgentDockState state(preferences, finder);
    // Called before the first look-up has answered, so storing the pins does not depend on what is
    // installed.
    state.inheritLegacyPins({});
    for (const AgentDockClient client : allAgentDockClients()) {
        ASSERT_TRUE(preferences.contains(AgentDockState::pinnedKey(client)));
        EXPECT_FALSE(preferences.boolValue(AgentDockState::pinnedKey(client), true));
    }
    EXPECT_TRUE(state.pinned().isEmpty());
    settle(state);
}

TEST_F(AgentStateFixture, APinnedDropPinsItsClientFromWhereItWasDropped)
{
    AgentDockState state(preferences, finder);
    settle(state);
    // Not an agent application: nothing is stored or looked for.
    state.pin({"org.editor.desktop", "Editor", QUrl::fromLocalFile("/apps/editor.desktop"), {}});
    EXPECT_FALSE(state.isRefreshing());
    // The finder's table is empty, so the constructor's own refresh has written no path keys
    // either.
    EXPECT_TRUE(preferences.keys().filter("agentDock.path.").isEmpty());

    {
        std::lock_guard lock(finder->mutex);
        finder->installed.insert(AgentDockClient::Claude, "/home/u/.local/share/applications/claude.desktop");
    }
    // The dropped identifier is a desktop entry name, "claude.desktop", and still leads to the
    // Claude client. The path is stored at once and the pin waits for the look-up.
    state.pin({"claude.desktop", "Claude (beta)", QUrl::fromLocalFile("/home/u/.local/share/applications/claude.desktop"), {}});
    EXPECT_EQ(preferences.stringValue("agentDock.path.claude"), "/home/u/.local/share/applications/claude.desktop");
    EXPECT_FALSE(state.isPinned(AgentDockClient::Claude)) << "pinned once the look-up found it";
    settle(state);
    EXPECT_TRUE(state.isPinned(AgentDockClient::Claude));
    EXPECT_EQ(finder->lastKnown.value(AgentDockClient::Claude), "/home/u/.local/share/applications/claude.desktop");
    EXPECT_EQ(state.applications().value(AgentDockClient::Claude).displayName, "Claude") << "the client's own name";

    // A client the look-up does not find is not pinned.
    state.pin({"com.openai.chat", "ChatGPT", QUrl::fromLocalFile("/gone/chatgpt.desktop"), {}});
    settle(state);
    EXPECT_FALSE(state.isPinned(AgentDockClient::ChatGPT));
    // A failed look-up leaves no key at all, not a stored false.
    EXPECT_FALSE(preferences.contains("agentDock.pinned.chatgpt"));
}

TEST_F(AgentStateFixture, EveryChangeRefreshesEachLiveDockWithForce)
{
    finder->installed = {{AgentDockClient::Codex, "/apps/codex.desktop"}};
    AgentDockState state(preferences, finder);
    // Collects who was told, in order, and whether the refresh was forced.
    QList<std::pair<QString, bool>> told;
    QObject first;
    // Held by pointer so that it can be destroyed in the middle of the test.
    auto second = std::make_unique<QObject>();
    state.observe(&first, [&](bool force) { told.append({"first", force}); });
    state.observe(second.get(), [&](bool force) { told.append({"second", force}); });
    // The same object may register twice; both callbacks run, each at its own place in the order
    // of registration.
    state.observe(&first, [&](bool force) { told.append({"again", force}); });
    settle(state); // finding codex is a change
    EXPECT_EQ(told, (QList<std::pair<QString, bool>>{{"first", true}, {"second", true}, {"again", true}}));

    told.clear();
    // Destroying an observer ends its callback without any explicit removal.
    second.reset();
    state.setPinned(false, AgentDockClient::Claude); // never pinned: still stored, still told
    EXPECT_EQ(told, (QList<std::pair<QString, bool>>{{"first", true}, {"again", true}}));
    // Lists one item per live registration, so the object registered twice appears twice.
    EXPECT_EQ(state.coordinators(), (QList<QObject *>{&first, &first}));

    told.clear();
    state.refresh(); // the same answer tells nobody
    settle(state);
    EXPECT_TRUE(told.isEmpty());
}

TEST_F(AgentStateFixture, ADestroyedStateIgnoresItsPendingRefresh)
{
    {
        // The constructor has started a look-up, and the state is gone at the end of this block
        // without waiting for it.
        AgentDockState state(preferences, finder);
    }
    NamedPools::drain();
    // Comes after the drain so that an answer posted by the look-up is delivered here, when its
    // state no longer exists. Reaching the end without a crash is the whole check.
    QCoreApplication::processEvents();
    SUCCEED();
}

} // namespace
} // namespace zelvo
