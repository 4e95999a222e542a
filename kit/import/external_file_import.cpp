/*
 * Decides for each given path whether it is referenced in place or copied into a new folder, and
 * cleans up such folders later. prepare builds a Batch and undoes its own folders on failure; once
 * a batch has been handed out, discard removes them, sparing those that file references in the
 * database still use. Files left in place are only listed in urls, never in directories, so
 * neither cleanup touches them.
 */
#include "kit/import/external_file_import.h"

#include "kit/base/caught_exception.h"
#include "kit/base/log.h"
#include "kit/base/path_normalization.h"
#include "kit/database/database.h"
#include "kit/database/database_queue.h"
#include "kit/database/file_stat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QUrl>

#include <cstdlib>
#include <exception>

namespace zelvo {
namespace {

QString batchResolvedPath(const QString &path)
{
    return normalizePath(QDir::cleanPath(path), false);
}

/// Whether any file reference lies at `directory` or below it. Throws the database's errors.
bool batchDirectoryInUse(DatabaseQueue &db, const QString &directory)
{
    // '0' follows '/' in code point order, so the range holds exactly the paths below the folder.
    const QString below = directory + QLatin1Char('/');
    // For /r/ab the range runs from /r/ab/ up to but not including /r/ab0. It holds /r/ab/x, but
    // neither /r/abc nor /r/ab-x, which sort after and before it.
    const QString past = directory + QLatin1Char('0');
    return db.read([&](Database &database) {
        return database
            .fetchOne(QStringLiteral("SELECT 1 FROM file_refs WHERE current_path = ?1 "
                                     "OR (current_path >= ?2 AND current_path < ?3) LIMIT 1"),
                      {directory, below, past})
            .has_value();
    });
}

} // namespace

// Paths and folders are added without looking for duplicates; only origins are matched by key.
void ExternalFileImport::Batch::append(const Batch &other)
{
    urls += other.urls;
    directories += other.directories;
    for (auto it = other.origins.begin(); it != other.origins.end(); ++it) {
        if (!origins.contains(it.key()))
            origins.insert(it.key(), it.value());
    }
}

void ExternalFileImport::Batch::discard(const std::shared_ptr<DatabaseQueue> &db, const QString &root) const
{
    for (const QString &directory : directories) {
        if (db) {
            try {
                // References may hold the folder's path as written or with links resolved: either counts.
                const QString written = QDir::cleanPath(directory);
                const QString resolved = batchResolvedPath(directory);
                // The second lookup is needed only when the two spellings differ. A folder in use
                // is skipped, and the loop goes on with the next one.
                if (batchDirectoryInUse(*db, written) || (resolved != written && batchDirectoryInUse(*db, resolved)))
                    continue;
            } catch (...) {
                // Not knowing whether a copy is referenced, keep it: a stray folder costs space, a removed one data.
                logCaughtException(lcApply(), "import", QStringLiteral("could not tell whether %1 is in use").arg(directory));
                continue;
            }
        }
        ApplyEngine::discardExternalImportDirectory(directory, root);
    }
}

ExternalFileImport::Batch ExternalFileImport::prepare(const QStringList &paths, const QString &destination,
                                                      const ExternalFileImportPolicy &policy, bool forceCopy,
                                                      const ApplyEngine::ImportCancellation &cancelled,
                                                      const std::shared_ptr<FileSystem> &files)
{
    Batch batch;
    QSet<QString> seen;
    try {
        for (const QString &given : paths) {
            // Cleaning makes /r/./a and /r//a the same key as /r/a. Links are not resolved here,
            // so a link and its target count as two files.
            const QString key = QDir::cleanPath(given);
            if (seen.contains(key))
                continue;
            seen.insert(key);
            // Asked before each distinct file; copyExternalImport also receives the callback. The
            // throw passes through the handler below, so copies already made are removed.
            if (cancelled && cancelled())
                throw ExternalImportCancelled();
            if (key.isEmpty() || !QDir::isAbsolutePath(key))
                throw Failure(Failure::Case::UnsupportedItem, given);
            if (!forceCopy && !policy.requiresCopy(key)) {
                try {
                    FileStat::at(key);
                } catch (const FileStatError &error) {
                    // Translated so that callers meet the same error type for a missing file
                    // whether it was to stay or to be copied.
                    throw ExternalImportFileError(error.path(), error.code());
                }
                batch.urls.append(given);
                continue;
            }
            // Tested only once a copy is due, so a batch whose files all stay succeeds whatever
            // the destination.
            if (policy.requiresCopy(destination))
                throw Failure(Failure::Case::TemporaryDestination, destination);
            // Each copy gets its own folder, so two files named a.txt from different places do not
            // collide.
            const QString directory = ApplyEngine::createShelfImportDirectory(destination, files);
            // Recorded before copying starts, so that a copy that fails or is cancelled halfway is
            // removed with its folder.
            batch.directories.append(directory);
            const QString copy = ApplyEngine::copyExternalImport(key, directory, cancelled, files);
            batch.urls.append(copy);
            batch.origins.insert(copy, given);
        }
    } catch (...) {
        for (const QString &directory : std::as_const(batch.directories))
            ApplyEngine::discardExternalImportDirectory(directory, destination);
        throw;
    }
    return batch;
}

} // namespace zelvo
