/*
 * Checks two lists that a store keeps for each space: pinned dock applications, and external files
 * and folders to ignore. The pin tests write a starting list straight into the session record,
 * call the store, and compare the list or the number of session writes. The ignore tests use two
 * spaces, so that a change leaking from one to the other would show, and follow paths as they move
 * from the file list into an ignored folder and back on revert.
 */
#include "tests/kit/store/store_fixture.h"

#include "kit/database/app_dock_pinned_application.h"
#include "kit/database/database_error.h"
#include "kit/database/ignored_external_file_record.h"

namespace zelvo {
namespace {

using test::expectStoreError;
using Pins = QList<AppDockPinnedApplication>;

// The defaults make two pins with the same identifier equal, so a case spells out a name or path
// only where it matters.
AppDockPinnedApplication app(const QString &bundle, const QString &name = "App", const QString &path = "/opt/app")
{
    return {bundle, name, path};
}

class SessionStorePins : public test::StoreFixture
{
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        id = createSpace("S");
    }

    void storePins(const Pins &pins)
    {
        // Bypasses pinApplication, so a test can start from a list that pinning would not leave
        // behind, such as one with the same application twice. The space must exist, as the
        // fetched record is dereferenced directly.
        queue->write([&](Database &db) {
            SessionRecord record = *SessionRecord::fetchOne(db, id);
            record.pinnedApplications = pins;
            record.update(db);
        });
    }

