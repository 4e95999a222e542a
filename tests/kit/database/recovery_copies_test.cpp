/*
 * Checks how copies of the database are named, validated, reused and locked before a destructive
 * migration. The parameterized test builds a v14 database, fills a folder with one case's files,
 * asks for a v15 backup and compares the returned path, the printed line, the folder listing and
 * the permissions with what the case expects. Two temporary folders keep the fixture apart from
 * the folder under test. The plain tests pin the migration list, the name format and the errors
 * for files that are damaged or absent.
 */
#include "kit/base/clock.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/database/recovery_copies.h"
#include "kit/database/startup_error.h"

#include "tests/kit/database/startup_fixtures.h"
#include "tests/support/temp_dir.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace zelvo {
namespace {

// Relies on v15 being the first entry of the list, which the test of the migration order below
// pins.
const DatabaseManager::DestructiveMigration &v15Row()
{
    return DatabaseManager::destructiveMigrations().front();
}

TEST(RecoveryCopies, TheDestructiveMigrationsInTheirOrder)
{
    // The number in each entry is one less than the one in its name, the schema a copy must be at:
    // 14 for v15, 28 for v29. The comparison covers order as well as content.
    const std::vector<DatabaseManager::DestructiveMigration> expected{
        {QStringLiteral("v15"), 14, QStringLiteral("db.pre-v15-qxt135-"), QStringLiteral("QXT-135")},
        {QStringLiteral("v16"), 15, QStringLiteral("db.pre-v16-qxt142-"), QStringLiteral("QXT-142")},
        {QStringLiteral("v29"), 28, QStringLiteral("db.pre-v29-qxt393-"), QStringLiteral("QXT-393")},
    };
    EXPECT_EQ(DatabaseManager::destructiveMigrations(), expected);
}

TEST(RecoveryCopies, NamesCarryTheTimeAndAShortRandomPart)
{
    const QString first = DatabaseManager::newRecoveryCopyName(QStringLiteral("db.pre-v15-qxt135-"));
    const QString second = DatabaseManager::newRecoveryCopyName(QStringLiteral("db.pre-v15-qxt135-"));
    // Thirteen digits of milliseconds, then eight lowercase hex digits. Both names may be made
    // within the same millisecond, so the random part has to keep them apart.
    const QRegularExpression shape(QStringLiteral(R"(^db\.pre-v15-qxt135-\d{13}-[0-9a-f]{8}\.sqlite$)"));
    EXPECT_TRUE(shape.match(first).hasMatch()) << first.toStdString();
    EXPECT_NE(first, second);
}

TEST(RecoveryCopies, NamesAreStampedByTheGivenClock)
{
    const ManualClock clock(QDateTime::fromMSecsSinceEpoch(1'712'345'678'901, Qt::UTC));
    const QString name = DatabaseManager::newRecoveryCopyName(QStringLiteral("db.pre-v16-qxt142-"), clock);
    EXPECT_TRUE(name.startsWith(QStringLiteral("db.pre-v16-qxt142-1712345678901-"))) << name.toStdString();
}

/// What lies in the folder before a copy for "v15" is prepared.
enum class Existing { AtV14, AtV13, AtV15, FailsQuickCheck, NotADatabase };

struct CandidateCase
{
    // Becomes the last part of the generated test's name, so it must be unique among the cases and
    // free of spaces and punctuation.
    const char *name;
    // Files are placed in this order, which need not be the order of their names.
    std::vector<std::pair<QString, Existing>> existing;
    /// The name expected to be reused; empty when a new copy must be written.
    QString reused;
    bool symlinked = false; ///< the first entry is a link to a valid copy kept outside the folder
};

class RecoveryCopyCandidates : public ::testing::TestWithParam<CandidateCase>
{
protected:
    QString path() const { return m_dir.filePath(QStringLiteral("db.sqlite")); }

