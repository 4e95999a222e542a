#include "kit/launcher/session_launcher.h"

#include "kit/base/ids.h"
#include "kit/canvas_model/canvas_layout.h"
#include "kit/database/audit_log_record.h"
#include "kit/database/row.h"
#include "kit/database/card_record.h"
#include "kit/database/database.h"
#include "kit/database/database_error.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/database/session_record.h"
#include "kit/database/file_ref_record.h"
#include "kit/database/file_stat.h"
#include "kit/database/volume_identity.h"
#include "kit/fileref/bookmark_ref.h"
#include "kit/store/session_store.h"
#include "tests/support/statements_by_thread.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cerrno>
#include <fcntl.h>
#include <sched.h>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace zelvo {
namespace {

QDateTime at(int minute)
{
    return QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC).addSecs(qint64(minute) * 60);
}

class SessionLauncherTest : public ::testing::Test
{
protected:
    void SetUp() override { DatabaseManager::migrator().migrate(*queue); }

    void writeFile(const QString &name, const QByteArray &content = "x")
    {
        QFile file(folder.path() + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    void writeImage(const QString &name, int width, int height)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::red);
        ASSERT_TRUE(image.save(folder.path() + QLatin1Char('/') + name, "PNG"));
    }

    /// The space's cards with their file names, in stacking order.
    std::vector<std::pair<QString, CardRecord>> cardsByZ(const QString &sessionId)
    {
        std::vector<std::pair<QString, CardRecord>> cards;
        queue->read([&](Database &db) {
            for (const Row &row : db.fetchAll("SELECT c.*, f.current_path AS path FROM cards c "
                                              "JOIN file_refs f ON f.id = c.file_ref_id WHERE c.session_id = ? "
                                              "ORDER BY c.z_order",
                                              {sessionId}))
                cards.emplace_back(QFileInfo(row.text(u"path")).fileName(), CardRecord::fromRow(row));
        });
        return cards;
    }

    /// Every statement after a creation, prepared before it or not, checks foreign keys, whether the creation ended
    /// or failed; the rows it wrote point where they must; deleting the space still cascades.
    void expectForeignKeysCheckedAfterCreations()
    {
        const auto orphanRefused = [&] {
            try {
                queue->write([](Database &db) {
                    db.execute("INSERT INTO cards (id, session_id, file_ref_id, x, y) VALUES ('orphan', 'no space', "
                               "'no reference', 0, 0)");
                });
            } catch (const DatabaseError &error) {
                return error.code() == SQLITE_CONSTRAINT_FOREIGNKEY;
            }
            return false;
        };
        EXPECT_TRUE(orphanRefused());
        const SessionLauncher::FolderSession made = SessionLauncher::createSessionFromFolder(queue, folder.path(), at(0));
        EXPECT_TRUE(orphanRefused());
        // Its rows point where they must: the check SQLite would have made finds nothing.
        queue->read([](Database &db) { EXPECT_TRUE(db.fetchAll("PRAGMA foreign_key_check").empty()); });

        queue->write([](Database &db) {
            db.execute("CREATE TRIGGER refuse_card BEFORE INSERT ON cards WHEN NEW.z_order = 12 "
                       "BEGIN SELECT RAISE(ABORT, 'refused'); END");
        });
        EXPECT_THROW(SessionLauncher::createSessionFromFolder(queue, folder.path(), at(1)), DatabaseError);
        EXPECT_TRUE(orphanRefused());
        // Deleting the space still takes its references and cards with it.
        queue->write([&](Database &db) { db.execute("DELETE FROM sessions WHERE id = ?", {made.sessionId}); });
        queue->read([](Database &db) {
            EXPECT_EQ(db.fetchScalar("SELECT COUNT(*) FROM cards")->toInt64(), 0);
            EXPECT_EQ(db.fetchScalar("SELECT COUNT(*) FROM file_refs")->toInt64(), 0);
        });
    }

    SessionRecord insertSpace(const QString &name, SessionRecord::Status status, int minute)
    {
        SessionRecord record;
        record.id = newIdentifier();
        record.name = name;
        record.status = status;
        record.createdAt = at(minute);
        queue->write([&](Database &db) { record.insert(db); });
        return record;
    }

    std::shared_ptr<DatabaseQueue> queue = DatabaseQueue::openInMemory();
    test::TempDir folder;
};

TEST(SessionLauncherHeights, FollowTheImageAspect)
{
    const struct
    {
        std::optional<double> aspect;
        double height;
    } cases[] = {{2.0, 120}, {1.0, 192}, {0.25, 350}, {0.0, 146}, {-1.0, 146}, {std::nullopt, 146}, {1.8, 120},
                 {1.79, 162 / 1.79 + 30}};
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(SessionLauncher::estimatedCardHeight(c.aspect), c.height) << c.aspect.value_or(-99);
}

TEST_F(SessionLauncherTest, CreatesOneLooseCardPerVisibleFileStackedInOrder)
{
    writeFile("a.txt");
    writeFile("b.txt");
    writeImage("wide.png", 200, 100);
    writeFile(".hidden");
    ASSERT_TRUE(QDir(folder.path()).mkdir("sub"));
    ASSERT_TRUE(QFile::link(folder.path() + "/a.txt", folder.path() + "/link.txt"));

    const QString id = SessionLauncher::createSessionWithFiles(queue, folder.path(), at(3));

    const SessionRecord session = SessionStore(queue).session(id);
    EXPECT_EQ(session.name, QFileInfo(folder.path()).fileName());
    EXPECT_EQ(session.sourcePaths, QStringList{folder.path()});
    EXPECT_EQ(session.status, SessionRecord::Status::Active);
    EXPECT_EQ(session.createdAt, at(3));
    const auto events = SessionStore(queue).auditEvents(id);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events.front().event, "session_created");

    const auto cards = cardsByZ(id);
    ASSERT_EQ(cards.size(), 3u);
    // Saved in name order; the layout places the estimated heights in that order from the space's origin.
    const QList<double> heights{146, 146, 120};
    const QList<QPointF> positions =
        CanvasLayout::masonryLayout(heights, CanvasLayout::looseImportColumns(heights)).positions;
    const QStringList names{"a.txt", "b.txt", "wide.png"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(cards[size_t(i)].first, names.at(i));
        const CardRecord &card = cards[size_t(i)].second;
        EXPECT_EQ(card.zOrder, i + 1);
        EXPECT_DOUBLE_EQ(card.x, 76 + positions.at(i).x());
        EXPECT_DOUBLE_EQ(card.y, 80 + positions.at(i).y());
        EXPECT_FALSE(card.groupId.has_value());
        EXPECT_EQ(card.displayMode, CardRecord::DisplayMode::Normal);
        EXPECT_FALSE(card.slot.has_value());
    }
}

