/*
 * Sorts the paths a user chose into files and folders and stages the records for both. Loose files
 * are staged together, then each folder's top-level files on their own. Errors are logged and
 * returned in the result instead of thrown: one among the files ends the reading before any
 * folder, one in a folder keeps the folders staged before it.
 */
#include "kit/coordinator/watching/staged_added_paths.h"

#include "kit/coordinator/core/coordinator_log.h"
#include "kit/fileref/file_ref_store.h"
#include "kit/vocabulary/canvas_folder_contents.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace zelvo {

namespace {

/// A regular file, not a link to one, that this process may read.
bool isUsableChosenFile(const QString &path)
{
    const QByteArray encoded = QFile::encodeName(path);
    struct stat status {};
    // lstat does not follow links, so a link fails the regular-file test even when its target
    // would pass.
    return ::lstat(encoded.constData(), &status) == 0 && S_ISREG(status.st_mode)
        && ::access(encoded.constData(), R_OK) == 0;
}

} // namespace

StagedAddedPaths StagedAddedPaths::read(const std::shared_ptr<DatabaseQueue> &db, const QString &sessionId,
                                        const QStringList &paths)
{
    StagedAddedPaths read;
    const FileRefStore store(db, sessionId);
    QStringList files;
    QStringList folders;
    try {
        qsizetype unusable = 0;
        for (const QString &path : paths) {
            const QFileInfo chosen(path);
            // isDir() follows links, hence the second test. A link to a folder then falls through
            // to the file check, fails there and is counted as unusable.
            if (chosen.isDir() && !chosen.isSymLink())
                folders.append(chosen.filePath());
            else if (isUsableChosenFile(chosen.filePath()))
                files.append(chosen.filePath());
            else
                ++unusable;
        }
        // One that went, a link, a device or a pipe is left out; the rest of the choice still counts.
        if (unusable > 0)
            qCInfo(lcCoordinator).noquote() << "[SessionCoordinator] skipped" << unusable
                                            << "chosen paths that are not readable regular files";
        // Set before staging, so it still tells that files were chosen if stageRecords throws.
        read.choseFiles = !files.isEmpty();
        if (!files.isEmpty())
            read.files = store.stageRecords(files, FileRefStore::ImportScope::FilesOnly);
    } catch (...) {
        logCaught();
        read.filesError = std::current_exception();
        return read;
    }
    for (const QString &folder : std::as_const(folders)) {
        try {
            const QStringList entries = CanvasFolderContents::topLevelFiles(folder);
            if (entries.isEmpty())
                continue; // nothing on its top level: no group
            Folder staged;
            staged.path = folder;
            // cleanPath drops a trailing slash, without which fileName() would be empty:
            // "/a/Photos/" gives "Photos".
            staged.name = QFileInfo(QDir::cleanPath(folder)).fileName();
            staged.staged = store.stageRecords(entries, FileRefStore::ImportScope::FilesOnly);
            // Added only once staging has succeeded, so a folder that fails is never half present.
            read.folders.push_back(std::move(staged));
        } catch (...) {
            logCaught();
            read.foldersError = std::current_exception();
            break;
        }
    }
    return read;
}

} // namespace zelvo