    // The kinds AtV14 and FailsQuickCheck read v14.sqlite from the scratch folder, so the test
    // body has to create that fixture before it calls this.
    void place(const QString &name, Existing kind)
    {
        const QString target = m_dir.filePath(name);
        switch (kind) {
        case Existing::AtV14:
            QFile::copy(m_scratch.filePath(QStringLiteral("v14.sqlite")), target);
            break;
        case Existing::AtV13:
            test::createDatabaseAt(target, QStringLiteral("v13"));
            break;
        case Existing::AtV15:
            test::createDatabaseAt(target, QStringLiteral("v15"));
            break;
        case Existing::FailsQuickCheck: {
            QByteArray bytes = test::fileBytes(m_scratch.filePath(QStringLiteral("v14.sqlite")));
            // A header that claims three free pages that do not exist: the file opens and reads its migration
            // records, and "PRAGMA quick_check" answers with a complaint instead of "ok".
            bytes[36] = 0;
            // The count takes four bytes, highest first, so 0, 0, 0, 3 reads as 3.
            bytes[37] = 0;
            bytes[38] = 0;
            bytes[39] = 3;
            m_dir.writeFile(name, bytes);
            // It must fail the check itself, not the opening.
            bool valid = true;
            // `valid` starts as true, so an exception would fail both checks; only a returned
            // false satisfies the second one.
            EXPECT_NO_THROW(valid = DatabaseManager::validateBackup(target, v15Row()));
            EXPECT_FALSE(valid);
            break;
        }
        case Existing::NotADatabase:
            m_dir.writeFile(name, QByteArray("no database here").repeated(300));
            break;
        }
    }

