#pragma once

#include "kit/base/ids.h"
#include "kit/database/database.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/database/file_ref_record.h"
#include "kit/database/session_record.h"
#include "kit/fileref/file_ref_store.h"
#include "tests/support/expect_error.h"
#include "tests/support/space_builder.h"
#include "tests/support/temp_dir.h"

#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <utime.h>

namespace zelvo::test {

/// Runs `body` and expects it to throw exactly `expected`.
inline void expectFileRefStoreError(const std::function<void()> &body, const FileRefStore::StoreError &expected)
{
    expectThrowsExactly(body, expected);
}

/// A migrated in-memory database, a temporary folder for the files, and a space with a store bound to it. Volume
/// UUIDs come from `volumes` (path prefix → UUID) so tests do not depend on the machine's disks.
class FileRefStoreFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DatabaseManager::migrator().migrate(*queue);
        spaceId = insertSpace({});
        store = makeStore(spaceId);
    }

    std::unique_ptr<FileRefStore> makeStore(const std::optional<QString> &sessionId)
    {
        auto made = std::make_unique<FileRefStore>(queue, sessionId);
        made->setVolumeUUIDLookup([this](const QString &path) -> std::optional<QString> {
            for (const auto &[prefix, uuid] : volumes) {
                if (path == prefix || path.startsWith(prefix + QLatin1Char('/')))
                    return uuid;
            }
            return std::nullopt;
        });
        return made;
    }

    QString insertSpace(const QStringList &sourcePaths)
    {
        return queue->write([&](Database &db) { return zelvo::test::insertSpace(db, {.sourcePaths = sourcePaths}); });
    }

    void setSourcePaths(const QStringList &paths)
    {
        queue->write([&](Database &db) {
            std::optional<SessionRecord> record = SessionRecord::fetchOne(db, spaceId);
            record->sourcePaths = paths;
            record->update(db);
        });
    }

    FileRefRecord row(const QString &id)
    {
        return *queue->read([&](Database &db) { return FileRefRecord::fetchOne(db, id); });
    }

    void updateRow(const FileRefRecord &record)
    {
        queue->write([&](Database &db) { record.update(db); });
    }

    /// Adds one file through the store and returns its saved reference.
    FileRefRecord addFile(const QString &path, FileRefStore *through = nullptr)
    {
        const std::vector<FileRefRecord> refs
            = (through ? through : store.get())->reuseOrCreateRefs(QStringList{path}, FileRefStore::ImportScope::FilesOnly);
        EXPECT_EQ(refs.size(), 1u);
        return refs.at(0);
    }

    qint64 refCount()
    {
        return queue->read([](Database &db) { return db.fetchScalar("SELECT COUNT(*) FROM file_refs")->toInt64(); });
    }

    static void rename(const QString &from, const QString &to)
    {
        ASSERT_EQ(::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()), 0)
            << from.toStdString() << " -> " << to.toStdString();
    }

    /// Rewrites a file and gives it a modification time of its own, whatever the clock's resolution.
    static void edit(const QString &path, const QByteArray &contents, qint64 mtimeSeconds = 1'700'000'000)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(contents);
        file.close();
        struct utimbuf times {};
        times.actime = time_t(mtimeSeconds);
        times.modtime = time_t(mtimeSeconds);
        ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
    }

    static QString writeImage(const TempDir &dir, const QString &name, int width, int height)
    {
        const QString path = dir.filePath(name);
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }

    std::shared_ptr<DatabaseQueue> queue = DatabaseQueue::openInMemory();
    TempDir dir;
    std::vector<std::pair<QString, QString>> volumes{{dir.path(), QStringLiteral("UUID-WORK")}};
    QString spaceId;
    std::unique_ptr<FileRefStore> store;
};

/// A folder on /dev/shm when that is another file system than the temporary folder; nothing otherwise.
inline std::unique_ptr<QTemporaryDir> secondVolumeDir(const QString &besidePath)
{
    struct stat shm {};
    struct stat work {};
    if (::stat("/dev/shm", &shm) != 0 || ::stat(QFile::encodeName(besidePath).constData(), &work) != 0
        || shm.st_dev == work.st_dev)
        return nullptr;
    auto made = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/zelvo-test-XXXXXX"));
    if (!made->isValid())
        return nullptr;
    return made;
}

} // namespace zelvo::test
