/*
 * Edits the list of source folders of a space and the file type filter of each folder. A path has
 * two forms: the standardized one is stored, the normalized one serves for comparing. Filters are
 * keyed by the stored text, so a change of that text has to carry the filter along. Each method
 * loads the record inside its write, so the change builds on the current state, and where the list
 * itself changes the base folder is pinned first.
 */
#include "kit/store/session_store.h"

#include "kit/base/path_normalization.h"
#include "kit/database/database_queue.h"
#include "kit/database/session_record.h"
#include "kit/store/store_error.h"

#include <QFileInfo>

namespace zelvo {

namespace {

// The base folder belongs here because pinning it may set it while the sources change.
const QStringList kSourceColumns = {QStringLiteral("source_paths"), QStringLiteral("base_dir"),
                                    QStringLiteral("source_file_types")};

/// The form in which source folders are stored: trimmed, tilde expanded, standardized.
QString standardizedSourcePath(const QString &path)
{
    return standardizePath(path.trimmed());
}

/// The form in which a stored source folder is compared.
QString normalizedSourcePath(const QString &storedPath)
{
    // The tilde is expanded first, so a stored tilde path and the full path of the same folder
    // compare as equal.
    return normalizePath(expandTilde(storedPath));
}

bool isExistingDirectory(const QString &path)
{
    // QFileInfo follows symbolic links, so a link to a folder counts as a folder.
    return !path.isEmpty() && QFileInfo(path).isDir();
}

/// Keeps the effective base folder (which falls back to the first source) unchanged by a change of the sources.
void pinBaseFolder(SessionRecord &record)
{
    if (!record.baseDir && !record.sourcePaths.isEmpty())
        record.baseDir = record.sourcePaths.first();
}

} // namespace

// Replaces the whole list; an empty one removes every source. The folders are checked on disk
// between the read and the write, so the write does not wait for them. The record is loaded again
// in the write, as it may have changed since the first read.
void SessionStore::setSourcePaths(const QString &sessionId, const QStringList &paths)
{
    const QSet<QString> currentNormalized = m_db->read([&](Database &db) {
        QSet<QString> normalized;
        for (const QString &source : fetchSession(db, sessionId).sourcePaths)
            normalized.insert(normalizedSourcePath(source));
        return normalized;
    });

    // Every path is checked before anything is written, so one bad path leaves the space unchanged.
    QStringList newPaths;
    QSet<QString> taken;
    for (const QString &path : paths) {
        if (path.trimmed().isEmpty())
            continue;
        const QString standardized = standardizedSourcePath(path);
        const QString normalized = normalizePath(standardized);
        // A current source whose folder has vanished may be kept.
        if (!currentNormalized.contains(normalized) && !isExistingDirectory(standardized))
            throw StoreError::notADirectory(standardized);
        // Two spellings of one folder count once, and the first one given is kept.
        if (taken.contains(normalized))
            continue;
        taken.insert(normalized);
        newPaths.append(standardized);
    }

    m_db->write([&](Database &db) {
        SessionRecord record = fetchSession(db, sessionId);
        pinBaseFolder(record);

        QList<QPair<QString, QString>> current; // stored text, normalized form
        for (const QString &source : record.sourcePaths)
            current.append({source, normalizedSourcePath(source)});

        // Filters move to the new key: one stored under a tilde path is kept under the full path
        // if that is the text now being stored. Filters of dropped folders are not copied.
        QMap<QString, QSet<FileType>> fileTypes;
        for (const QString &path : newPaths) {
            const QString normalized = normalizePath(path);
            for (const auto &[stored, storedNormalized] : current) {
                if (storedNormalized != normalized)
                    continue;
                const auto filter = record.sourceFileTypes.constFind(stored);
                if (filter != record.sourceFileTypes.constEnd())
                    fileTypes.insert(path, filter.value());
                // The first source that matches decides, whether or not it has a filter.
                break;
            }
        }
        record.sourcePaths = newPaths;
        record.sourceFileTypes = fileTypes;
        record.update(db, kSourceColumns);
    });
}

void SessionStore::addSourcePath(const QString &sessionId, const QString &path)
{
    if (path.trimmed().isEmpty())
        return;
    const QString standardized = standardizedSourcePath(path);
    if (!isExistingDirectory(standardized))
        throw StoreError::notADirectory(standardized);
    const QString normalized = normalizePath(standardized);

    m_db->write([&](Database &db) {
        SessionRecord record = fetchSession(db, sessionId);
        // A folder already in the list ends the call with nothing written, not even a pinned base
        // folder.
        for (const QString &source : record.sourcePaths) {
            if (normalizedSourcePath(source) == normalized)
                return;
        }
        // With no sources yet there is nothing to pin, so the first folder added becomes the base
        // folder through the fallback.
        pinBaseFolder(record);
        record.sourcePaths.append(standardized);
        // The filters are not written, since a new source has no entry and so takes every type.
        record.update(db, {QStringLiteral("source_paths"), QStringLiteral("base_dir")});
    });
}

// Does not look at the disk, so a folder that has vanished can still be removed. A path that is
// not in the list raises no error.
void SessionStore::removeSourcePath(const QString &sessionId, const QString &path)
{
    const QString normalized = normalizePath(standardizedSourcePath(path));

    m_db->write([&](Database &db) {
        SessionRecord record = fetchSession(db, sessionId);
        pinBaseFolder(record);
        QStringList remaining;
        for (const QString &source : record.sourcePaths) {
            // Drops every stored spelling of the folder, not just the first.
            if (normalizedSourcePath(source) != normalized)
                remaining.append(source);
        }
        QMap<QString, QSet<FileType>> fileTypes;
        for (auto it = record.sourceFileTypes.constBegin(); it != record.sourceFileTypes.constEnd(); ++it) {
            // Keys are compared as exact text, which works because remaining holds the stored
            // texts unchanged.
            if (remaining.contains(it.key()))
                fileTypes.insert(it.key(), it.value());
        }
        record.sourcePaths = remaining;
        record.sourceFileTypes = fileTypes;
        record.update(db, kSourceColumns);
    });
}

void SessionStore::setSourceFileTypes(const QString &sessionId, const QString &path, const QSet<FileType> &types)
{
    // Refused before the database is touched; to lift a filter, the caller passes all types
    // instead.
    if (types.isEmpty())
        throw StoreError::invalidSourceFileTypes();
    const QString normalized = normalizePath(expandTilde(path));

    m_db->write([&](Database &db) {
        SessionRecord record = fetchSession(db, sessionId);
        std::optional<QString> source;
        for (const QString &candidate : record.sourcePaths) {
            // Remembers the stored text and not the path passed in, because the filter has to be
            // keyed by the former.
            if (normalizedSourcePath(candidate) == normalized) {
                source = candidate;
                break;
            }
        }
        if (!source)
            throw StoreError::sourcePathNotMonitored(path);

        bool allTypes = true;
        for (FileType type : allFileTypes())
            allTypes = allTypes && types.contains(type);
        // No entry means no filter, so a filter that takes every type is stored as none.
        if (allTypes)
            record.sourceFileTypes.remove(*source);
        else
            record.sourceFileTypes.insert(*source, types);
        record.update(db, {QStringLiteral("source_file_types")});
    });
}

} // namespace zelvo