    QString id;
};

TEST_F(SessionStorePins, PinningAppendsOrRefreshesInPlace)
{
    struct Case
    {
        const char *what;
        Pins before;
        AppDockPinnedApplication pin;
        Pins after;
    };
    // In the duplicates case [a "A1", b, a "A2"] is pinned with a "A3": the first "a" keeps its
    // place and takes the new values, the second goes, and [a "A3", b] remains.
    const std::vector<Case> cases = {
        {"new application goes last", {app("a"), app("b")}, app("c"), {app("a"), app("b"), app("c")}},
        {"pinned application keeps its place with new values",
         {app("a"), app("b"), app("c")},
         app("b", "Bee", "/new/b"),
         {app("a"), app("b", "Bee", "/new/b"), app("c")}},
        {"later duplicates are dropped",
         {app("a", "A1"), app("b"), app("a", "A2", "/other")},
         app("a", "A3"),
         {app("a", "A3"), app("b")}},
        {"identifiers compare exactly", {app("org.x")}, app("ORG.X"), {app("org.x"), app("ORG.X")}},
        {"first pin", {}, app("a"), {app("a")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Replaces the whole list, so no case depends on the one before it.
        storePins(c.before);
        store.pinApplication(c.pin, id);
        EXPECT_EQ(store.session(id).pinnedApplications, c.after);
    }
}

TEST_F(SessionStorePins, EmptyBundleIdentifierIsIgnoredWithoutLookingTheSpaceUp)
{
    storePins({app("a")});
    // Counting starts after storePins, which writes the session itself.
    countSessionWrites();
    store.pinApplication(app(""), id);
    store.pinApplication(app(""), "GONE");
    EXPECT_EQ(sessionWrites(), 0);
    EXPECT_EQ(store.session(id).pinnedApplications, Pins({app("a")}));
}

TEST_F(SessionStorePins, UnpinRemovesEveryPinOfTheApplicationAndWritesOnlyOnChange)
{
    storePins({app("a"), app("b"), app("a", "A2")});
    countSessionWrites();
    store.unpinApplication("z", id);
    EXPECT_EQ(sessionWrites(), 0);

    store.unpinApplication("a", id);
    // Two pins go in one write, because the whole list is stored with the session record.
    EXPECT_EQ(sessionWrites(), 1);
    EXPECT_EQ(store.session(id).pinnedApplications, Pins({app("b")}));
}

class SessionStoreIgnores : public test::StoreFixture
{
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        id = createSpace("S");
        other = createSpace("Other");
    }

    QDateTime ignoredAt(const QString &path)
    {
        // The path must be on the first space's list, as the record is dereferenced directly.
        return queue->read([&](Database &db) { return IgnoredExternalFileRecord::fetchOne(db, id, path)->ignoredAt; });
    }

    QString id;
    QString other;
};

TEST_F(SessionStoreIgnores, IgnoringAFileKeepsItsFirstTime)
{
    store.ignoreNewFile(id, "/x/a.txt", at(1));
    // a.txt is already listed with at(1) and keeps that time; only b.txt gets at(2).
    store.ignoreNewFiles(id, {"/x/a.txt", "/x/b.txt"}, at(2));
    store.ignoreNewFile(other, "/x/c.txt", at(3));

    EXPECT_EQ(store.ignoredNewFilePaths(id), QSet<QString>({"/x/a.txt", "/x/b.txt"}));
    EXPECT_EQ(ignoredAt("/x/a.txt"), at(1));
    EXPECT_EQ(ignoredAt("/x/b.txt"), at(2));
    EXPECT_TRUE(store.ignoredNewFilePaths("GONE").isEmpty());

    // A path that is not listed does not make the removal fail.
    store.removeIgnoredNewFiles(id, {"/x/a.txt", "/x/not-listed"});
    EXPECT_EQ(store.ignoredNewFilePaths(id), QSet<QString>({"/x/b.txt"}));
    EXPECT_EQ(store.ignoredNewFilePaths(other), QSet<QString>({"/x/c.txt"}));
}

TEST_F(SessionStoreIgnores, AFailedBatchStoresNothing)
{
    EXPECT_THROW(store.ignoreNewFile("GONE", "/x/a.txt", at(1)), DatabaseError);
    EXPECT_THROW(store.ignoreDirectory("GONE", "/x", at(1)), DatabaseError);
    // The trigger lives on the queue's connection and refuses one path of the batch. In SQLite,
    // RAISE(ABORT) undoes only the statement that fired it, so the empty list below shows that
    // nothing from other statements of the batch survives either.
    queue->inDatabase([](Database &db) {
        db.execute("CREATE TEMP TRIGGER refuse_bad BEFORE INSERT ON ignored_new_files "
                   "WHEN NEW.normalized_path = '/bad' BEGIN SELECT RAISE(ABORT, 'no'); END");
    });
    EXPECT_THROW(store.ignoreNewFiles(id, {"/x/a.txt", "/bad"}, at(1)), DatabaseError);
    EXPECT_TRUE(store.ignoredNewFilePaths(id).isEmpty());
}

TEST_F(SessionStoreIgnores, IgnoringAFolderAbsorbsTheFilesBelowIt)
{
    struct Case
    {
        const char *what;
        QString folder;
    };
    for (const Case &c : {Case{"without slash", "/x/y"}, Case{"with slash", "/x/y/"}}) {
        SCOPED_TRACE(c.what);
        // Clears the folder of the previous round, so that each spelling starts with no ignored
        // folder.
        store.removeIgnoredDirectories(id, {"/x/y", "/x/y/"});
        // Three of these are near misses for the folder: its own path, a sibling that merely
        // starts with the same letters, and a path that differs in case. Only the two files below
        // "/x/y/" are absorbed.
        store.ignoreNewFiles(id, {"/x/y", "/x/y/a.txt", "/x/y/z/b.txt", "/x/yz/c.txt", "/X/y/d.txt"}, at(1));
        store.ignoreNewFile(other, "/x/y/e.txt", at(1));

        const QStringList absorbed = store.ignoreDirectory(id, c.folder, at(2));

        EXPECT_EQ(QSet<QString>(absorbed.begin(), absorbed.end()), QSet<QString>({"/x/y/a.txt", "/x/y/z/b.txt"}));
        // The set comparison ignores order but would also hide a path returned twice, which the
        // size rules out.
        EXPECT_EQ(absorbed.size(), 2);
        // The folder is stored as it was given, trailing slash included.
        EXPECT_EQ(store.ignoredDirectories(id), QSet<QString>({c.folder}));
        EXPECT_EQ(store.ignoredNewFilePaths(id), QSet<QString>({"/x/y", "/x/yz/c.txt", "/X/y/d.txt"}));
        EXPECT_EQ(store.ignoredNewFilePaths(other), QSet<QString>({"/x/y/e.txt"}));
    }
}

TEST_F(SessionStoreIgnores, RevertingABatchRestoresTheListsWithTheRevertTime)
{
    store.ignoreNewFiles(id, {"/x/y/a.txt", "/x/y/z/b.txt"}, at(1));
    // The action being undone: a file and a folder ignored together.
    store.ignoreNewFile(id, "/q/new.txt", at(2));
    // The returned paths have left the file list. The caller must keep them, since the revert
    // needs them to put the files back.
    const QStringList absorbed = store.ignoreDirectory(id, "/x/y", at(2));
    store.ignoreDirectory(id, "/kept", at(2));

    // Takes back the new file and the folder, then lists the absorbed files again. They get at(3)
    // and not their old at(1), because `absorbed` carries paths without times. "/kept" was ignored
    // at the same moment but is not named here, so it stays.
    store.revertIgnoreBatch(id, {"/q/new.txt"}, {"/x/y"}, absorbed, at(3));

    EXPECT_EQ(store.ignoredNewFilePaths(id), QSet<QString>({"/x/y/a.txt", "/x/y/z/b.txt"}));
    EXPECT_EQ(store.ignoredDirectories(id), QSet<QString>({"/kept"}));
    EXPECT_EQ(ignoredAt("/x/y/a.txt"), at(3));
    EXPECT_EQ(ignoredAt("/x/y/z/b.txt"), at(3));

    store.removeIgnoredDirectory(id, "/kept");
    EXPECT_TRUE(store.ignoredDirectories(id).isEmpty());
}

} // namespace
} // namespace zelvo