    test::TempDir m_dir;
    // Holds the v14 fixture and the target of the link, so that neither is a candidate nor counts
    // in the listings of `m_dir`.
    test::TempDir m_scratch;
};

TEST_P(RecoveryCopyCandidates, ReusesTheOldestValidCopyOrWritesANewOne)
{
    const CandidateCase &c = GetParam();
    {
        // The inner scope drops the queue before the fixture is copied, so the sample rows are
        // written and this handle is gone by then.
        const QString fixture = m_scratch.filePath(QStringLiteral("v14.sqlite"));
        test::createDatabaseAt(fixture, QStringLiteral("v14"));
        auto queue = DatabaseQueue::open(fixture);
        queue->write([](Database &db) { test::insertSampleRows(db); });
    }
    QFile::copy(m_scratch.filePath(QStringLiteral("v14.sqlite")), path());
    for (const auto &[name, kind] : c.existing)
        place(name, kind);
    // The regular file placed by the loop has to go first, because QFile::link does not replace an
    // existing file. The target is a valid v14 copy, so being a link is the one thing that can
    // rule the entry out.
    if (c.symlinked) {
        const QString outside = m_scratch.filePath(QStringLiteral("outside.sqlite"));
        QFile::copy(m_scratch.filePath(QStringLiteral("v14.sqlite")), outside);
        QFile::remove(m_dir.filePath(c.existing.front().first));
        QFile::link(outside, m_dir.filePath(c.existing.front().first));
    }
    // Listed once the source and all the case's entries are in place, so a later difference comes
    // from the steps below.
    const QStringList before = test::folderEntries(m_dir.path());

    auto source = DatabaseQueue::open(path());
    test::StdoutCapture output;
    const QString copy = DatabaseManager::prepareBackupIfNeeded(v15Row(), *source, path());
    const QStringList printed = output.lines();
    const QString copyName = QFileInfo(copy).fileName();

    // Reuse must leave the listing exactly as it was. Otherwise the name must be new, the folder
    // must grow by one entry, and the new copy must itself pass validation.
    if (!c.reused.isEmpty()) {
        EXPECT_EQ(copyName, c.reused);
        EXPECT_EQ(printed, QStringList{QStringLiteral("[QXT-135][backup] reused=%1 schema=v14 integrity=ok").arg(c.reused)});
        EXPECT_EQ(test::folderEntries(m_dir.path()), before);
    } else {
        EXPECT_FALSE(before.contains(copyName));
        EXPECT_EQ(printed,
                  QStringList{QStringLiteral("[QXT-135][backup] created=%1 schema=v14 integrity=ok").arg(copyName)});
        EXPECT_EQ(test::folderEntries(m_dir.path()).size(), before.size() + 1);
        EXPECT_TRUE(DatabaseManager::validateBackup(copy, v15Row()));
    }
    EXPECT_EQ(QFileInfo(copy).absolutePath(), m_dir.path());
    // Octal 0444 is read permission for owner, group and others, with no write bit. It is required
    // of a reused copy as well as a new one.
    EXPECT_EQ(test::permissionsOf(copy), 0444);
    if (c.symlinked) {
        // Changing permissions through a link acts on its target, so a locked outside file would
        // show that the link had been followed.
        EXPECT_NE(test::permissionsOf(m_scratch.filePath(QStringLiteral("outside.sqlite"))), 0444);
    }
}

// The times end in 000 and 001, so kA sorts before kB. The case with two valid copies places kB
// first, to show that the name decides and not the order of creation.
const QString kA = QStringLiteral("db.pre-v15-qxt135-1700000000000-aaaaaaaa.sqlite");
const QString kB = QStringLiteral("db.pre-v15-qxt135-1700000000001-bbbbbbbb.sqlite");

// The pending marker and the other migration's copy hold a valid v14 database, so their names
// alone must exclude them. The remaining rejected files have a proper name and fail on content,
// except for the link.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecoveryCopyCandidates,
    ::testing::Values(
        CandidateCase{"NoCopyYet", {}, {}},
        CandidateCase{"TwoValidCopiesTheFirstByNameWins", {{kB, Existing::AtV14}, {kA, Existing::AtV14}}, kA},
        CandidateCase{"AnInvalidCopyIsPassedOver", {{kA, Existing::AtV13}, {kB, Existing::AtV14}}, kB},
        CandidateCase{"ACopyMissingAnEarlierMigration", {{kA, Existing::AtV13}}, {}},
        CandidateCase{"ACopyThatAlreadyHasTheMigration", {{kA, Existing::AtV15}}, {}},
        CandidateCase{"ACopyFailingTheIntegrityCheck", {{kA, Existing::FailsQuickCheck}}, {}},
        CandidateCase{"AFileThatIsNoDatabase", {{kA, Existing::NotADatabase}}, {}},
        CandidateCase{"APendingMarkerIsNoCandidate", {{kA + QStringLiteral(".pending"), Existing::AtV14}}, {}},
        CandidateCase{"AnotherMigrationsCopyIsNoCandidate",
                      {{QStringLiteral("db.pre-v16-qxt142-1700000000000-aaaaaaaa.sqlite"), Existing::AtV14}}, {}},
        CandidateCase{"ALinkIsNeverTakenNorLocked", {{kA, Existing::AtV14}}, {}, true}),
    [](const ::testing::TestParamInfo<CandidateCase> &info) { return info.param.name; });

// A file that cannot be opened raises an exception, unlike one that opens and fails the check,
// which returns false. Preparing a backup must not pass this exception on: the case with a file
// that is no database expects a new copy.
TEST(RecoveryCopies, ValidationFailsOnAFileThatCannotBeOpened)
{
    test::TempDir dir;
    const QString garbage = dir.writeFile(QStringLiteral("copy.sqlite"), QByteArray("garbage").repeated(1000));
    EXPECT_ANY_THROW(DatabaseManager::validateBackup(garbage, v15Row()));
    EXPECT_ANY_THROW(DatabaseManager::validateBackup(dir.filePath(QStringLiteral("missing.sqlite")), v15Row()));
}

TEST(RecoveryCopies, LockingAMissingCopyPassesTheFileSystemErrorOn)
{
    test::TempDir dir;
    EXPECT_THROW(DatabaseManager::makeBackupReadOnlyAndVerify(dir.filePath(QStringLiteral("missing.sqlite")),
                                                              dir.filePath(QStringLiteral("db.sqlite"))),
                 std::filesystem::filesystem_error);
}

} // namespace
} // namespace zelvo