// The listing's one stat per entry is all the references get: each must still hold the file's own identity, and
// special files (a pipe would block whoever opens it) stay out.
TEST_F(SessionLauncherTest, ReferencesKeepTheIdentityTheListingStatFound)
{
    writeFile("small.txt");
    writeFile("larger.bin", QByteArray(5000, 'z'));
    writeImage("tall.png", 10, 40);
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder.path() + "/pipe").constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(folder.path() + "/sub-gone", folder.path() + "/dangling"));

    const QString id = SessionLauncher::createSessionWithFiles(queue, folder.path(), at(0));

    std::vector<FileRefRecord> refs;
    queue->read([&](Database &db) {
        for (const Row &row : db.fetchAll("SELECT f.* FROM file_refs f JOIN cards c ON c.file_ref_id = f.id "
                                          "WHERE c.session_id = ? ORDER BY c.z_order",
                                          {id}))
            refs.push_back(FileRefRecord::fromRow(row));
    });
    ASSERT_EQ(refs.size(), 3u);
    const QStringList names{"larger.bin", "small.txt", "tall.png"};
    for (size_t i = 0; i < refs.size(); ++i) {
        const FileRefRecord &ref = refs[i];
        SCOPED_TRACE(ref.currentPath.toStdString());
        EXPECT_EQ(QFileInfo(ref.currentPath).fileName(), names.at(qsizetype(i)));
        EXPECT_EQ(ref.originalPath, ref.currentPath);
        const FileStat disk = FileStat::at(ref.currentPath);
        EXPECT_EQ(ref.inode, disk.inode);
        EXPECT_EQ(ref.deviceID, disk.deviceID);
        EXPECT_EQ(ref.sizeBytes, disk.sizeBytes);
        EXPECT_EQ(ref.mtime, disk.mtimeNanos);
        EXPECT_EQ(ref.itemKind, FileRefRecord::ItemKind::File);
        const BookmarkRef::Resolution resolved = BookmarkRef::fromData(ref.bookmarkData).resolve();
        EXPECT_EQ(resolved.path, ref.currentPath);
        EXPECT_FALSE(resolved.isStale);
    }
    ASSERT_TRUE(refs[2].aspectRatio.has_value());
    EXPECT_DOUBLE_EQ(*refs[2].aspectRatio, 0.25);
}

TEST_F(SessionLauncherTest, FoldersWithoutVisibleFilesGiveAnEmptySpace)
{
    writeFile(".only-hidden");
    ASSERT_TRUE(QDir(folder.path()).mkdir("sub"));
    const QString missing = folder.path() + "/does-not-exist";
    // The working folder holds visible files: an empty path must not be taken for it.
    const QString workingBefore = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder.path() + "/sub"));
    writeFile("sub/visible.txt");
    const auto restoreWorking = qScopeGuard([&] { QDir::setCurrent(workingBefore); });
    for (const QString &path : {folder.path(), missing, QString(folder.path() + "/.only-hidden"), QString()}) {
        const QString id = SessionLauncher::createSessionWithFiles(queue, path, at(0));
        EXPECT_TRUE(cardsByZ(id).empty()) << path.toStdString();
        EXPECT_EQ(SessionStore(queue).auditEvents(id).size(), 1u);
        EXPECT_EQ(SessionStore(queue).session(id).sourcePaths, QStringList{path});
    }
}

TEST_F(SessionLauncherTest, ASecondSpaceOfTheSameFolderGetsItsOwnReferences)
{
    writeFile("a.txt");
    const QString first = SessionLauncher::createSessionWithFiles(queue, folder.path(), at(0));
    const QString second = SessionLauncher::createSessionWithFiles(queue, folder.path(), at(1));
    EXPECT_EQ(cardsByZ(first).size(), 1u);
    EXPECT_EQ(cardsByZ(second).size(), 1u);
    EXPECT_EQ(cardsByZ(second).front().second.zOrder, 1);
}

TEST_F(SessionLauncherTest, LatestActiveSpaceSkipsArchivedAndApplyingAndKeepsListOrderOnTies)
{
    EXPECT_EQ(SessionLauncher::latestActiveSessionId(queue), std::nullopt);
    insertSpace("old archived", SessionRecord::Status::Archived, 50);
    EXPECT_EQ(SessionLauncher::latestActiveSessionId(queue), std::nullopt);
    insertSpace("applying", SessionRecord::Status::Applying, 40);
    const SessionRecord older = insertSpace("older", SessionRecord::Status::Active, 1);
    EXPECT_EQ(SessionLauncher::latestActiveSessionId(queue), older.id);
    const SessionRecord tieA = insertSpace("tie a", SessionRecord::Status::Active, 9);
    const SessionRecord tieB = insertSpace("tie b", SessionRecord::Status::Active, 9);
    const auto listed = SessionStore(queue).listSessions();
    const auto firstTie = std::find_if(listed.begin(), listed.end(), [&](const SessionRecord &s) {
        return s.id == tieA.id || s.id == tieB.id;
    });
    ASSERT_NE(firstTie, listed.end());
    EXPECT_EQ(SessionLauncher::latestActiveSessionId(queue), firstTie->id);
}

TEST_F(SessionLauncherTest, RestoreFollowsTheLastOpenedSpaceWhileItIsUsable)
{
    const SessionRecord latest = insertSpace("latest", SessionRecord::Status::Active, 10);
    const SessionRecord archived = insertSpace("archived", SessionRecord::Status::Archived, 1);
    const SessionRecord applying = insertSpace("applying", SessionRecord::Status::Applying, 2);
    const SessionRecord active = insertSpace("active", SessionRecord::Status::Active, 3);

    const struct
    {
        std::optional<QString> lastOpened;
        bool enabled;
        std::optional<QString> expected;
    } cases[] = {
        {active.id, false, std::nullopt},
        {std::nullopt, false, std::nullopt},
        {active.id, true, active.id},
        {applying.id, true, applying.id},
        {archived.id, true, latest.id},
        {QStringLiteral("NO-SUCH-SPACE"), true, latest.id},
        {std::nullopt, true, latest.id},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SessionLauncher::restoreWorkspaceId(queue, c.lastOpened, c.enabled), c.expected)
            << c.lastOpened.value_or("-").toStdString() << " " << c.enabled;
}

