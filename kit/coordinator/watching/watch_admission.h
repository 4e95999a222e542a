#pragma once

#include "kit/database/file_ref_record.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace zelvo {

class DatabaseQueue;
class SourceFileTypeFilter;
struct CanvasSnapshot;

/// What the admission of new files decides with, kept in memory between watcher batches: the normalized paths of
/// the space's references (by id, so a relocation replaces the old path), its ignored files and folders, and its
/// source folders with their file types. Loaded once from the database and then kept up to date from the batches
/// and from the coordinator's own writes, so a batch costs no database read. GUI thread only, except that a state may
/// be loaded on a worker and then adopted on the GUI thread.
class WatchAdmission final
{
public:
    WatchAdmission();
    ~WatchAdmission();
    WatchAdmission(const WatchAdmission &) = delete;
    WatchAdmission &operator=(const WatchAdmission &) = delete;

    bool isLoaded() const { return m_loaded; }
    /// Reads the decisions afresh (the card references, every reference of the space, the ignore lists and the
    /// space's record). Throws the database's error and leaves the state unloaded.
    void load(const std::shared_ptr<DatabaseQueue> &db, const QString &sessionId);
    /// Forgets everything; the next use loads again.
    void invalidate();
    /// One more at every change asked of the state (loaded or not) and at every invalidation.
    quint64 revision() const { return m_revision; }
    /// Takes over `loaded` (loaded on a worker) when this state is not loaded and nothing was asked of it since it
    /// was at `revision`; otherwise the load may have missed a change and is dropped. True when taken over.
    bool adopt(WatchAdmission &loaded, quint64 revision);

    /// The admissible normalized paths, in input order. Requires a loaded state.
    QStringList filter(const QStringList &normalizedPaths) const;

    // The notes change a loaded state only: an unloaded one reads everything at its load.
    /// A reference exists at `currentPath` (added, or moved there).
    void noteRef(const QString &refId, const QString &currentPath);
    void noteRefs(const std::vector<FileRefRecord> &refs);
    /// A reference the state has not seen yet (its moves arrive through `noteRef`; a snapshot may lag behind).
    void noteNewRef(const QString &refId, const QString &currentPath);
    /// `noteNewRef` for each reference of a published snapshot, `publication` its number in the space's run of
    /// snapshots; costs nothing when that snapshot is the one noted last time (the common case: many batches, one
    /// snapshot).
    /// `serial`, when known, names that snapshot for the changes of a later one (see `noteSnapshot`).
    void noteSnapshotRefs(const QHash<QString, FileRefRecord> &refsById, qint64 publication, quint64 serial = 0);
    /// The same for a published snapshot itself: when the changes it carries were worked out against the snapshot
    /// noted last (by its serial), only the references they name as added are visited, since every reference of
    /// that one is known already.
    void noteSnapshot(const CanvasSnapshot &snapshot, qint64 publication);
    /// Follows a snapshot just published when that costs little (the state is loaded, the changes describe it
    /// against the snapshot noted last and name at most `mostFollowedAtPublication` references that came);
    /// otherwise leaves everything as it is, the next `noteSnapshot` walking it. Keeps the chain of changes unbroken
    /// while publications come faster than batches, without making the publication's turn pay for a large ingest.
    /// True when followed.
    bool followPublishedSnapshot(const CanvasSnapshot &snapshot, qint64 publication);
    static constexpr qsizetype mostFollowedAtPublication = 256;
    void noteIgnoredFiles(const QStringList &normalizedPaths);
    void noteIgnoredDirectory(const QString &normalizedPath, const QStringList &absorbedFiles);

    /// The normalized source roots, tilde-expanded.
    const QSet<QString> &sourceRoots() const { return m_sourceRoots; }

private:
    void addRef(const QString &refId, const QString &currentPath);
    /// `noteNewRef` for the references `snapshot`'s changes name as added, when they describe it against the
    /// snapshot noted last; false (and nothing noted) otherwise.
    bool noteAddedRefs(const CanvasSnapshot &snapshot);
    void swapState(WatchAdmission &other);

    bool m_loaded = false;
    quint64 m_revision = 0;
    QHash<QString, QString> m_pathByRefId;
    /// The number of the snapshot whose references were noted last. Only its number: keeping its references (even
    /// shared) would hold a replaced snapshot's records for as long as no batch comes.
    std::optional<qint64> m_notedSnapshotPublication;
    /// The serial of that snapshot; 0 when unknown (noted from its references alone).
    quint64 m_notedSnapshotSerial = 0;
    /// Normalized path to the number of references there.
    QHash<QString, int> m_knownPaths;
    QSet<QString> m_ignoredFiles;
    QSet<QString> m_ignoredDirectories;
    QSet<QString> m_sourceRoots;
    std::unique_ptr<SourceFileTypeFilter> m_typeFilter;
};

} // namespace zelvo
