/*
 * Builds database files in a chosen state for start-up tests and reads back what start-up left in
 * them and in their folder. The helpers that inspect a database take only a path and open their
 * own read-only queue on each call, so they keep no connection between calls. Two guard classes
 * change state of the whole process, standard output and the file-size limit, and put it back in
 * their destructors. startupErrorOf runs the real opening under such a limit when asked and turns
 * the start-up exception into a value a test can compare.
 */
#include "tests/kit/database/startup_fixtures.h"

#include "kit/database/database.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_opening.h"
#include "kit/database/database_queue.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <algorithm>

namespace zelvo::test {

namespace {

std::shared_ptr<DatabaseQueue> openReadOnly(const QString &path)
{
    // No file may be created here, so a check on a wrong path cannot pass by looking at a fresh,
    // empty database.
    DatabaseQueue::Options options;
    options.readOnly = true;
    options.createIfMissing = false;
    return DatabaseQueue::open(path, options);
}

} // namespace

void createDatabaseAt(const QString &path, const QString &version)
{
    auto queue = DatabaseQueue::open(path);
    DatabaseManager::migrator().migrate(*queue, version);
}

void insertSampleRows(Database &db)
{
    // Parents go in before the rows that name them: the session, then files and group, then the
    // cards. Foreign-key enforcement needs this order.
    const QString created = QStringLiteral("2024-01-01 00:00:00.000");
    db.execute(QStringLiteral("INSERT INTO sessions (id, name, source_paths, created_at) VALUES ('S1', 'One', '[]', ?)"),
               {created});
    for (const char *id : {"F1", "F2"}) {
        const QString path = QStringLiteral("/nowhere/%1.pdf").arg(QLatin1String(id));
        db.execute(QStringLiteral("INSERT INTO file_refs (id, session_id, bookmark_data, original_path, current_path, "
                                  "file_type) VALUES (?, 'S1', x'00', ?, ?, 'doc')"),
                   {QString::fromLatin1(id), path, path});
    }
    db.execute(QStringLiteral("INSERT INTO groups (id, session_id, name, x, y, w, h) VALUES ('G1', 'S1', 'G', 0, 0, 10, 10)"));
    db.execute(QStringLiteral("INSERT INTO cards (id, session_id, file_ref_id, group_id, x, y, z_order) "
                              "VALUES ('C1', 'S1', 'F1', 'G1', 1, 1, 1), ('C2', 'S1', 'F2', NULL, 2, 2, 2)"));
}

void withoutForeignKeys(const QString &path, void (*body)(Database &))
{
    // SQLite keeps foreign-key enforcement per connection and does not record it in the file, so
    // orphans written here stay until something looks for them.
    DatabaseQueue::Options options;
    options.foreignKeys = false;
    auto queue = DatabaseQueue::open(path, options);
    queue->write([&](Database &db) { body(db); });
}

QStringList versionsUpTo(int last)
{
    QStringList versions;
    // Counts from 1 and includes `last`: 3 gives v1, v2, v3, and 0 gives an empty list.
    for (int n = 1; n <= last; ++n)
        versions.append(QStringLiteral("v%1").arg(n));
    return versions;
}

QStringList appliedIdentifiersIn(const QString &path)
{
    auto queue = openReadOnly(path);
    const DatabaseMigrator migrator = DatabaseManager::migrator();
    const QSet<QString> applied = queue->read([&](Database &db) { return migrator.appliedIdentifiers(db); });
    // The applied set has no order, so the migrator's own list is walked to give one. An
    // identifier the migrator does not list is left out.
    QStringList ordered;
    for (const QString &identifier : migrator.identifiers()) {
        if (applied.contains(identifier))
            ordered.append(identifier);
    }
    return ordered;
}

bool quickCheckOk(const QString &path)
{
    auto queue = openReadOnly(path);
    return queue->read([](Database &db) {
        // quick_check answers with a single "ok" or with rows of problems, so the first value
        // decides. Errors from opening or reading are not caught here and reach the test.
        const auto value = db.fetchScalar(QStringLiteral("PRAGMA quick_check"));
        return value && value->toText() == QLatin1String("ok");
    });
}

qint64 countIn(const QString &path, const QString &sql)
{
    auto queue = openReadOnly(path);
    // The query must yield a row, as SELECT COUNT(*) does even on an empty table, because the
    // value is used without a check.
    return queue->read([&](Database &db) { return db.fetchScalar(sql)->toInt64(); });
}

QStringList folderEntries(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // Compares by code unit, so "B" comes before "a" whatever order QDir used.
    std::sort(names.begin(), names.end());
    return names;
}

QStringList entriesWithPrefix(const QString &folder, const QString &prefix)
{
    QStringList names;
    for (const QString &name : folderEntries(folder)) {
        if (name.startsWith(prefix))
            names.append(name);
    }
    return names;
}

int permissionsOf(const QString &path)
{
    struct stat info{};
    // A symbolic link is examined itself and not followed. A path that cannot be examined gives
    // -1, which no real mode can equal.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    // Drops the file type and keeps the set-id and sticky bits: mode 0100600 becomes 0600.
    return int(info.st_mode & 07777);
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened gives the same empty array as an empty file.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

StdoutCapture::StdoutCapture()
{
    // GoogleTest allows one capture of standard output at a time, so these objects must not be
    // nested.
    testing::internal::CaptureStdout();
}

StdoutCapture::~StdoutCapture()
{
    if (m_active)
        testing::internal::GetCapturedStdout();
}

QStringList StdoutCapture::lines()
{
    // A second call returns an empty list, since the capture has already been taken.
    if (!m_active)
        return {};
    m_active = false;
    return QString::fromStdString(testing::internal::GetCapturedStdout()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

FileSizeLimit::FileSizeLimit(long bytes)
{
    struct rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    m_previous = limit.rlim_cur;
    // Without this the kernel ends the process with SIGXFSZ instead of failing the write.
    m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered. The hard limit is written back as read, so the destructor
    // can raise the soft one again without privileges.
    limit.rlim_cur = rlim_t(bytes);
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit()
{
    struct rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = rlim_t(m_previous);
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // Restored after the limit, so that no write can meet the low limit while the signal would end
    // the process.
    std::signal(SIGXFSZ, m_previousHandler);
}

std::optional<DatabaseManager::StartupError> startupErrorOf(const QString &databasePath,
                                                            const DatabaseManager::BackupValidator &validator,
                                                            long fileSizeLimit)
{
    // Declared outside the try block so that the limit covers the whole opening and is lifted on
    // every way out.
    std::optional<FileSizeLimit> limit;
    if (fileSizeLimit > 0)
        limit.emplace(fileSizeLimit);
    try {
        DatabaseManager::makeQueue(databasePath, validator);
    } catch (const DatabaseManager::StartupError &startup) {
        return startup;
    } catch (const std::exception &other) {
        // The result is then empty as for a successful opening, but the test is already marked as
        // failed.
        ADD_FAILURE() << "unexpected error: " << other.what();
    }
    return std::nullopt;
}

} // namespace zelvo::test