TEST_F(SessionLauncherTest, AnUnreadableDatabaseAnswersNothing)
{
    insertSpace("latest", SessionRecord::Status::Active, 10);
    queue->write([](Database &db) { db.execute("DROP TABLE session_list_order"); });
    EXPECT_EQ(SessionLauncher::latestActiveSessionId(queue), std::nullopt);
    EXPECT_EQ(SessionLauncher::restoreWorkspaceId(queue, QStringLiteral("X"), true), std::nullopt);
}

TEST_F(SessionLauncherTest, NamesThatAreNotUtf8AreCountedNotDroppedSilently)
{
    writeFile("good.txt");
    for (const QByteArray &name : {QByteArray("caf\xe9.txt"), QByteArray("a\x80z.txt")}) {
        const QByteArray path = QFile::encodeName(folder.path()) + '/' + name;
        FILE *raw = std::fopen(path.constData(), "w");
        ASSERT_NE(raw, nullptr);
        std::fclose(raw);
    }
    const SessionLauncher::FolderSession made = SessionLauncher::createSessionFromFolder(queue, folder.path(), at(0));
    EXPECT_EQ(made.undecodableNames, 2);
    const int cards = queue->read([&](Database &db) {
        return int(db.fetchScalar(QStringLiteral("SELECT COUNT(*) FROM cards WHERE session_id = ?"), {made.sessionId})
                       ->toInt64());
    });
    EXPECT_EQ(cards, 1);
}

// More files than one listing chunk and one insert statement take: every visible file still gets one card, in name
// order, over a reference of the space holding the file's own identity.
TEST_F(SessionLauncherTest, ALargeFolderGetsOneCardPerFileInNameOrder)
{
    constexpr int kFiles = 300;
    QStringList names;
    for (int i = 0; i < kFiles; ++i) {
        names.append(QStringLiteral("f-%1.txt").arg(i));
        writeFile(names.back(), QByteArray::number(i));
    }
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder.path() + "/pipe").constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(folder.path() + "/gone", folder.path() + "/dangling"));
    writeFile(".hidden");
    names.sort();

    const QString id = SessionLauncher::createSessionWithFiles(queue, folder.path(), at(0));

    std::vector<std::pair<FileRefRecord, CardRecord>> placed;
    queue->read([&](Database &db) {
        for (const Row &row : db.fetchAll("SELECT c.id AS card_id, c.z_order, f.* FROM cards c "
                                          "JOIN file_refs f ON f.id = c.file_ref_id WHERE c.session_id = ? "
                                          "ORDER BY c.z_order",
                                          {id})) {
            CardRecord card;
            card.id = row.text(u"card_id");
            card.zOrder = row.int64(u"z_order");
            placed.emplace_back(FileRefRecord::fromRow(row), card);
        }
    });
    ASSERT_EQ(placed.size(), size_t(kFiles));
    QSet<QString> ids;
    for (int i = 0; i < kFiles; ++i) {
        const auto &[ref, card] = placed[size_t(i)];
        SCOPED_TRACE(names.at(i).toStdString());
        EXPECT_EQ(ref.currentPath, folder.path() + QLatin1Char('/') + names.at(i));
        EXPECT_EQ(ref.sessionId, id);
        EXPECT_EQ(card.zOrder, i + 1);
        const FileStat disk = FileStat::at(ref.currentPath);
        EXPECT_EQ(ref.inode, disk.inode);
        EXPECT_EQ(ref.sizeBytes, disk.sizeBytes);
        EXPECT_EQ(ref.mtime, disk.mtimeNanos);
        EXPECT_EQ(BookmarkRef::fromData(ref.bookmarkData).resolve().path, ref.currentPath);
        ids.insert(ref.id);
        ids.insert(card.id);
    }
    EXPECT_EQ(ids.size(), 2 * kFiles);
}

TEST_F(SessionLauncherTest, AFailingInsertWritesNothing)
{
    for (int i = 0; i < 300; ++i)
        writeFile(QStringLiteral("f-%1.txt").arg(i));
    queue->write([](Database &db) {
        db.execute("CREATE TRIGGER refuse_card BEFORE INSERT ON cards WHEN NEW.z_order = 270 "
                   "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    });
    EXPECT_THROW(SessionLauncher::createSessionWithFiles(queue, folder.path(), at(0)), DatabaseError);
    queue->read([](Database &db) {
        for (const char *table : {"sessions", "audit_log", "file_refs", "cards"})
            EXPECT_EQ(db.fetchScalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table)))->toInt64(), 0)
                << table;
    });
}

// References are shared between spaces: a second space of a folder takes over the live references it finds and
// adds its own for the files that are new since.
TEST_F(SessionLauncherTest, ASecondSpaceTakesTheLiveReferencesItFindsAndAddsTheRest)
{
    writeFile("a.txt");
    writeFile("c.txt");
    const QString first = SessionLauncher::createSessionWithFiles(queue, folder.path(), at(0));
    writeFile("b.txt");
    const QString second = SessionLauncher::createSessionWithFiles(queue, folder.path(), at(1));

    const auto refsOf = [&](const QString &space) {
        std::vector<FileRefRecord> refs;
        queue->read([&](Database &db) {
            for (const Row &row : db.fetchAll("SELECT f.* FROM cards c JOIN file_refs f ON f.id = c.file_ref_id "
                                              "WHERE c.session_id = ? ORDER BY c.z_order",
                                              {space}))
                refs.push_back(FileRefRecord::fromRow(row));
        });
        return refs;
    };
    const std::vector<FileRefRecord> before = refsOf(first);
    const std::vector<FileRefRecord> after = refsOf(second);
    ASSERT_EQ(before.size(), 2u);
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[0].id, before[0].id);
    EXPECT_EQ(after[2].id, before[1].id);
    EXPECT_EQ(QFileInfo(after[1].currentPath).fileName(), "b.txt");
    EXPECT_EQ(after[1].sessionId, second);
    EXPECT_EQ(after[0].sessionId, first);
}

