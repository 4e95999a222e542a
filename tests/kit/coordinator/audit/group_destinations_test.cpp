// Group destinations: the folder each group would use, the user's folder steps, keeping files in place, and the
// language anchor of generated folder names.

#include "tests/kit/coordinator/editing_fixture.h"

#include "kit/base/canonical_language.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/database/database.h"
#include "kit/database/source.h"

#include <QDir>
#include <QTemporaryDir>
#include <dlfcn.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace zelvo::test {
namespace {

/// While set, the path lookups of the C library made on this thread are counted. The lookups are taken over below
/// for the whole test program and passed on unchanged.
std::atomic<std::thread::id> destinationTracedThread{};
std::atomic<int> destinationTracedCalls{0};

void noteDestinationLookup()
{
    if (destinationTracedThread.load() == std::this_thread::get_id())
        ++destinationTracedCalls;
}

} // namespace
} // namespace zelvo::test

extern "C" char *realpath(const char *__restrict path, char *__restrict resolved) noexcept
{
    using Next = char *(*)(const char *, char *);
    static const auto next = reinterpret_cast<Next>(dlsym(RTLD_NEXT, "realpath"));
    zelvo::test::noteDestinationLookup();
    return next(path, resolved);
}

extern "C" int stat(const char *__restrict path, struct stat *__restrict info) noexcept
{
    using Next = int (*)(const char *, struct stat *);
    static const auto next = reinterpret_cast<Next>(dlsym(RTLD_NEXT, "stat"));
    zelvo::test::noteDestinationLookup();
    return next(path, info);
}

namespace zelvo::test {
namespace {

class GroupDestinationsTest : public EditingFixture
{
protected:
    Audit &audit() { return c().audit(); }
    void setDest(const QString &group, const QString &dest, Source source)
    {
        SessionStore(queue).setGroupDest(group, dest, source, sessionId);
    }
    /// Written behind the coordinator's back: read again, as a change of the space's settings has it read.
    void reread() { c().publisher().rebuild(RebuildReason::SearchSetMayChange); }
};

/// Counts the statements that run on the thread that made it.
struct GuiThreadStatements
{
    std::thread::id thread = std::this_thread::get_id();
    std::atomic<int> count = 0;

