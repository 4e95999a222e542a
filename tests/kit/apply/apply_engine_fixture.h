/*
 * Gives each test a throwaway world for freezing and executing plans: a migrated on-disk database,
 * one space, and an engine whose file calls pass through a layer that can be told to fail. A
 * typical test writes a file and gets a reference for it, builds draft items from that reference,
 * runs them, then inspects the outcome from two sides. The database side reads plans, items,
 * references and the audit log, while the disk side lists the work folder and the Trash. Helpers
 * that change or inspect the disk use Qt or system calls directly, so armed faults do not disturb
 * them.
 */
#pragma once

#include "kit/apply/apply_engine.h"
#include "kit/base/ids.h"
#include "kit/database/audit_log_record.h"
#include "kit/database/database.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/database/file_ref_record.h"
#include "kit/database/plan_item_record.h"
#include "kit/database/plan_record.h"
#include "kit/database/session_record.h"
#include "kit/fileops/safe_file_operations.h"
#include "kit/fileref/file_ref_store.h"
#include "kit/plan/apply_error_presentation.h"
#include "kit/store/session_store.h"
#include "tests/support/expect_error.h"
#include "tests/support/fakes/fault_injecting_file_system.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_dir.h"
#include "tests/support/qstring_printer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <sys/stat.h>
#include <utime.h>

namespace zelvo::test {

inline void expectEngineError(const std::function<void()> &body, const ApplyEngine::EngineError &expected)
{
    expectThrowsExactly(body, expected);
}

/// A real database file, a temporary home (so the Trash is a temporary folder), a folder for the user's files, a
/// space, and an engine whose file calls go through a fault-injecting layer over the real file system.
class ApplyEngineFixture : public ::testing::Test
{
public:
    using Key = ApplyErrorPresentation::Key;
    using Op = PlanItemRecord::Op;
    using ItemStatus = PlanItemRecord::Status;
    using PlanStatus = PlanRecord::Status;
    using Call = FileSystem::Call;

    // The order matters: the schema must exist before the session is created, and the fault layer
    // before the file operations and the engine that are built on it. GoogleTest constructs a new
    // fixture object for each test, so nothing in these members carries over.
    void SetUp() override
    {
        queue = DatabaseQueue::open(dbDir.filePath(QStringLiteral("db.sqlite")));
        DatabaseManager::migrator().migrate(*queue);
        spaceId = SessionStore(queue).createSession(QStringLiteral("Space"), {}, at(0)).id;
        faults = std::make_shared<FaultInjectingFileSystem>();
        files = std::make_shared<SafeFileOperations>(faults);
        // The lambda reads clockTime on each call, so a test can assign a new time after the
        // engine is built and the engine sees it.
        engine = std::make_unique<ApplyEngine>(queue, files, [this] { return clockTime; });
    }

    // Minutes count from 10:00 UTC, so at(0) is 10:00, at(30) is 10:30 and at(90) is 11:30. Using
    // UTC keeps the values independent of the machine's time zone.
    static QDateTime at(int minute)
    {
        return QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC).addSecs(qint64(minute) * 60);
    }

    /// Writes a file below the work folder and makes a reference of the space for it.
    QString addFile(const QString &relative, const QByteArray &contents, QString *path = nullptr)
    {
        const QString written = work.writeFile(relative, contents);
        if (path)
            *path = written;
        return refFor(written);
    }

    // Without a sessionId the reference belongs to the fixture's space; pass another session's id
    // to test references across spaces.
    QString refFor(const QString &path, const std::optional<QString> &sessionId = {})
    {
        FileRefStore store(queue, sessionId.value_or(spaceId));
        // Answering "no volume UUID" for every path keeps the result independent of the disk that
        // holds the temporary folder.
        store.setVolumeUUIDLookup([](const QString &) { return std::optional<QString>(); });
        return store.reuseOrCreateRefs(QStringList{path}, FileRefStore::ImportScope::FilesAndDirectories).at(0).id;
    }

    static PlanBuilder::DraftItem item(const QString &refId, Op op, const QString &from, const QString &to,
                                       bool overwrite = false)
    {
        PlanBuilder::DraftItem made;
        made.fileRefId = refId;
        made.op = op;
        made.fromPath = from;
        made.toPath = to;
        made.overwrite = overwrite;
        return made;
    }

    static PlanBuilder::Draft draftOf(std::vector<PlanBuilder::DraftItem> items)
    {
        PlanBuilder::Draft draft;
        draft.items = std::move(items);
        return draft;
    }

    /// Freezes and executes a draft; returns the plan id.
    QString run(std::vector<PlanBuilder::DraftItem> items, PlanRecord::Kind kind = PlanRecord::Kind::Apply,
                ApplyEngine::ExecutionReport *report = nullptr)
    {
        // Freezing is stamped 10:01 and executing 10:02, both after the space's 10:00 and distinct
        // from the engine clock's starting 10:30, so a test can tell which source a stored time
        // came from. If either call throws, the exception reaches the test and the report stays
        // untouched.
        const PlanRecord plan = engine->freeze(draftOf(std::move(items)), spaceId, kind, at(1));
        const ApplyEngine::ExecutionReport made = engine->execute(plan.id, std::nullopt, 0, at(2));
        if (report)
            *report = made;
        return plan.id;
    }