// On a database file with a write-ahead log, as the application and kitctl keep theirs: the creating commit is synced
// to the log and left there until `copyLogBack`, while the connection's own settings come back as they were.
class SessionLauncherLogTest : public SessionLauncherTest
{
protected:
    void SetUp() override
    {
        queue = DatabaseQueue::open(store.filePath(QStringLiteral("db.sqlite")));
        DatabaseManager::migrator().migrate(*queue);
        ASSERT_TRUE(queue->useWriteAheadLog());
        // Settings other than SQLite's defaults, to see that they are given back rather than reset.
        queue->inDatabase([](Database &db) {
            db.fetchScalar(QStringLiteral("PRAGMA wal_autocheckpoint = 500"));
            db.execute(QStringLiteral("PRAGMA temp_store = FILE"));
            // Smaller than the creation needs: it is widened for the creation only.
            db.execute(QStringLiteral("PRAGMA cache_size = -100"));
        });
        for (int i = 0; i < 300; ++i)
            writeFile(QStringLiteral("f-%1.txt").arg(i));
    }

    qint64 pragma(const char *name)
    {
        return queue->inDatabase([&](Database &db) {
            return db.fetchScalar(QStringLiteral("PRAGMA %1").arg(QLatin1String(name)))->toInt64();
        });
    }

    /// The cards of the space found in a copy of the database file alone (`withLog`: and of its log), as a process
    /// reading only that would find them: what a power cut or a crash at this point would leave.
    qint64 cardsInCopy(const QString &sessionId, bool withLog)
    {
        const QString copy = store.filePath(QStringLiteral("copy-%1.sqlite").arg(++m_copies));
        EXPECT_TRUE(QFile::copy(queue->path(), copy));
        if (withLog)
            EXPECT_TRUE(QFile::copy(queue->path() + "-wal", copy + "-wal"));
        const auto reopened = DatabaseQueue::open(copy);
        return reopened->read([&](Database &db) {
            EXPECT_EQ(db.fetchScalar(QStringLiteral("PRAGMA integrity_check"))->toText(), "ok");
            return db.fetchScalar(QStringLiteral("SELECT COUNT(*) FROM cards WHERE session_id = ?"), {sessionId})
                ->toInt64();
        });
    }

    /// The rows of `table` in a copy of the database file and its log, as a crash at this point would leave them.
    qint64 rowsInCopyWithLog(const char *table)
    {
        const QString copy = store.filePath(QStringLiteral("copy-%1.sqlite").arg(++m_copies));
        EXPECT_TRUE(QFile::copy(queue->path(), copy));
        EXPECT_TRUE(QFile::copy(queue->path() + "-wal", copy + "-wal"));
        return DatabaseQueue::open(copy)->read([&](Database &db) {
            EXPECT_EQ(db.fetchScalar(QStringLiteral("PRAGMA integrity_check"))->toText(), "ok");
            return db.fetchScalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table)))->toInt64();
        });
    }

    test::TempDir store;

private:
    int m_copies = 0;
};

/// A database filled as one built aside is: its rollback journal in memory, no syncs. The references a creation saved
/// are written into the file before its cards, where a rollback must put the file's pages back.
class SessionLauncherInPlaceTest : public SessionLauncherTest
{
protected:
    void SetUp() override
    {
        queue = DatabaseQueue::open(store.filePath(QStringLiteral("db.sqlite")));
        DatabaseManager::migrator().migrate(*queue);
        queue->inDatabase([](Database &db) {
            db.fetchScalar(QStringLiteral("PRAGMA journal_mode = MEMORY"));
            db.execute(QStringLiteral("PRAGMA synchronous = OFF"));
        });
    }

    /// The rows of `table` that another connection finds in the file.
    qint64 rowsInFile(const char *table)
    {
        return DatabaseQueue::open(queue->path())->read([&](Database &db) {
            EXPECT_EQ(db.fetchScalar(QStringLiteral("PRAGMA integrity_check"))->toText(), "ok");
            return db.fetchScalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table)))->toInt64();
        });
    }

    test::TempDir store;
};

/// Keeps the size of the file at `path` the first time SQL calls `file_size_now()`.
void noteFileSize(sqlite3_context *context, int, sqlite3_value **)
{
    auto *seen = static_cast<std::pair<QString, qint64> *>(sqlite3_user_data(context));
    if (seen->second == 0)
        seen->second = QFileInfo(seen->first).size();
    sqlite3_result_null(context);
}

