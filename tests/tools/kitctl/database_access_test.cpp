/*
 * Runs openDatabase against a real file in each state a command may meet, and checks whether it
 * opens or how it refuses. A table pairs a file state with a DatabaseUse and an expected ending;
 * prepare() builds the file, the test opens it and sorts the outcome by exception type. After a
 * refusal the file is compared with a copy of its bytes taken beforehand, so the snapshot has to
 * come before the opening. A last test covers parseAndOpen, which links the command line to the
 * same opening.
 */
#include "tools/kitctl/database_access.h"

#include "kit/database/database.h"
#include "kit/database/database_error.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/database/startup_error.h"
#include "tests/support/temp_dir.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

namespace zelvo::kitctl {
namespace {

/// The state of the file a command is pointed at.
enum class FileState { Missing, EmptyFile, Current, PartlyMigrated, Foreign, Newer, Folder };

// The result becomes part of a GoogleTest name, which allows only letters, digits and underscores.
// The switch has no default so that a compiler can warn about a new enumerator; the "?" after it
// would not be a valid test name.
const char *stateName(FileState state)
{
    switch (state) {
    case FileState::Missing:
        return "Missing";
    case FileState::EmptyFile:
        return "EmptyFile";
    case FileState::Current:
        return "Current";
    case FileState::PartlyMigrated:
        return "PartlyMigrated";
    case FileState::Foreign:
        return "Foreign";
    case FileState::Newer:
        return "Newer";
    case FileState::Folder:
        return "Folder";
    }
    return "?";
}

// Second half of the generated test name, under the same limits as stateName().
const char *useName(DatabaseUse use)
{
    switch (use) {
    case DatabaseUse::None:
        return "None";
    case DatabaseUse::Existing:
        return "Existing";
    case DatabaseUse::ExistingAnySchema:
        return "ExistingAnySchema";
    case DatabaseUse::CreateIfMissing:
        return "CreateIfMissing";
    }
    return "?";
}

/// Makes the file in the given state and returns its path.
QString prepare(const test::TempDir &dir, FileState state)
{
    const QString path = dir.filePath(QStringLiteral("db.sqlite"));
    switch (state) {
    case FileState::Missing:
        break;
    case FileState::EmptyFile:
        dir.writeFile(QStringLiteral("db.sqlite"));
        break;
    // A newer database starts as a current one: it is fully migrated first and then gets one more
    // entry.
    case FileState::Current:
    case FileState::Newer: {
        auto queue = DatabaseQueue::open(path);
        DatabaseManager::migrator().migrate(*queue);
        if (state == FileState::Newer)
            queue->write([](Database &db) {
                // Records a migration that the migrator does not know, as a later release of the
                // program would leave it. The test looks for this `v99` in the refusal.
                db.execute(QStringLiteral("INSERT INTO grdb_migrations (identifier) VALUES ('v99')"));
            });
        break;
    }
    case FileState::PartlyMigrated: {
        auto queue = DatabaseQueue::open(path);
        // Stops at `v10`, so the file holds a genuine schema of this program with later migrations
        // still to run.
        DatabaseManager::migrator().migrate(*queue, QStringLiteral("v10"));
        break;
    }
    case FileState::Foreign: {
        auto queue = DatabaseQueue::open(path);
        // A valid SQLite file with a table of its own on which the migrator was never run.
        queue->write([](Database &db) { db.execute(QStringLiteral("CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT)")); });
        break;
    }
    case FileState::Folder:
        // A directory under the name of the database. It has no bytes to compare, so the test
        // takes no snapshot of it.
        dir.makeDir(QStringLiteral("db.sqlite"));
        break;
    }
    return path;
}

/// What opening must end in: the database opened (and at the current schema when `current`), or a refusal.
struct Expected
{
    // `Opened` says nothing about the schema, while `OpenedCurrent` also needs the migrations
    // complete. The three refusals correspond to the three exception types the test catches.
    enum class Kind { Opened, OpenedCurrent, Refused, RefusedAsForeign, RefusedAsNewer } kind;
    /// For `Refused`: the kind of the `CommandError`.
    const char *refusal = "";
};

struct OpeningCase
{
    FileState state;
    DatabaseUse use;
    Expected expected;
};

// Empty, but TEST_P needs a class of this name to carry the parameter.
class OpeningRules : public testing::TestWithParam<OpeningCase>
{
};

// A file that can no longer be opened counts as changed, so a refusal that deleted the file fails
// as well.
bool fileBytesEqual(const QString &path, const QByteArray &before)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.readAll() == before;
}

TEST_P(OpeningRules, OpensOrRefusesWithoutWriting)
{
    const OpeningCase &c = GetParam();
    test::TempDir dir;
    const QString path = prepare(dir, c.state);
    QByteArray before;
    // False for a missing path and for a folder, which leaves `before` empty; neither is compared
    // by bytes later on.
    if (QFileInfo(path).isFile()) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        before = file.readAll();
    }

