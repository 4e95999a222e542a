/*
 * Checks how ExternalFileImport::prepare decides which paths stay where they are and which are
 * copied, and what a failure leaves behind. The fixture gives each test its own tree, in which the
 * policy counts scratch as temporary and copies go below imports, one folder per copied item.
 * Refusals arrive as ExternalImportFailure with a case, file system errors as
 * ExternalImportFileError with an errno value, and a failed batch must leave no import folder.
 * Races and disk faults come from FaultInjectingFileSystem, passed as the last argument. Later
 * tests take finished batches through discard and append, then cover writing and discarding a
 * single shelf file.
 */
#include "kit/database/database.h"
#include "kit/database/database_queue.h"
#include "kit/import/external_file_import.h"
#include "tests/support/fakes/fault_injecting_file_system.h"
#include "tests/support/qstring_printer.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace zelvo {
namespace {

using test::TempDir;
using Case = ExternalImportFailure::Case;

// The marker text keeps a file that cannot be opened apart from an empty one, so a missing copy
// never passes for a copy of an empty file.
QByteArray importTestContents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void importTestLink(const QString &target, const QString &link)
{
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
}

class ExternalFileImportTest : public ::testing::Test
{
protected:
    /// Files in "scratch" are temporary; copies go below "imports".
    QString scratch(const QString &relative, const QByteArray &contents = "data")
    {
        return work.writeFile(QStringLiteral("scratch/") + relative, contents);
    }
    QStringList importFolders() const
    {
        // Hidden and System make dot-named leftovers, pipes and dangling links count too. A folder
        // that does not exist lists as empty, so the check also holds when an import fails before
        // making it.
        return QDir(imports).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
    /// Runs `body`, expects an import failure of `expected`, and that no import folder is left behind.
    void expectFailure(const std::function<void()> &body, Case expected)
    {
        // An exception of an unrelated type leaves this helper, skips the folder check below and
        // fails the test through the framework.
        try {
            body();
            ADD_FAILURE() << "nothing was thrown";
        } catch (const ExternalImportFailure &failure) {
            EXPECT_EQ(failure.failureCase(), expected) << failure.what();
        }
        EXPECT_EQ(importFolders(), QStringList());
    }

    // Declared before imports and policy, whose initialisers call work.filePath(); members are
    // initialised in this order.
    TempDir work;
    QString imports = work.filePath(QStringLiteral("imports"));
    // Scratch is the single temporary place listed, so a file under Documents, though in the same
    // tree, stays put unless a copy is forced.
    ExternalFileImportPolicy policy{{work.filePath(QStringLiteral("scratch"))}, false, work.path()};
};

TEST_F(ExternalFileImportTest, FilesInOrdinaryPlacesStayAndTemporaryOnesAreCopiedIntoFoldersOfTheirOwn)
{
    const QString kept = work.writeFile(QStringLiteral("Documents/report.pdf"), "report");
    const QString first = scratch(QStringLiteral("a/photo.png"), "first");
    const QString second = scratch(QStringLiteral("b/photo.png"), "second");
    // The same file twice, once through "..", counts once.
    const QString again = work.filePath(QStringLiteral("scratch/a/../a/photo.png"));

    const ExternalFileImport::Batch batch =
        ExternalFileImport::prepare({kept, first, again, second}, imports, policy, false);

    // Four paths go in and three come out, in input order: kept, the copy of first, the copy of
    // second. The path in again names the same file as first and adds nothing.
    ASSERT_EQ(batch.urls.size(), 3);
    EXPECT_EQ(batch.urls.at(0), kept);
    ASSERT_EQ(batch.directories.size(), 2);
    for (int i = 0; i < 2; ++i) {
        const QString copy = batch.urls.at(i + 1);
        EXPECT_EQ(QFileInfo(copy).fileName(), QStringLiteral("photo.png"));
        EXPECT_EQ(QFileInfo(copy).path(), batch.directories.at(i));
        EXPECT_EQ(QFileInfo(batch.directories.at(i)).path(), imports);
        EXPECT_FALSE(QUuid::fromString(QFileInfo(batch.directories.at(i)).fileName()).isNull());
        EXPECT_EQ(QFileInfo(batch.directories.at(i)).fileName(),
                  QFileInfo(batch.directories.at(i)).fileName().toUpper());
    }
    EXPECT_EQ(importTestContents(batch.urls.at(1)), QByteArray("first"));
    EXPECT_EQ(importTestContents(batch.urls.at(2)), QByteArray("second"));
    // An origin keeps the spelling that came first in the list, not the one through "..".
    EXPECT_EQ(batch.origins.value(batch.urls.at(1)), first);
    EXPECT_EQ(batch.origins.value(batch.urls.at(2)), second);
    EXPECT_FALSE(batch.origins.contains(kept));
    // Nothing half-written is left beside a copy.
    EXPECT_EQ(QDir(batch.directories.at(0)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("photo.png")});
}

TEST_F(ExternalFileImportTest, FoldersEmptyFilesAndForcedCopiesVerify)
{
    const QString folder = work.writeFile(QStringLiteral("Documents/album/sub/deep.txt"), "deep");
    work.writeFile(QStringLiteral("Documents/album/.hidden"), "");
    work.makeDir(QStringLiteral("Documents/album/empty"));
    const QString empty = scratch(QStringLiteral("empty.txt"), "");

    // Documents is no temporary place, so without forceCopy the album would stay put and only
    // empty.txt would be copied.
    const ExternalFileImport::Batch batch = ExternalFileImport::prepare(
        {work.filePath(QStringLiteral("Documents/album")), empty}, imports, policy, /*forceCopy*/ true);

    ASSERT_EQ(batch.urls.size(), 2);
    EXPECT_EQ(importTestContents(batch.urls.at(0) + QStringLiteral("/sub/deep.txt")), QByteArray("deep"));
    EXPECT_TRUE(QFileInfo::exists(batch.urls.at(0) + QStringLiteral("/.hidden")));
    EXPECT_TRUE(QFileInfo(batch.urls.at(0) + QStringLiteral("/empty")).isDir());
    EXPECT_EQ(QFileInfo(batch.urls.at(1)).size(), 0);
    EXPECT_EQ(importTestContents(folder), QByteArray("deep"));
}

TEST_F(ExternalFileImportTest, AMissingFileFailsTheBatchAndRemovesTheCopiesMadeSoFar)
{
    // The good file comes first in the list, so a copy of it may already exist when gone.pdf
    // fails; the batch is all or nothing.
    const QString copied = scratch(QStringLiteral("a.png"));
    try {
        ExternalFileImport::prepare({copied, work.filePath(QStringLiteral("Documents/gone.pdf"))}, imports, policy,
                                    false);
        ADD_FAILURE() << "a missing file was accepted";
    } catch (const ExternalImportFileError &error) {
        EXPECT_EQ(error.code(), ENOENT);
    }
    EXPECT_EQ(importFolders(), QStringList());
    EXPECT_TRUE(QFileInfo::exists(copied));
}

TEST_F(ExternalFileImportTest, LinksAndSpecialFilesAreRefusedAndNothingOutsideIsRead)
{
    const QString outside = work.writeFile(QStringLiteral("private/secret.txt"), "secret");
    scratch(QStringLiteral("withLink/a.txt"));
    importTestLink(outside, work.filePath(QStringLiteral("scratch/withLink/z-link")));
    expectFailure([&] { ExternalFileImport::prepare({work.filePath(QStringLiteral("scratch/withLink"))}, imports,
                                                    policy, false); },
                  Case::UnsupportedItem);

    // A link loop inside a folder.
    scratch(QStringLiteral("loop/a.txt"));
    // The link points back at the folder holding it, so a walk that followed links would go round
    // through loop/again/again without end.
    importTestLink(work.filePath(QStringLiteral("scratch/loop")), work.filePath(QStringLiteral("scratch/loop/again")));
    expectFailure([&] { ExternalFileImport::prepare({work.filePath(QStringLiteral("scratch/loop"))}, imports, policy,
                                                    false); },
                  Case::UnsupportedItem);

    // A named pipe.
    work.makeDir(QStringLiteral("scratch/pipe"));
    // Opening a pipe for reading waits for a writer, and there is none here, so the import has to
    // refuse it by its type instead of opening it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(work.filePath(QStringLiteral("scratch/pipe/fifo"))).constData(), 0600), 0);
    expectFailure([&] { ExternalFileImport::prepare({work.filePath(QStringLiteral("scratch/pipe"))}, imports, policy,
                                                    false); },
                  Case::UnsupportedItem);

    // Other input that is no file path.
    expectFailure([&] { ExternalFileImport::prepare({QStringLiteral("relative/a.png")}, imports, policy, false); },
                  Case::UnsupportedItem);
}

TEST_F(ExternalFileImportTest, AFolderIsNeverCopiedIntoItselfNorIntoATemporaryPlace)
{
    scratch(QStringLiteral("album/a.txt"));
    const QString inside = work.filePath(QStringLiteral("scratch/album/imports"));
    try {
        ExternalFileImport::prepare({work.filePath(QStringLiteral("scratch/album"))}, inside, policy, false);
        ADD_FAILURE() << "copied into itself";
    } catch (const ExternalImportFailure &failure) {
        // The destination lies in the temporary place too, which is refused first.
        EXPECT_EQ(failure.failureCase(), Case::TemporaryDestination);
    }
    // Under Documents only the rule against copying into itself is left. The copy is forced
    // because an ordinary folder would otherwise stay put and never meet that rule.
    const QString album = work.writeFile(QStringLiteral("Documents/album/a.txt"), "a");
    const QString own = work.filePath(QStringLiteral("Documents/album/imports"));
    try {
        ExternalFileImport::prepare({QFileInfo(album).path()}, own, policy, true);
        ADD_FAILURE() << "copied into itself";
    } catch (const ExternalImportFailure &failure) {
        EXPECT_EQ(failure.failureCase(), Case::UnsupportedItem);
    }
    EXPECT_EQ(QDir(own).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

TEST_F(ExternalFileImportTest, ASourceChangingDuringTheCopyFailsAsChanged)
{
    const QString growing = scratch(QStringLiteral("growing.log"), "first line\n");
    auto files = std::make_shared<FaultInjectingFileSystem>();
    // The hook runs after the copy call, so the source grows from 11 to 23 bytes between the copy
    // and whatever check follows it.
    files->afterCall = [&](FileSystem::Call call, const QString &, int) {
        if (call != FileSystem::Call::CopyFile)
            return;
        QFile file(growing);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("second line\n");
    };
    expectFailure([&] { ExternalFileImport::prepare({growing}, imports, policy, false, {}, files); },
                  Case::ChangedSource);
}

TEST_F(ExternalFileImportTest, ALinkAppearingMidCopyIsNeverFollowed)
{
    const QString outside = work.writeFile(QStringLiteral("private/secret.txt"), "secret");
    scratch(QStringLiteral("album/a.txt"));
    scratch(QStringLiteral("album/b.txt"));
    auto files = std::make_shared<FaultInjectingFileSystem>();
    // The swap has to happen in a hook: the folder holds only plain files when the import starts,
    // so a check made up front would pass.
    files->beforeCall = [&](FileSystem::Call call, const QString &path) {
        // While a.txt is copied, b.txt is swapped for a link to a private file.
        if (call != FileSystem::Call::CopyFile || !path.endsWith(QStringLiteral("/a.txt")))
            return;
        // symlink() fails with EEXIST on a name in use, so b.txt has to go first.
        QFile::remove(work.filePath(QStringLiteral("scratch/album/b.txt")));
        importTestLink(outside, work.filePath(QStringLiteral("scratch/album/b.txt")));
    };
    try {
        ExternalFileImport::prepare({work.filePath(QStringLiteral("scratch/album"))}, imports, policy, false, {},
                                    files);
        ADD_FAILURE() << "a folder holding a link was copied";
    } catch (const ExternalImportFailure &failure) {
        // Either case is accepted, because the import may notice the link itself or notice that
        // the folder is no longer what it was.
        EXPECT_TRUE(failure.failureCase() == Case::UnsupportedItem || failure.failureCase() == Case::ChangedSource)
            << failure.what();
    } catch (const ExternalImportFileError &error) {
        ADD_FAILURE() << error.what();
    }
    EXPECT_EQ(importFolders(), QStringList());
}

TEST_F(ExternalFileImportTest, AFullDiskLeavesNoPartialCopy)
{
    const QString big = scratch(QStringLiteral("big.bin"), QByteArray(256 * 1024, 'x'));
    auto files = std::make_shared<FaultInjectingFileSystem>();
    // The fault hits the CopyFile call with ENOSPC and asks for part of the data to be written
    // first, so that there is a partial file to clean up.
    FaultInjectingFileSystem::Fault full;
    full.call = FileSystem::Call::CopyFile;
    full.errorCode = ENOSPC;
    full.afterPartialCopy = true;
    files->addFault(full);
    try {
        ExternalFileImport::prepare({big}, imports, policy, false, {}, files);
        ADD_FAILURE() << "a failed copy was reported as saved";
    } catch (const ExternalImportFileError &error) {
        EXPECT_EQ(error.code(), ENOSPC);
    }
    EXPECT_EQ(importFolders(), QStringList());
    EXPECT_EQ(importTestContents(big).size(), 256 * 1024);
}

TEST_F(ExternalFileImportTest, ACancelledImportStopsAndRemovesItsFolders)
{
    const QString a = scratch(QStringLiteral("a.png"));
    const QString b = scratch(QStringLiteral("b.png"));
    // The callback answers false four times and true from the fifth call on, so the limit depends
    // on how often prepare() asks per file. If it asked fewer than five times in all, nothing
    // would be thrown and the test would fail; a change to the polling may need a new number here.
    int asked = 0;
    // Cancelled once the first file is copied.
    const auto cancelled = [&] { return ++asked > 4; };
    EXPECT_THROW(ExternalFileImport::prepare({a, b}, imports, policy, false, cancelled), ExternalImportCancelled);
    EXPECT_EQ(importFolders(), QStringList());
}

TEST_F(ExternalFileImportTest, AnUnreadableFolderFails)
{
    // Root can enter a folder of mode 0, so the error this test waits for would not come.
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    scratch(QStringLiteral("album/locked/a.txt"));
    const QString locked = work.filePath(QStringLiteral("scratch/album/locked"));
    // Mode 0 stops the folder from being listed. It goes back to 0700 after the try block, because
    // an ordinary user could not otherwise clear out the tree when the test ends.
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0), 0);
    try {
        ExternalFileImport::prepare({work.filePath(QStringLiteral("scratch/album"))}, imports, policy, false);
        ADD_FAILURE() << "an unreadable folder was copied";
    } catch (const ExternalImportFileError &error) {
        EXPECT_EQ(error.code(), EACCES);
    }
    ::chmod(QFile::encodeName(locked).constData(), 0700);
    EXPECT_EQ(importFolders(), QStringList());
}

TEST_F(ExternalFileImportTest, DiscardKeepsFoldersThatReferencesUseAndAllWhenTheUseCannotBeRead)
{
    // Three folders, each with a different fate below: a has no reference, b has one, and c has
    // only a lookalike beside it.
    const ExternalFileImport::Batch batch = ExternalFileImport::prepare(
        {scratch(QStringLiteral("a.png")), scratch(QStringLiteral("b.png")), scratch(QStringLiteral("c.png"))},
        imports, policy, false);
    ASSERT_EQ(batch.directories.size(), 3);

    // Unreadable: no "file_refs" table.
    const std::shared_ptr<DatabaseQueue> broken = DatabaseQueue::openInMemory();
    // A query on the dropped table fails. A folder whose use is unknown must stay, since deleting
    // it could lose a file that a reference still needs.
    broken->inDatabase([](Database &db) { db.execute(QStringLiteral("DROP TABLE IF EXISTS file_refs")); });
    batch.discard(broken, imports);
    EXPECT_EQ(importFolders().size(), 3);

    const std::shared_ptr<DatabaseQueue> db = DatabaseQueue::openInMemory();
    db->inDatabase([&](Database &database) {
        database.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS scratch_refs (current_path TEXT)"));
    });
    // Rebuilds the table with just two rows, so that nothing from an earlier call can keep a
    // folder. For a folder imports/C the second row is imports/C-other/c.png, which a bare prefix
    // test would wrongly match.
    const auto useOnly = [&](const QString &path) {
        db->inDatabase([&](Database &database) {
            database.execute(QStringLiteral("DROP TABLE IF EXISTS file_refs"));
            database.execute(QStringLiteral("CREATE TABLE file_refs (current_path TEXT)"));
            database.execute(QStringLiteral("INSERT INTO file_refs VALUES (?1)"), {path});
            // A sibling whose name starts like the folder's does not count as inside it.
            database.execute(QStringLiteral("INSERT INTO file_refs VALUES (?1)"),
                             {batch.directories.at(2) + QStringLiteral("-other/c.png")});
        });
    };
    useOnly(batch.urls.at(1));
    batch.discard(db, imports);
    EXPECT_EQ(importFolders(), QStringList{QFileInfo(batch.directories.at(1)).fileName()});

    // Without a database every folder of the batch goes.
    batch.discard(nullptr, imports);
    EXPECT_EQ(importFolders(), QStringList());
}

TEST_F(ExternalFileImportTest, DiscardCountsAReferenceThatReachesTheFolderThroughALink)
{
    QDir().mkpath(imports);
    const QString linked = work.filePath(QStringLiteral("linkedImports"));
    importTestLink(imports, linked);
    const ExternalFileImport::Batch batch =
        ExternalFileImport::prepare({scratch(QStringLiteral("a.png"))}, linked, policy, false);
    ASSERT_TRUE(batch.urls.at(0).startsWith(linked + QLatin1Char('/')));
    const std::shared_ptr<DatabaseQueue> db = DatabaseQueue::openInMemory();
    db->inDatabase([&](Database &database) {
        database.execute(QStringLiteral("DROP TABLE IF EXISTS file_refs"));
        database.execute(QStringLiteral("CREATE TABLE file_refs (current_path TEXT)"));
        database.execute(QStringLiteral("INSERT INTO file_refs VALUES (?1)"), {batch.urls.at(0)});
    });
    batch.discard(db, linked);
    // Both imports and linkedImports lead to one folder on disk. If only one side of the
    // comparison were resolved, the stored path would seem to lie elsewhere and the file would be
    // deleted.
    EXPECT_TRUE(QFileInfo::exists(batch.urls.at(0)));
}

TEST_F(ExternalFileImportTest, AppendKeepsTheFirstOriginOfACopy)
{
    ExternalFileImport::Batch first;
    first.urls = {QStringLiteral("/i/A/x")};
    first.directories = {QStringLiteral("/i/A")};
    first.origins = {{QStringLiteral("/i/A/x"), QStringLiteral("/tmp/x")}};
    ExternalFileImport::Batch second;
    second.urls = {QStringLiteral("/i/B/y")};
    second.directories = {QStringLiteral("/i/B")};
    // This batch claims another origin for /i/A/x, which first already has. The entry in first
    // wins, while /i/B/y, new to it, is added.
    second.origins = {{QStringLiteral("/i/A/x"), QStringLiteral("/tmp/other")},
                      {QStringLiteral("/i/B/y"), QStringLiteral("/tmp/y")}};
    first.append(second);
    EXPECT_EQ(first.urls, (QStringList{QStringLiteral("/i/A/x"), QStringLiteral("/i/B/y")}));
    EXPECT_EQ(first.directories, (QStringList{QStringLiteral("/i/A"), QStringLiteral("/i/B")}));
    EXPECT_EQ(first.origins.value(QStringLiteral("/i/A/x")), QStringLiteral("/tmp/x"));
    EXPECT_EQ(first.origins.value(QStringLiteral("/i/B/y")), QStringLiteral("/tmp/y"));
}

TEST_F(ExternalFileImportTest, WriteShelfImportRefusesBadNamesAndNeverReplaces)
{
    const QString folder = work.makeDir(QStringLiteral("imports/one"));
    const QString written = ApplyEngine::writeShelfImport("png", QStringLiteral("drop.png"), folder);
    EXPECT_EQ(importTestContents(written), QByteArray("png"));
    EXPECT_THROW(ApplyEngine::writeShelfImport("again", QStringLiteral("drop.png"), folder), ExternalImportFileError);
    EXPECT_EQ(importTestContents(written), QByteArray("png"));
    // Each of these would name the folder itself, its parent, or a place that is not directly
    // inside it, instead of a plain file in it.
    for (const QString &bad : {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("../x.png"),
                               QStringLiteral("a/b.png")})
        EXPECT_THROW(ApplyEngine::writeShelfImport("x", bad, folder), ExternalImportFailure) << bad.toStdString();

    // One file goes, only inside its folder, never the folder; a path leaving it through ".." stays.
    const QString elsewhere = work.writeFile(QStringLiteral("keep.txt"), "keep");
    // The folder is imports/one, so ../../keep.txt climbs to the root of the tree and names the
    // same file as elsewhere. A bare prefix check on the text would take it for a file inside the
    // folder.
    ApplyEngine::discardShelfImport(folder + QStringLiteral("/../../keep.txt"), folder);
    ApplyEngine::discardShelfImport(elsewhere, folder);
    EXPECT_TRUE(QFileInfo::exists(elsewhere));
    ApplyEngine::discardShelfImport(written, folder);
    EXPECT_FALSE(QFileInfo::exists(written));
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

} // namespace
} // namespace zelvo