TEST_F(SessionLauncherInPlaceTest, ACardRefusedAfterTheReferencesWereWrittenLeavesTheFileAsItWas)
{
    for (int i = 0; i < 2100; ++i)
        writeFile(QStringLiteral("f-%1.txt").arg(i, 4, 10, QLatin1Char('0')));
    const qint64 sizeBefore = QFileInfo(queue->path()).size();
    // The file's size as the first card goes in, and a card refused later.
    std::pair<QString, qint64> atFirstCard{queue->path(), 0};
    queue->inDatabase([&](Database &db) {
        ASSERT_EQ(sqlite3_create_function(db.handle(), "file_size_now", 0, SQLITE_UTF8, &atFirstCard, noteFileSize,
                                          nullptr, nullptr),
                  SQLITE_OK);
    });
    queue->write([](Database &db) {
        db.execute("CREATE TRIGGER watch_card BEFORE INSERT ON cards "
                   "BEGIN SELECT file_size_now(); END");
        db.execute("CREATE TRIGGER refuse_card BEFORE INSERT ON cards WHEN NEW.z_order = 2000 "
                   "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    });
    EXPECT_THROW(SessionLauncher::createSessionFromFolder(queue, folder.path(), at(0)), DatabaseError);
    // The references were in the file before the cards, more than a hundred bytes of them a file.
    EXPECT_GT(atFirstCard.second - sizeBefore, 2100 * 100);
    for (const char *table : {"sessions", "audit_log", "file_refs", "cards"})
        EXPECT_EQ(rowsInFile(table), 0) << table;

    queue->write([](Database &db) { db.execute("DROP TRIGGER refuse_card"); });
    const SessionLauncher::FolderSession made = SessionLauncher::createSessionFromFolder(queue, folder.path(), at(1));
    EXPECT_FALSE(made.logLeftToCopy);
    EXPECT_EQ(cardsByZ(made.sessionId).size(), 2100u);
    EXPECT_EQ(rowsInFile("file_refs"), 2100);
    EXPECT_EQ(rowsInFile("cards"), 2100);
}

TEST_F(SessionLauncherLogTest, TheCommitWaitsInTheLogUntilCopiedBack)
{
    const SessionLauncher::FolderSession made = SessionLauncher::createSessionFromFolder(queue, folder.path(), at(0));
    EXPECT_TRUE(made.logLeftToCopy);
    EXPECT_EQ(made.cardCount, 300);
    EXPECT_EQ(pragma("wal_autocheckpoint"), 500);
    EXPECT_EQ(pragma("temp_store"), 1);
    EXPECT_EQ(pragma("cache_size"), -100);
    EXPECT_EQ(pragma("foreign_keys"), 1);
    // Committed: this connection, another one and a copy with the log all find every card; the file alone not yet.
    EXPECT_EQ(cardsByZ(made.sessionId).size(), 300u);
    EXPECT_EQ(DatabaseQueue::open(queue->path())->read([&](Database &db) {
        return db.fetchScalar(QStringLiteral("SELECT COUNT(*) FROM cards"))->toInt64();
    }), 300);
    EXPECT_EQ(cardsInCopy(made.sessionId, true), 300);
    EXPECT_EQ(cardsInCopy(made.sessionId, false), 0);

    SessionLauncher::copyLogBack(queue);
    EXPECT_EQ(cardsInCopy(made.sessionId, false), 300);
    // The log holds nothing more to copy, and the connection goes on writing.
    const auto frames = queue->checkpointAside();
    ASSERT_TRUE(frames);
    EXPECT_EQ(frames->copied, frames->inLog);
    queue->write([&](Database &db) { db.execute("UPDATE sessions SET name = 'renamed' WHERE id = ?", {made.sessionId}); });
}

TEST_F(SessionLauncherLogTest, TheOneCallFormReturnsWithTheCommitInTheDatabaseFile)
{
    const QString id = SessionLauncher::createSessionWithFiles(queue, folder.path(), at(0));
    EXPECT_EQ(cardsInCopy(id, false), 300);
    EXPECT_EQ(pragma("wal_autocheckpoint"), 500);
}

TEST_F(SessionLauncherLogTest, AFailingInsertWritesNothingAndGivesTheSettingsBack)
{
    queue->write([](Database &db) {
        db.execute("CREATE TRIGGER refuse_card BEFORE INSERT ON cards WHEN NEW.z_order = 270 "
                   "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    });
    const qint64 logBefore = QFileInfo(queue->path() + "-wal").size();
    EXPECT_THROW(SessionLauncher::createSessionFromFolder(queue, folder.path(), at(0)), DatabaseError);
    EXPECT_EQ(pragma("wal_autocheckpoint"), 500);
    EXPECT_EQ(pragma("temp_store"), 1);
    EXPECT_EQ(pragma("cache_size"), -100);
    EXPECT_EQ(pragma("foreign_keys"), 1);
    queue->read([](Database &db) {
        for (const char *table : {"sessions", "audit_log", "file_refs", "cards"})
            EXPECT_EQ(db.fetchScalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table)))->toInt64(), 0)
                << table;
    });
    // The references were written to the log before the cards failed; with no commit after them, a process reading
    // the log (after a crash, say) finds none of them.
    ASSERT_GT(QFileInfo(queue->path() + "-wal").size(), logBefore);
    for (const char *table : {"sessions", "audit_log", "file_refs", "cards"})
        EXPECT_EQ(rowsInCopyWithLog(table), 0) << table;

    // The next creation writes over them: a copy finds its rows once, and nothing of the failed one.
    queue->write([](Database &db) { db.execute("DROP TRIGGER refuse_card"); });
    const SessionLauncher::FolderSession made = SessionLauncher::createSessionFromFolder(queue, folder.path(), at(1));
    EXPECT_EQ(rowsInCopyWithLog("sessions"), 1);
    EXPECT_EQ(rowsInCopyWithLog("file_refs"), 300);
    EXPECT_EQ(cardsInCopy(made.sessionId, true), 300);
}

TEST_F(SessionLauncherLogTest, StoresWhatACreationWithoutALogStores)
{
    // With a log the references are written to it ahead of the commit; without one they are not: both databases
    // must hold the same rows, column by column (ids and the space's own id aside).
    for (int i = 0; i < 1500; ++i)
        writeFile(QStringLiteral("g-%1.txt").arg(i), QByteArray(i % 7, 'y'));
    writeImage(QStringLiteral("wide.png"), 40, 10);
    writeImage(QStringLiteral("tall.png"), 10, 40);
    const auto journaled = DatabaseQueue::open(store.filePath(QStringLiteral("journaled.sqlite")));
    DatabaseManager::migrator().migrate(*journaled);

    const QString logged = SessionLauncher::createSessionWithFiles(queue, folder.path(), at(0));
    const QString plain = SessionLauncher::createSessionWithFiles(journaled, folder.path(), at(0));

    // Every column but the ids, in a fixed order, as text.
    const auto rows = [](DatabaseQueue &db, const QString &sessionId) {
        QStringList out;
        db.read([&](Database &d) {
            const auto dump = [&](const QString &sql, const QStringList &skipped) {
                for (const Row &row : d.fetchAll(sql, {sessionId})) {
                    QStringList values;
                    for (int i = 0; i < row.columnCount(); ++i) {
                        if (skipped.contains(row.columnName(i)))
                            continue;
                        // The storage class too: a number stored as text would be another row.
                        const SqlValue &value = row[i];
                        values.append(row.columnName(i) + QLatin1Char('=') + QString::number(int(value.type()))
                                      + QLatin1Char(':')
                                      + (value.type() == SqlValue::Type::Blob
                                             ? QString::fromLatin1(value.toBlob().toHex())
                                             : value.toText()));
                    }
                    out.append(values.join(QLatin1Char('|')));
                }
            };
            dump("SELECT * FROM sessions WHERE id = ?", {"id"});
            dump("SELECT * FROM audit_log WHERE session_id = ? ORDER BY id", {"id", "session_id"});
            dump("SELECT * FROM file_refs WHERE session_id = ? ORDER BY current_path", {"id", "session_id"});
            dump("SELECT c.*, f.current_path FROM cards c JOIN file_refs f ON f.id = c.file_ref_id "
                 "WHERE c.session_id = ? ORDER BY c.z_order",
                 {"id", "session_id", "file_ref_id"});
        });
        return out;
    };
    const QStringList withLog = rows(*queue, logged);
    const QStringList withoutLog = rows(*journaled, plain);
    ASSERT_EQ(withLog.size(), 1 + 1 + 2 * 1802);
    for (qsizetype i = 0; i < withLog.size(); ++i)
        EXPECT_EQ(withLog.at(i), withoutLog.at(i)) << i;
    queue->read([](Database &db) { EXPECT_EQ(db.fetchScalar("PRAGMA integrity_check")->toText(), "ok"); });
}

// A database built aside writes without the checks (nothing else uses its connection); they are back afterwards.
TEST_F(SessionLauncherTest, ForeignKeysAreCheckedAgainOnceACreationEndsWhicheverWay)
{
    for (int i = 0; i < 20; ++i)
        writeFile(QStringLiteral("f-%1.txt").arg(i));
    expectForeignKeysCheckedAfterCreations();
}

TEST_F(SessionLauncherLogTest, ForeignKeysAreCheckedAgainOnceACreationEndsWhicheverWay)
{
    expectForeignKeysCheckedAfterCreations();
}

// The setting belongs to the connection, which the application's other work shares between the queue's jobs: a
// creation there never switches the checks off, so nothing queued meanwhile writes unchecked or misses a cascade.
TEST_F(SessionLauncherLogTest, ASharedDatabaseKeepsForeignKeysCheckedWhileASpaceIsCreated)
{
    test::StatementsByThread statements(queue, {QStringLiteral("foreign_keys")});
    SessionLauncher::createSessionFromFolder(queue, folder.path(), at(0));
    statements.stop();
    QStringList switchedOff;
    for (const QString &sql : statements.onGuiThread() + statements.onWorkers()) {
        if (sql.contains(QLatin1String("OFF"), Qt::CaseInsensitive))
            switchedOff.append(sql);
    }
    EXPECT_TRUE(switchedOff.isEmpty()) << switchedOff.join(QLatin1String("\n")).toStdString();
}

TEST_F(SessionLauncherLogTest, ALaterCreationRunsTheInsertsTheFirstOnePrepared)
{
    // The settings around each creation must not drop the connection's prepared statements: the longest card insert
    // (many rows to a statement) is prepared once and runs for both spaces.
    const auto longestCardInsertRuns = [&] {
        return queue->read([](Database &db) {
            qsizetype longest = 0;
            int runs = 0;
            for (sqlite3_stmt *statement = sqlite3_next_stmt(db.handle(), nullptr); statement;
                 statement = sqlite3_next_stmt(db.handle(), statement)) {
                const QByteArray sql(sqlite3_sql(statement));
                if (sql.startsWith("INSERT INTO \"cards\"") && sql.size() > longest) {
                    longest = sql.size();
                    runs = sqlite3_stmt_status(statement, SQLITE_STMTSTATUS_RUN, 0);
                }
            }
            return runs;
        });
    };
    const SessionLauncher::FolderSession first = SessionLauncher::createSessionFromFolder(queue, folder.path(), at(0));
    EXPECT_EQ(longestCardInsertRuns(), 1);
    const SessionLauncher::FolderSession second = SessionLauncher::createSessionFromFolder(queue, folder.path(), at(1));
    EXPECT_EQ(longestCardInsertRuns(), 2);
    EXPECT_EQ(cardsByZ(first.sessionId).size(), 300u);
    EXPECT_EQ(cardsByZ(second.sessionId).size(), 300u);
    EXPECT_EQ(pragma("wal_autocheckpoint"), 500);
    EXPECT_EQ(pragma("temp_store"), 1);
    EXPECT_EQ(pragma("cache_size"), -100);
}

TEST_F(SessionLauncherTest, WithoutALogThereIsNothingToCopyBack)
{
    writeFile("a.txt");
    EXPECT_FALSE(SessionLauncher::createSessionFromFolder(queue, folder.path(), at(0)).logLeftToCopy);
    EXPECT_FALSE(queue->checkpointAside());
    SessionLauncher::copyLogBack(queue);

    test::TempDir store;
    const auto journaled = DatabaseQueue::open(store.filePath(QStringLiteral("db.sqlite")));
    DatabaseManager::migrator().migrate(*journaled);
    EXPECT_FALSE(SessionLauncher::createSessionFromFolder(journaled, folder.path(), at(1)).logLeftToCopy);
    EXPECT_FALSE(journaled->checkpointAside());
}

/// Every path on one volume, so that a moved file is taken over by its inode as on a real disk.
class LauncherOneVolume final : public VolumeIdentityResolver
{
public:
    std::optional<QString> uuid(const QString &) const override { return QStringLiteral("VOLUME-T"); }
};

/// The space's references in stacking order.
std::vector<FileRefRecord> launcherRefsOf(DatabaseQueue &queue, const QString &sessionId)
{
    return queue.read([&](Database &db) {
        std::vector<FileRefRecord> refs;
        for (const Row &row : db.fetchAll("SELECT f.* FROM cards c JOIN file_refs f ON f.id = c.file_ref_id "
                                          "WHERE c.session_id = ? ORDER BY c.z_order",
                                          {sessionId}))
            refs.push_back(FileRefRecord::fromRow(row));
        return refs;
    });
}

// A folder of more files than one saved part holds, some known from an earlier space of it and one moved since: the
// references are saved part by part while the rest is staged, and each file is still reused, taken over or added as
// one call for the whole folder does.
TEST_F(SessionLauncherTest, ASecondSpaceOfALargeFolderReusesTakesOverAndAddsAcrossParts)
{
    const ScopedVolumeIdentityResolver volumes(std::make_shared<LauncherOneVolume>());
    for (int i = 0; i < 1500; ++i)
        writeFile(QStringLiteral("f-%1.txt").arg(i, 4, 10, QLatin1Char('0')), QByteArray::number(i));
    const QString first = SessionLauncher::createSessionWithFiles(queue, folder.path(), at(0));
    QHash<QString, QString> firstIds;
    for (const FileRefRecord &ref : launcherRefsOf(*queue, first))
        firstIds.insert(ref.currentPath, ref.id);
    ASSERT_EQ(firstIds.size(), 1500);
    const QSet<QString> firstIdSet(firstIds.cbegin(), firstIds.cend());

    const QString movedFrom = folder.path() + "/f-0003.txt";
    const QString movedTo = folder.path() + "/z-moved.txt";
    ASSERT_EQ(::rename(QFile::encodeName(movedFrom).constData(), QFile::encodeName(movedTo).constData()), 0);
    for (int i = 0; i < 700; ++i)
        writeFile(QStringLiteral("g-%1.txt").arg(i, 4, 10, QLatin1Char('0')));
    const QString second = SessionLauncher::createSessionWithFiles(queue, folder.path(), at(1));

    const std::vector<FileRefRecord> refs = launcherRefsOf(*queue, second);
    ASSERT_EQ(refs.size(), 2200u);
    QSet<QString> added;
    for (std::size_t i = 0; i < refs.size(); ++i) {
        const FileRefRecord &ref = refs[i];
        SCOPED_TRACE(ref.currentPath.toStdString());
        const QString name = QFileInfo(ref.currentPath).fileName();
        if (name.startsWith("f-")) {
            EXPECT_LT(i, 1499u);
            EXPECT_EQ(ref.id, firstIds.value(ref.currentPath));
            EXPECT_EQ(ref.status, FileRefRecord::Status::Ok);
        } else if (name.startsWith("g-")) {
            EXPECT_GE(i, 1499u);
            EXPECT_FALSE(firstIdSet.contains(ref.id));
            EXPECT_EQ(ref.sessionId, second);
            added.insert(ref.id);
        } else {
            EXPECT_EQ(i, 2199u);
            EXPECT_EQ(ref.currentPath, movedTo);
            EXPECT_EQ(ref.id, firstIds.value(movedFrom));
            EXPECT_EQ(ref.status, FileRefRecord::Status::Relocated);
        }
    }
    EXPECT_EQ(added.size(), 700);
    EXPECT_EQ(queue->read([](Database &db) { return db.fetchScalar("SELECT COUNT(*) FROM file_refs")->toInt64(); }),
              2200);
}

// A failure after the first parts were saved, while staging or while inserting, leaves nothing of the space.
TEST_F(SessionLauncherTest, AFailureAfterTheFirstPartsWritesNothing)
{
    for (int i = 0; i < 2100; ++i)
        writeFile(QStringLiteral("f-%1.txt").arg(i, 4, 10, QLatin1Char('0')));
    const QString future = folder.path() + "/zz-future.txt";
    const struct
    {
        const char *name;
        std::function<bool()> arrange;
        std::function<void()> disarm;
    } cases[] = {
        {"a file refused while staging the last part",
         [&] {
             // A modification time past what 64 bits of nanoseconds hold: its stat is refused.
             writeFile("zz-future.txt");
             const timespec times[2] = {{0, UTIME_OMIT}, {10'000'000'000, 0}};
             if (::utimensat(AT_FDCWD, QFile::encodeName(future).constData(), times, 0) != 0)
                 return false;
             try {
                 FileStat::at(future);
                 return false; // the file system keeps no such time
             } catch (const FileStatError &error) {
                 return error.code() == EOVERFLOW;
             }
         },
         [&] { QFile::remove(future); }},
        {"a reference refused in the second part",
         [&] {
             queue->write([](Database &db) {
                 db.execute("CREATE TRIGGER refuse_ref BEFORE INSERT ON file_refs WHEN NEW.current_path LIKE "
                            "'%/f-1500.txt' BEGIN SELECT RAISE(ABORT, 'refused'); END");
             });
             return true;
         },
         [&] { queue->write([](Database &db) { db.execute("DROP TRIGGER refuse_ref"); }); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.arrange()) {
            std::printf("skipped: %s (not possible on this file system)\n", c.name);
            c.disarm();
            continue;
        }
        EXPECT_ANY_THROW(SessionLauncher::createSessionWithFiles(queue, folder.path(), at(0)));
        queue->read([](Database &db) {
            for (const char *table : {"sessions", "audit_log", "file_refs", "cards"}) {
                const QString count = QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table));
                EXPECT_EQ(db.fetchScalar(count)->toInt64(), 0) << table;
            }
        });
        c.disarm();
    }
    // Once the cause is gone, the same folder makes its space.
    const QString id = SessionLauncher::createSessionWithFiles(queue, folder.path(), at(1));
    EXPECT_EQ(cardsByZ(id).size(), 2100u);
}

// Names of every kind, nested folders, links and hidden entries: the cards are the folder's visible top-level files in
// the order a name-sorted directory listing gives them, nothing below or beside them. With and without a character
// past U+FFFF (which UTF-16 orders before U+E000 to U+FFFF, unlike UTF-8), names shorter and longer than eight bytes,
// and names alike in their first eight.
TEST_F(SessionLauncherTest, ATreeWithOddNamesGivesTheTopLevelFilesInListingOrder)
{
    const QStringList common{QStringLiteral("b.txt"),          QStringLiteral("B.txt"),
                             QStringLiteral("a b.txt"),        QStringLiteral("\u4E2D\u6587.txt"),
                             QStringLiteral("\uFF21.txt"),     QStringLiteral("\uE000.txt"),
                             QStringLiteral("line\nbreak.txt"), QStringLiteral("e\u0301.txt"),
                             QStringLiteral("\u00E9.txt"),     QStringLiteral("-dash"),
                             QStringLiteral("no-extension"),   QStringLiteral("abcdefgh"),
                             QStringLiteral("abcdefgh1"),      QStringLiteral("abcdefg"),
                             QStringLiteral("abcdefgi"),       QStringLiteral("x")};
    for (const bool beyondBasicPlane : {false, true}) {
        SCOPED_TRACE(beyondBasicPlane);
        const QString root = folder.path() + (beyondBasicPlane ? "/with" : "/without");
        QDir top(root);
        ASSERT_TRUE(top.mkpath("sub/deeper"));
        ASSERT_TRUE(top.mkdir(".hidden-folder"));
        QStringList names = common;
        if (beyondBasicPlane)
            names << QStringLiteral("\U0001F600.txt") << QStringLiteral("\U0001F600\U0001F601");
        names << ".hidden.txt" << "sub/inside.txt" << "sub/deeper/further.txt" << ".hidden-folder/kept-out.txt";
        for (const QString &name : names) {
            QFile file(root + QLatin1Char('/') + name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
        }
        ASSERT_TRUE(QFile::link(root + "/b.txt", root + "/link-to-file"));
        ASSERT_TRUE(QFile::link(root + "/sub", root + "/link-to-folder"));
        ASSERT_EQ(::link(QFile::encodeName(root + "/a b.txt").constData(),
                         QFile::encodeName(root + "/hard-link.txt").constData()),
                  0);

        const QString id = SessionLauncher::createSessionWithFiles(queue, root, at(0));

        const QStringList expected = top.entryList(QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDir::Name);
        ASSERT_EQ(expected.size(), common.size() + 1 + (beyondBasicPlane ? 2 : 0));
        QStringList found;
        for (const FileRefRecord &ref : launcherRefsOf(*queue, id)) {
            found.append(QFileInfo(ref.currentPath).fileName());
            EXPECT_EQ(BookmarkRef::fromData(ref.bookmarkData).resolve().path, ref.currentPath);
        }
        EXPECT_EQ(found, expected);
    }
}

// Two spaces made at once share the listing threads: the one that finds them busy stages its folder itself.
TEST_F(SessionLauncherTest, TwoCreationsAtOnceEachGetTheirOwnFiles)
{
    test::TempDir other;
    for (int i = 0; i < 1200; ++i) {
        writeFile(QStringLiteral("a-%1.txt").arg(i, 4, 10, QLatin1Char('0')));
        QFile file(other.filePath(QStringLiteral("b-%1.txt").arg(i, 4, 10, QLatin1Char('0'))));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QString firstId;
    QString secondId;
    std::thread firstThread([&] { firstId = SessionLauncher::createSessionWithFiles(queue, folder.path(), at(0)); });
    std::thread secondThread([&] { secondId = SessionLauncher::createSessionWithFiles(queue, other.path(), at(1)); });
    firstThread.join();
    secondThread.join();
    for (const auto &[id, prefix] :
         {std::pair{firstId, QStringLiteral("a-")}, std::pair{secondId, QStringLiteral("b-")}}) {
        const auto cards = cardsByZ(id);
        ASSERT_EQ(cards.size(), 1200u);
        for (std::size_t i = 0; i < cards.size(); ++i)
            EXPECT_EQ(cards[i].first, prefix + QStringLiteral("%1.txt").arg(int(i), 4, 10, QLatin1Char('0')));
    }
}

// The calling thread stages with as many helpers as the processors it may run on leave beside it, and alone on one:
// the same folder gives the same cards in name order whichever, and a reference refused in a later part still leaves
// nothing of the space.
TEST_F(SessionLauncherTest, TheCardsAreTheSameOnOneProcessorOrMany)
{
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
    const auto restore = qScopeGuard([&] { ::sched_setaffinity(0, sizeof all, &all); });
    std::vector<int> allowed;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &all))
            allowed.push_back(cpu);
    }
    constexpr int kFiles = 2100;
    for (int i = 0; i < kFiles; ++i)
        writeFile(QStringLiteral("f-%1.txt").arg(i, 4, 10, QLatin1Char('0')));

    for (const std::size_t processors : {std::size_t(1), std::size_t(2), allowed.size()}) {
        if (processors > allowed.size())
            continue;
        SCOPED_TRACE(processors);
        cpu_set_t some;
        CPU_ZERO(&some);
        for (std::size_t i = 0; i < processors; ++i)
            CPU_SET(allowed[i], &some);
        ASSERT_EQ(::sched_setaffinity(0, sizeof some, &some), 0);

        // A database of its own each time, so that every file is new to it.
        const auto db = DatabaseQueue::openInMemory();
        DatabaseManager::migrator().migrate(*db);
        db->write([](Database &database) {
            database.execute("CREATE TRIGGER refuse_ref BEFORE INSERT ON file_refs WHEN NEW.current_path LIKE "
                             "'%/f-1500.txt' BEGIN SELECT RAISE(ABORT, 'refused'); END");
        });
        EXPECT_ANY_THROW(SessionLauncher::createSessionWithFiles(db, folder.path(), at(0)));
        db->write([](Database &database) { database.execute("DROP TRIGGER refuse_ref"); });
        db->read([](Database &database) {
            for (const char *table : {"sessions", "file_refs", "cards"}) {
                const QString count = QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table));
                EXPECT_EQ(database.fetchScalar(count)->toInt64(), 0) << table;
            }
        });

        const QString id = SessionLauncher::createSessionWithFiles(db, folder.path(), at(1));
        std::vector<std::pair<QString, qint64>> cards;
        db->read([&](Database &database) {
            for (const Row &row : database.fetchAll("SELECT c.z_order, f.current_path FROM cards c JOIN file_refs f "
                                                    "ON f.id = c.file_ref_id WHERE c.session_id = ? ORDER BY c.z_order",
                                                    {id}))
                cards.emplace_back(QFileInfo(row.text(u"current_path")).fileName(), row.int64(u"z_order"));
        });
        ASSERT_EQ(cards.size(), std::size_t(kFiles));
        for (std::size_t i = 0; i < cards.size(); ++i) {
            EXPECT_EQ(cards[i].first, QStringLiteral("f-%1.txt").arg(int(i), 4, 10, QLatin1Char('0')));
            EXPECT_EQ(cards[i].second, qint64(i) + 1);
        }
    }
}

// A reading begun before the database is at hand gives the folder's files, whichever thread lists them; one dropped
// unused, its listing perhaps under way, leaves nothing behind and its threads free for the next.
TEST_F(SessionLauncherTest, AReadingBegunAheadGivesTheFolderItsCreationWouldRead)
{
    for (int i = 0; i < 700; ++i)
        writeFile(QStringLiteral("f-%1.txt").arg(i, 3, 10, QLatin1Char('0')));
    for (int dropped = 0; dropped < 3; ++dropped) {
        const SessionLauncher::FolderReading unused(folder.path());
    }

    SessionLauncher::FolderReading reading(folder.path());
    const SessionLauncher::FolderSession made = SessionLauncher::createSessionFromFolder(queue, std::move(reading), at(0));
    EXPECT_EQ(made.cardCount, 700);
    const auto cards = cardsByZ(made.sessionId);
    ASSERT_EQ(cards.size(), 700u);
    for (std::size_t i = 0; i < cards.size(); ++i)
        EXPECT_EQ(cards[i].first, QStringLiteral("f-%1.txt").arg(int(i), 3, 10, QLatin1Char('0')));

    // A folder that cannot be listed gives a space without cards, as the one-call form does.
    SessionLauncher::FolderReading missing(folder.path() + QStringLiteral("/gone"));
    EXPECT_EQ(SessionLauncher::createSessionFromFolder(queue, std::move(missing), at(1)).cardCount, 0);
}

} // namespace
} // namespace zelvo