    std::vector<PlanItemRecord> itemsOf(const QString &planId) { return engine->items(planId); }
    // The plan must exist, because the fetched result is dereferenced directly; the same holds for
    // ref below.
    PlanRecord plan(const QString &planId)
    {
        return *queue->read([&](Database &db) { return PlanRecord::fetchOne(db, planId); });
    }
    FileRefRecord ref(const QString &refId)
    {
        return *queue->read([&](Database &db) { return FileRefRecord::fetchOne(db, refId); });
    }

    std::vector<AuditLogRecord> auditOf(const QString &planId)
    {
        return queue->read([&](Database &db) {
            std::vector<AuditLogRecord> rows;
            // Sorting by id gives the rows a fixed order, which lets eventsOf return a list that
            // can be compared as a whole.
            for (const Row &row :
                 db.fetchAll(QStringLiteral("SELECT * FROM audit_log WHERE plan_id = ? ORDER BY id"), {planId}))
                rows.push_back(AuditLogRecord::fromRow(row));
            return rows;
        });
    }
    QStringList eventsOf(const QString &planId)
    {
        QStringList events;
        for (const AuditLogRecord &row : auditOf(planId))
            events << row.event;
        return events;
    }
    // Returns the detail of the first matching row in id order. A null result can also come from a
    // row that has no detail; a missing event differs by marking the test as failed, without
    // stopping it.
    std::optional<QString> detailOf(const QString &planId, const QString &event)
    {
        for (const AuditLogRecord &row : auditOf(planId)) {
            if (row.event == event)
                return row.detail;
        }
        ADD_FAILURE() << "no " << event.toStdString();
        return std::nullopt;
    }

    qint64 count(const QString &sql, const SqlArguments &arguments = {})
    {
        return queue->read([&](Database &db) { return db.fetchScalar(sql, arguments)->toInt64(); });
    }

    // A file that cannot be opened gives nullopt, while an empty file gives an empty array, so the
    // two stay distinguishable.
    static std::optional<QByteArray> contentsOf(const QString &path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return file.readAll();
    }
    static bool exists(const QString &path)
    {
        struct stat st {};
        // lstat does not follow links, so a symbolic link counts as existing even when its target
        // is gone.
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
    }
    static void rewrite(const QString &path, const QByteArray &contents, qint64 mtimeSeconds = 1'600'000'000)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(contents);
        file.close();
        // The times are set only after close, since flushing buffered data would move the
        // modification time again. A fixed time makes the change visible without waiting for the
        // clock to advance.
        struct utimbuf times {};
        times.actime = time_t(mtimeSeconds);
        times.modtime = time_t(mtimeSeconds);
        ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
    }
    static void moveByHand(const QString &from, const QString &to)
    {
        QDir().mkpath(QFileInfo(to).path());
        // As a plain POSIX rename, this silently replaces an existing file at the destination and
        // works only within one file system.
        ASSERT_EQ(::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()), 0);
    }

    /// Empties the work folder and the Trash, for tables whose cases each start from nothing.
    void resetDisk()
    {
        // Only the disk is cleared: references, plans and audit rows from earlier cases remain in
        // the database.
        for (const QFileInfo &entry : QDir(work.path()).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot
                                                                       | QDir::Hidden | QDir::System)) {
            // isDir follows links, so a link to a folder must be ruled out here; it is then
            // removed as a file and its target keeps its contents.
            if (entry.isDir() && !entry.isSymLink())
                QDir(entry.filePath()).removeRecursively();
            else
                QFile::remove(entry.filePath());
        }
        QDir(home.dataHome() + QStringLiteral("/Trash")).removeRecursively();
    }

    QString trashFiles() const { return home.dataHome() + QStringLiteral("/Trash/files"); }
    QString trashInfo() const { return home.dataHome() + QStringLiteral("/Trash/info"); }
    QStringList trashEntries() const
    {
        return QDir(trashFiles()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }
    QStringList trashInfoEntries() const
    {
        return QDir(trashInfo()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }
    /// Everything below the work folder, hidden names included, as relative paths.
    QStringList workTree() const
    {
        QStringList found;
        // Held in a std::function so that the lambda can call itself. A folder is listed before
        // its contents, for example "a" and then "a/b.txt", and linked folders are listed but not
        // entered, which prevents endless loops.
        std::function<void(const QString &)> walk = [&](const QString &folder) {
            for (const QFileInfo &info : QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot
                                                                        | QDir::Hidden | QDir::System,
                                                                    QDir::Name)) {
                found << QDir(work.path()).relativeFilePath(info.filePath());
                if (info.isDir() && !info.isSymLink())
                    walk(info.filePath());
            }
        };
        walk(work.path());
        return found;
    }

    static QString text(Key key) { return ApplyErrorPresentation::storedText(key); }
    static QString text(Key key, const QString &detail) { return ApplyErrorPresentation::storedText(key, detail); }

    // Members are destroyed in reverse order, so the engine goes before the clockTime its lambda
    // reads, and the fixture's hold on the queue goes before the folder containing the database
    // file.
    TemporaryHome home;
    TempDir work;
    TempDir dbDir;
    std::shared_ptr<DatabaseQueue> queue;
    QString spaceId;
    // Shared with the file operations, so a test can arm faults here after the engine is already
    // built.
    std::shared_ptr<FaultInjectingFileSystem> faults;
    std::shared_ptr<SafeFileOperations> files;
    QDateTime clockTime = at(30);
    std::unique_ptr<ApplyEngine> engine;
};

} // namespace zelvo::test