    static int note(unsigned, void *context, void *, void *)
    {
        auto &self = *static_cast<GuiThreadStatements *>(context);
        if (std::this_thread::get_id() == self.thread)
            ++self.count;
        return 0;
    }
};

TEST_F(GroupDestinationsTest, GeneratedFoldersHangOffTheBaseFolderElseTheFirstSource)
{
    QTemporaryDir source;
    ASSERT_TRUE(source.isValid());
    const QString parent = namedGroup("Work");
    const QString child = namedGroup("Taxes", parent);
    const QString own = namedGroup("Mine");
    setDest(own, "/home/u/Mine", Source::User);

    // Neither a base folder nor a source: only the group with its own folder has one.
    EXPECT_EQ(audit().effectiveGroupDests(), (QHash<QString, QString>{{own, "/home/u/Mine"}}));

    SessionStore(queue).setSourcePaths(sessionId, {source.path()});
    c().publisher().rebuild(RebuildReason::SearchSetMayChange);
    EXPECT_EQ(audit().effectiveGroupDests().value(child), source.path() + "/Work/Taxes");

    SessionStore(queue).setBaseDir(sessionId, QString("/base"));
    reread();
    const QHash<QString, QString> dests = audit().effectiveGroupDests();
    EXPECT_EQ(dests.value(parent), "/base/Work");
    EXPECT_EQ(dests.value(child), "/base/Work/Taxes");
    EXPECT_EQ(dests.value(own), "/home/u/Mine");
}

// A model's folder that is unsafe to move files to is no folder: the group falls back to its generated one. The
// user's own folder is theirs, whatever it is.
TEST_F(GroupDestinationsTest, UnusableModelFoldersCountAsAbsent)
{
    SessionStore(queue).setBaseDir(sessionId, QString("/base"));
    reread();
    const QString trash = QDir::homePath() + "/.local/share/Trash/files/Docs";
    struct Case
    {
        const char *name;
        QString dest;
        Source source;
        QString expected;
    };
    const std::vector<Case> cases = {
        {"a sound model folder", "/home/u/Docs", Source::Ai, "/home/u/Docs"},
        {"relative", "Docs", Source::Ai, "/base/甲"},
        {"climbing", "/home/u/../../etc", Source::Ai, "/base/甲"},
        {"a dot component", "/home/u/./Docs", Source::Ai, "/base/甲"},
        {"in a Trash folder", trash, Source::Ai, "/base/甲"},
        {"the user's own", "/home/u/./Docs", Source::User, "/home/u/./Docs"},
    };
    for (const Case &item : cases) {
        SCOPED_TRACE(item.name);
        coordinator.reset();
        const QString group = namedGroup("甲");
        setDest(group, item.dest, item.source);
        EXPECT_EQ(audit().effectiveGroupDests().value(group), item.expected);
        execute("DELETE FROM groups WHERE id = ?", {group});
    }
}

TEST_F(GroupDestinationsTest, ClearingIsUndoneBackToTheFolder)
{
    const QString group = namedGroup("甲");
    setDest(group, "/home/u/Docs", Source::User);
    audit().setGroupDestination(group, std::nullopt);
    EXPECT_EQ(labels(), QStringList({"清除『甲』的目标文件夹"}));
    EXPECT_EQ(groupRow(group)->suggestedDest, std::nullopt);
    undoLast();
    EXPECT_EQ(groupRow(group)->suggestedDest, QString("/home/u/Docs"));
}

TEST_F(GroupDestinationsTest, KeepingInPlaceTwiceIsTwoStepsBackToMoving)
{
    const QString group = namedGroup("甲");
    c();
    audit().toggleGroupKeepingFilesInPlace(group);
    EXPECT_EQ(groupRow(group)->action, GroupRecord::Action::Keep);
    audit().toggleGroupKeepingFilesInPlace(group);
    EXPECT_EQ(groupRow(group)->action, GroupRecord::Action::Move);
    EXPECT_EQ(labels(), QStringList({"保留『甲』在原位", "恢复『甲』的移动"}));
}

// A destination written while a review is open makes its plan stale: a group plan returns to the plan page, a
// direct move review closes.
TEST_F(GroupDestinationsTest, ChangingADestinationDropsAnOpenReview)
{
    const QString group = namedGroup("甲");
    for (const bool direct : {false, true}) {
        SCOPED_TRACE(direct);
        AuditTesting::setAuditSessionActive(audit(), true);
        AuditTesting::setPreflightDraft(audit(), PlanBuilder::Draft{});
        if (direct)
            AuditTesting::setPendingDirectoryMove(audit(), DirectoryMoveRequest{{}, "/d", std::nullopt});
        audit().setGroupDestination(group, direct ? QString("/two") : QString("/one"));
        EXPECT_FALSE(audit().preflightDraft().has_value());
        EXPECT_EQ(audit().auditSessionActive(), !direct);
    }
    // Nothing changes, nothing is dropped.
    AuditTesting::setPreflightDraft(audit(), PlanBuilder::Draft{});
    audit().setGroupDestination(group, QString("/two"));
    EXPECT_TRUE(audit().preflightDraft().has_value());
}

TEST_F(GroupDestinationsTest, TheAnchorIsTheStoredOneElseTheInterfacesAndAskingStoresNothing)
{
    execute("UPDATE app_meta SET value = 'en' WHERE key = 'language_anchor'");
    reread();
    EXPECT_EQ(audit().queryAnchor(), CanonicalLanguage::English);
    execute("DELETE FROM app_meta WHERE key = 'language_anchor'");
    reread();
    audit().queryAnchor();
    EXPECT_EQ(SessionStore(queue).languageAnchor(), std::nullopt);
}

// The dock asks for the destinations whenever it draws: the base folder and the anchor come with the published
// snapshot, and not one statement runs on the GUI thread for them.
TEST_F(GroupDestinationsTest, AskingForDestinationsRunsNoStatementOnTheGuiThread)
{
    SessionStore(queue).setBaseDir(sessionId, QString("/base"));
    execute("UPDATE app_meta SET value = 'en' WHERE key = 'language_anchor'");
    const QString group = namedGroup("Work");
    reread();
    GuiThreadStatements statements;
    queue->inDatabase(
        [&](Database &db) { sqlite3_trace_v2(db.handle(), SQLITE_TRACE_STMT, GuiThreadStatements::note, &statements); });
    const QHash<QString, QString> dests = audit().effectiveGroupDests();
    const CanonicalLanguage anchor = audit().queryAnchor();
    queue->inDatabase([](Database &db) { sqlite3_trace_v2(db.handle(), 0, nullptr, nullptr); });
    EXPECT_EQ(statements.count.load(), 0);
    EXPECT_EQ(dests.value(group), "/base/Work");
    EXPECT_EQ(anchor, CanonicalLanguage::English);
}

// Whether a model's folder lies in a Trash folder is found when the snapshot is read, on the worker: asking for the
// destinations touches no file on the GUI thread, and still leaves out the folder in the Trash.
TEST_F(GroupDestinationsTest, AskingForDestinationsLooksUpNoPathOnTheGuiThread)
{
    SessionStore(queue).setBaseDir(sessionId, QString("/base"));
    const QString inTrash = namedGroup("甲");
    const QString sound = namedGroup("乙");
    setDest(inTrash, QDir::homePath() + "/.local/share/Trash/files/Docs", Source::Ai);
    setDest(sound, "/home/u/Docs", Source::Ai);
    reread();
    destinationTracedCalls = 0;
    // The lookups do happen, where the snapshot is read (proof that the tracing sees them).
    destinationTracedThread = std::this_thread::get_id();
    (void)SnapshotPublisher::loadSnapshot(queue, sessionId);
    const int whenLoading = destinationTracedCalls.exchange(0);
    const QHash<QString, QString> dests = audit().effectiveGroupDests();
    destinationTracedThread = std::thread::id();
    EXPECT_GT(whenLoading, 0);
    EXPECT_EQ(destinationTracedCalls.load(), 0);
    EXPECT_EQ(dests.value(inTrash), "/base/甲");
    EXPECT_EQ(dests.value(sound), "/home/u/Docs");
}

TEST(GeneratedFolderNames, AdoptedWhenAComponentIsAnUntitledGroupNameOrItsNumberedForm)
{
    struct Case
    {
        QString toPath;
        bool adopts;
    };
    const std::vector<Case> cases = {
        {"/b/未命名组/a.txt", true},
        {"/b/Untitled Group 3/a.txt", true},
        {"/b/Untitled Group/Sub/a.txt", true},
        {"/b/未命名组 12/a.txt", true},
        {"/b/Untitled Groups/a.txt", false},
        {"/b/Untitled Group three/a.txt", false},
        {"/b/未命名组x/a.txt", false},
        {"/b/Work/Untitled Group", false}, // the file's own name is not a folder
        {"/b/Work/a.txt", false},
    };
    for (const Case &item : cases) {
        SCOPED_TRACE(item.toPath.toStdString());
        EXPECT_EQ(Audit::adoptsGeneratedGroupName(item.toPath), item.adopts);
    }
}

} // namespace
} // namespace zelvo::test