    using Kind = Expected::Kind;
    std::shared_ptr<DatabaseQueue> queue;
    // An exception of another type is not caught here and fails the test through GoogleTest.
    try {
        queue = openDatabase(path, c.use);
        // Reached only when nothing was thrown, so a row that expects a refusal fails here.
        ASSERT_TRUE(c.expected.kind == Kind::Opened || c.expected.kind == Kind::OpenedCurrent) << "opened";
    } catch (const CommandError &error) {
        EXPECT_EQ(c.expected.kind, Kind::Refused) << error.what();
        EXPECT_EQ(error.kind(), QString::fromLatin1(c.expected.refusal)) << error.what();
    } catch (const DatabaseManager::StartupError &error) {
        EXPECT_EQ(c.expected.kind, Kind::RefusedAsForeign) << error.what();
        EXPECT_EQ(error.errorCase(), DatabaseManager::StartupError::Case::ForeignDatabase);
    } catch (const DatabaseError &error) {
        EXPECT_EQ(c.expected.kind, Kind::RefusedAsNewer) << error.what();
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QStringLiteral("v99"))) << error.what();
    }

    // Set only when the opening succeeded; each of the handlers above leaves it null.
    if (queue) {
        const bool complete
            = queue->read([](Database &db) { return DatabaseManager::migrator().hasCompletedMigrations(db); });
        if (c.expected.kind == Kind::OpenedCurrent) {
            EXPECT_TRUE(complete);
        }
        // The byte check is for refusals. A successful opening may write, as when CreateIfMissing
        // migrates an empty file.
        return;
    }
    // A refusal writes nothing: a missing file stays missing, an existing one keeps its bytes.
    if (c.state == FileState::Missing) {
        EXPECT_FALSE(QFileInfo::exists(path));
    } else if (c.state != FileState::Folder) {
        // For an empty file the snapshot is zero bytes long, so even a bare database header
        // written before the refusal would be noticed.
        EXPECT_TRUE(fileBytesEqual(path, before));
    }
}

using K = Expected::Kind;

// The uses differ most on a partly migrated file: ExistingAnySchema opens it, while the other two
// refuse it. CreateIfMissing therefore builds new databases but does not finish an old one.
INSTANTIATE_TEST_SUITE_P(
    Cases, OpeningRules,
    testing::Values(
        // Only the commands that make a database create one.
        OpeningCase{FileState::Missing, DatabaseUse::Existing, {K::Refused, "missingDatabase"}},
        OpeningCase{FileState::Missing, DatabaseUse::ExistingAnySchema, {K::Refused, "missingDatabase"}},
        OpeningCase{FileState::Missing, DatabaseUse::CreateIfMissing, {K::OpenedCurrent}},
        // An empty file is a new database to the creating commands, an unmigrated one to the others.
        OpeningCase{FileState::EmptyFile, DatabaseUse::Existing, {K::Refused, "notMigrated"}},
        OpeningCase{FileState::EmptyFile, DatabaseUse::CreateIfMissing, {K::OpenedCurrent}},
        OpeningCase{FileState::Current, DatabaseUse::Existing, {K::OpenedCurrent}},
        OpeningCase{FileState::Current, DatabaseUse::CreateIfMissing, {K::OpenedCurrent}},
        OpeningCase{FileState::PartlyMigrated, DatabaseUse::Existing, {K::Refused, "notMigrated"}},
        OpeningCase{FileState::PartlyMigrated, DatabaseUse::CreateIfMissing, {K::Refused, "notMigrated"}},
        OpeningCase{FileState::PartlyMigrated, DatabaseUse::ExistingAnySchema, {K::Opened}},
        // The refusals of start-up hold for every use.
        OpeningCase{FileState::Foreign, DatabaseUse::Existing, {K::RefusedAsForeign}},
        OpeningCase{FileState::Foreign, DatabaseUse::ExistingAnySchema, {K::RefusedAsForeign}},
        OpeningCase{FileState::Foreign, DatabaseUse::CreateIfMissing, {K::RefusedAsForeign}},
        OpeningCase{FileState::Newer, DatabaseUse::Existing, {K::RefusedAsNewer}},
        OpeningCase{FileState::Newer, DatabaseUse::ExistingAnySchema, {K::RefusedAsNewer}},
        OpeningCase{FileState::Newer, DatabaseUse::CreateIfMissing, {K::RefusedAsNewer}},
        OpeningCase{FileState::Folder, DatabaseUse::Existing, {K::Refused, "notADatabase"}},
        OpeningCase{FileState::Folder, DatabaseUse::CreateIfMissing, {K::Refused, "notADatabase"}}),
    [](const testing::TestParamInfo<OpeningCase> &info) {
        // The first row is named Missing_Existing. GoogleTest needs these names to be unique, so a
        // pair of state and use can stand in the table only once.
        return std::string(stateName(info.param.state)) + "_" + useName(info.param.use);
    });

// A plain TEST, listed under OpeningRules, while the rows of the table are listed under
// Cases/OpeningRules.
TEST(OpeningRules, ParseAndOpenOpensOnlyWhenTheCommandTakesADatabase)
{
    test::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("new.sqlite"));
    const Invocation none = parseAndOpen({QStringLiteral("X")}, {QStringLiteral("usage"), {}, {}, 1, 1, DatabaseUse::None});
    // With DatabaseUse::None the invocation comes back without a queue, so such a command has to
    // leave `db` alone.
    EXPECT_EQ(none.db, nullptr);
    const Invocation created = parseAndOpen({QStringLiteral("--db"), path},
                                            {QStringLiteral("usage"), {}, {}, 0, 0, DatabaseUse::CreateIfMissing});
    ASSERT_NE(created.db, nullptr);
    EXPECT_TRUE(QFileInfo::exists(path));
}

} // namespace
} // namespace zelvo::kitctl
