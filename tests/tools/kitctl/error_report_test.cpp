/*
 * Checks how failures become text and JSON for the kitctl user. An exception travels as an
 * exception_ptr into errorReport, which builds an object under "error" with at least a kind and a
 * message, and into exitStatusFor, which picks the process status. Helpers word SQLite codes,
 * errno values and Trash problems. The blocked-item tests build plan drafts by hand and compare
 * the wording for one issue with the JSON list and the summary message made from the whole draft.
 * Several tests prepare real files, links and permission bits in a temporary folder, because the
 * wording depends on what is on disk.
 */
#include "tools/kitctl/blocked_items.h"
#include "tools/kitctl/command_line.h"
#include "tools/kitctl/database_access.h"
#include "tools/kitctl/error_report.h"

#include "kit/apply/apply_engine.h"
#include "kit/database/database_error.h"
#include "kit/database/startup_error.h"
#include "kit/store/store_error.h"
#include "tests/support/temp_dir.h"

#include <QFile>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvo::kitctl {
namespace {

using nlohmann::json;

TEST(ErrorReport, DatabaseErrorsNameTheirCauseWithoutTheStatement)
{
    // A row pairs a SQLite result code, primary or extended, with the exact sentence expected for
    // it.
    struct Case
    {
        int code;
        const char *words;
    };
    // SQLITE_READONLY and SQLITE_READONLY_DIRECTORY share the primary code 8 (the second is 8 |
    // 6<<8 = 1544) yet need different sentences, so the extended code has to be looked at before
    // it is reduced. SQLITE_IOERR_WRITE shows the other direction: an extended code worded like
    // its whole family. BUSY and LOCKED share one sentence.
    const Case cases[] = {
        {SQLITE_READONLY, "the database file is read-only"},
        {SQLITE_READONLY_DIRECTORY, "the data folder is read-only"},
        {SQLITE_CANTOPEN, "the database file cannot be opened"},
        {SQLITE_BUSY, "the database is in use by another process"},
        {SQLITE_LOCKED, "the database is in use by another process"},
        {SQLITE_FULL, "the disk is full"},
        {SQLITE_IOERR_WRITE, "the disk reported an input/output error"},
        {SQLITE_CORRUPT, "the database file is damaged"},
        {SQLITE_NOTADB, "the file is not a database"},
    };
    for (const Case &c : cases) {
        // The third argument is the SQL statement. It is given here so that the last check in the
        // loop can prove it does not reach the report.
        const DatabaseError error(c.code, QStringLiteral("sqlite says"), QStringLiteral("INSERT INTO t VALUES (?)"));
        EXPECT_EQ(databaseErrorInWords(error), QString::fromLatin1(c.words)) << c.code;
        const json report = errorReport(std::make_exception_ptr(error));
        EXPECT_EQ(report["error"]["kind"], "database");
        EXPECT_EQ(report["error"]["message"], c.words);
        // The search covers the whole serialized report, so the statement would be found under an
        // unexpected key as well as in the message.
        EXPECT_EQ(report.dump().find("INSERT"), std::string::npos) << report.dump();
    }
}

TEST(ErrorReport, AWriteRefusedInAReadOnlyFolderBlamesTheFolder)
{
    // Root can write to a folder whatever its mode bits say, so the folder would not count as
    // read-only and both expectations would fail.
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    test::TempDir dir;
    const QString folder = dir.makeDir(QStringLiteral("data"));
    const QString path = folder + QStringLiteral("/db.sqlite");
    // Mode 0500 leaves listing and entering allowed but takes writing away. The database file
    // itself is never created, so only the folder can explain the refusal.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0500), 0);
    // Without a path, SQLITE_CANTOPEN reads "the database file cannot be opened", as the table
    // above shows. Passing the path lets the folder be examined, and its state then outranks the
    // code.
    EXPECT_EQ(databaseErrorInWords(DatabaseError(SQLITE_CANTOPEN, QStringLiteral("unable to open")), path),
              QStringLiteral("the data folder is read-only"));
    // EXPECT rather than ASSERT keeps the test running after a mismatch, so the folder gets its
    // write permission back at the end.
    EXPECT_EQ(databaseErrorInWords(DatabaseError(SQLITE_READONLY, QStringLiteral("readonly")), path),
              QStringLiteral("the data folder is read-only"));
    ::chmod(QFile::encodeName(folder).constData(), 0700);
}

TEST(ErrorReport, FileErrorsAreWordsNotErrnoTexts)
{
    EXPECT_EQ(fileErrorInWords(ENOENT), QStringLiteral("it does not exist"));
    EXPECT_EQ(fileErrorInWords(EACCES), QStringLiteral("permission is denied"));
    EXPECT_EQ(fileErrorInWords(EROFS), QStringLiteral("the file system is read-only"));
    EXPECT_EQ(fileErrorInWords(ENOSPC), QStringLiteral("the disk is full"));
    // Guards against the system's own English text for ENOENT leaking into the sentence.
    EXPECT_FALSE(fileErrorInWords(ENOENT).contains(QStringLiteral("No such file")));
}

TEST(ErrorReport, EachErrorTypeKeepsItsKindAndExitStatus)
{
    // The error is held as an exception_ptr so that unrelated exception types fit into one table.
    struct Case
    {
        std::exception_ptr error;
        const char *kind;
        int status;
    };
    // A CommandError carries its own kind in its first argument, while engine and store errors get
    // a fixed kind for their family. The runtime_error row covers the fallback: a foreign
    // exception is still reported, as "failed". Only the usage error has a status of its own.
    const Case cases[] = {
        {std::make_exception_ptr(UsageError(QStringLiteral("usage: x"))), "usage", kExitUsage},
        {std::make_exception_ptr(CommandError(QStringLiteral("missingDatabase"), QStringLiteral("no file"))),
         "missingDatabase", kExitFailure},
        {std::make_exception_ptr(ApplyEngine::EngineError::planNotFound(QStringLiteral("P"))), "engine", kExitFailure},
        {std::make_exception_ptr(SessionStore::StoreError::sessionNotFound(QStringLiteral("S"))), "store",
         kExitFailure},
        {std::make_exception_ptr(std::runtime_error("boom")), "failed", kExitFailure},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(errorReport(c.error)["error"]["kind"], c.kind);
        EXPECT_EQ(exitStatusFor(c.error), c.status) << c.kind;
    }
}

TEST(ErrorReport, ADamagedDatabaseListsItsRecoveryCopies)
{
    // Beyond kind and message, this error adds two fields to the report: the path of the damaged
    // file and the list of copies.
    const json report = errorReport(std::make_exception_ptr(DatabaseManager::StartupError::damagedDatabase(
        QStringLiteral("/d/db.sqlite"), {QStringLiteral("/d/new.sqlite"), QStringLiteral("/d/old.sqlite")},
        QStringLiteral("database disk image is malformed"))));
    EXPECT_EQ(report["error"]["kind"], "damagedDatabase");
    EXPECT_EQ(report["error"]["path"], "/d/db.sqlite");
    // Array comparison is ordered, so the copies must appear in the order in which they were
    // handed over.
    EXPECT_EQ(report["error"]["recoveryCopies"], json::array({"/d/new.sqlite", "/d/old.sqlite"}));
}

TEST(ErrorReport, EveryCoreErrorIsCaughtAsTheOneBase)
{
    // One sample from the engine, the store, the database layer and the command line. A new error
    // family belongs here too, to prove that a single handler catches it.
    const std::exception_ptr errors[] = {
        std::make_exception_ptr(ApplyEngine::EngineError::emptyDraft()),
        std::make_exception_ptr(SessionStore::StoreError::emptyName(QStringLiteral("S"))),
        std::make_exception_ptr(DatabaseError(SQLITE_BUSY, QStringLiteral("busy"))),
        std::make_exception_ptr(CommandError(QStringLiteral("k"), QStringLiteral("m"))),
    };
    for (const std::exception_ptr &error : errors) {
        try {
            // An exception_ptr cannot be inspected directly; rethrowing it is what lets the
            // handlers below test its type.
            std::rethrow_exception(error);
        } catch (const Error &caught) {
            EXPECT_STRNE(caught.what(), "");
        } catch (...) {
            // Reached when a type does not derive from Error, which would slip past code that
            // catches only that base.
            ADD_FAILURE() << "not a zelvo::Error";
        }
    }
}

TEST(ErrorReport, TheTrashFolderProblemIsNamed)
{
    // A row builds one state of the Trash folder and names the fragment that the resulting problem
    // must contain.
    struct Case
    {
        const char *label;
        std::function<void(const test::TempDir &)> prepare;
        /// Empty: the Trash is usable.
        QString problem;
    };
    // A Trash folder that does not exist yet counts as usable. A plain file blocks it at either
    // level, as Trash itself or as the "files" folder within it, and both give the same wording.
    const Case cases[] = {
        {"usable", [](const test::TempDir &dir) { dir.makeDir(QStringLiteral("Trash/files")); dir.makeDir(QStringLiteral("Trash/info")); }, {}},
        {"not made yet", [](const test::TempDir &) {}, {}},
        {"a file", [](const test::TempDir &dir) { dir.writeFile(QStringLiteral("Trash"), "x"); },
         QStringLiteral("is not a folder")},
        {"files is a file", [](const test::TempDir &dir) { dir.writeFile(QStringLiteral("Trash/files"), "x"); },
         QStringLiteral("is not a folder")},
        {"not writable",
         [](const test::TempDir &dir) {
             ::chmod(QFile::encodeName(dir.makeDir(QStringLiteral("Trash"))).constData(), 0500);
         },
         QStringLiteral("is not writable")},
    };
    for (const Case &c : cases) {
        // Permissions do not bind the superuser.
        if (::geteuid() == 0 && std::string_view(c.label) == "not writable")
            continue;
        // A fresh folder for every row keeps one row's Trash from being seen by the next.
        test::TempDir dir;
        c.prepare(dir);
        const std::optional<QString> problem = trashFolderProblem(dir.filePath(QStringLiteral("Trash")));
        if (c.problem.isEmpty()) {
            // The streamed text is evaluated only when the expectation fails, that is, when the
            // optional holds a value, so dereferencing it here is valid.
            EXPECT_FALSE(problem.has_value()) << c.label << ": " << problem->toStdString();
        } else {
            // ASSERT, because the following lines dereference the optional.
            ASSERT_TRUE(problem.has_value()) << c.label;
            EXPECT_TRUE(problem->startsWith(QStringLiteral("the Trash folder is not usable"))) << problem->toStdString();
            EXPECT_TRUE(problem->contains(c.problem)) << c.label << ": " << problem->toStdString();
        }
        ::chmod(QFile::encodeName(dir.filePath(QStringLiteral("Trash"))).constData(), 0700);
    }
}

TEST(BlockedItems, EachItemNamesItsIssue)
{
    test::TempDir dir;
    const QString file = dir.writeFile(QStringLiteral("dest-file"), "x");
    const QString dangling = dir.filePath(QStringLiteral("dangling"));
    // The link exists but its target does not, which must be told apart from a destination that is
    // simply absent.
    ASSERT_EQ(::symlink("/nonexistent/target", QFile::encodeName(dangling).constData()), 0);
    const QString folder = dir.makeDir(QStringLiteral("Album"));

    using Issue = PlanBuilder::Issue;
    using Item = PlanBuilder::DraftItem;
    // Builds a Move item with exactly one issue, so the tests can take issues.front() without
    // checking.
    const auto item = [](QString from, QString to, Issue::Kind kind) {
        return Item{QStringLiteral("R"), PlanItemRecord::Op::Move, std::move(from), std::move(to), {Issue::of(kind)}, false};
    };
    struct Case
    {
        Item item;
        QString words;
    };
    // The issue kind alone does not fix the sentence. TargetNotWritable is worded by what is found
    // at the parent of the target path: for "dest-file/a.txt" that is a file. The conflict kind
    // depends on source and target: Album moved to Album/Album has Album itself as its destination
    // folder, while Album moved to Album does not, so that row gets the wording about differing
    // cards. For "rel/a.txt" the folder named is "rel".
    const Case cases[] = {
        {item(dir.filePath(QStringLiteral("a.txt")), file + QStringLiteral("/a.txt"), Issue::Kind::TargetNotWritable),
         QStringLiteral("the destination %1 is a file, not a folder").arg(file)},
        {item(dir.filePath(QStringLiteral("a.txt")), dangling + QStringLiteral("/a.txt"), Issue::Kind::TargetNotWritable),
         QStringLiteral("the destination %1 is a dangling link").arg(dangling)},
        {item(folder, folder + QStringLiteral("/Album"), Issue::Kind::ConflictingReferenceDestinations),
         QStringLiteral("the destination is the folder itself, or a folder inside it")},
        {item(folder, folder, Issue::Kind::ConflictingReferenceDestinations),
         QStringLiteral("cards of this file are sent to different destinations")},
        {item(dir.filePath(QStringLiteral("a.txt")), QStringLiteral("rel/a.txt"), Issue::Kind::TargetDirectoryMissing),
         QStringLiteral("the destination rel is not an absolute path")},
    };
    // Collects the same items, so the list and the message are checked against sentences already
    // verified one by one.
    PlanBuilder::Draft draft;
    for (const Case &c : cases) {
        EXPECT_EQ(blockedIssueInWords(c.item, c.item.issues.front()), c.words);
        draft.items.push_back(c.item);
    }
    // An item that is not blocked is left out of the list.
    draft.items.push_back(item(dir.filePath(QStringLiteral("b.txt")), folder + QStringLiteral("/b.txt"), Issue::Kind::CrossVolume));

    const json items = blockedItemsJson(draft);
    // The draft holds six items, but the CrossVolume one does not block, leaving five. ASSERT also
    // protects the indexing below.
    ASSERT_EQ(items.size(), std::size(cases));
    EXPECT_EQ(items[0]["issues"][0]["kind"], "targetNotWritable");
    const QString message = blockedItemsMessage(draft);
    EXPECT_TRUE(message.startsWith(QStringLiteral("draft has 5 blocked item(s):"))) << message.toStdString();
    for (const Case &c : cases)
        EXPECT_TRUE(message.contains(c.words)) << c.words.toStdString();
}

} // namespace
} // namespace zelvo::kitctl
