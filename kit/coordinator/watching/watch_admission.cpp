/*
 * Decides which paths reported on disk are offered as new files, holding the decisions in memory:
 * a load replaces them whole, notes amend them, and a filter call checks each path against them.
 * Two maps describe the references, one from id to path and one counting references per path, and
 * adding a reference keeps them in step. A revision counter lets a load made on a worker be
 * refused when anything was asked of this state meanwhile. Snapshots are followed through their
 * list of added references where that links to the one noted last, and otherwise walked whole.
 */
#include "kit/coordinator/watching/watch_admission.h"

#include "kit/base/path_normalization.h"
#include "kit/canvas_model/canvas_record_changes.h"
#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/database/file_ref_record.h"
#include "kit/database/session_record.h"
#include "kit/fileref/file_ref_store.h"
#include "kit/fileref/source_file_type_filter.h"
#include "kit/store/session_store.h"

namespace zelvo {

// Constructor and destructor are defined here because the header only forward-declares
// SourceFileTypeFilter, and destroying the unique_ptr to it needs the complete type.
WatchAdmission::WatchAdmission() = default;
WatchAdmission::~WatchAdmission() = default;

void WatchAdmission::load(const std::shared_ptr<DatabaseQueue> &db, const QString &sessionId)
{
    // Clearing first also moves the revision on, so a worker's load begun before this one can no
    // longer be adopted.
    invalidate();
    SessionStore store(db);
    const std::vector<FileRefRecord> cardRefs = store.refsForCards(sessionId);
    const std::vector<FileRefRecord> allRefs = FileRefStore(db, sessionId).allRefs();
    QSet<QString> ignoredFiles = store.ignoredNewFilePaths(sessionId);
    QSet<QString> ignoredDirectories = store.ignoredDirectories(sessionId);
    const SessionRecord record = store.session(sessionId);

    // Everything read: only now does the state change, so a failed read leaves it unloaded.
    for (const std::vector<FileRefRecord> *refs : {&cardRefs, &allRefs}) {
        // A reference found in both lists is counted once: addRef returns early on the same id and
        // path. Where the paths differ, the one from allRefs stands, being added last.
        for (const FileRefRecord &ref : *refs)
            addRef(ref.id, ref.currentPath);
    }
    m_ignoredFiles = std::move(ignoredFiles);
    m_ignoredDirectories = std::move(ignoredDirectories);
    for (const QString &source : record.sourcePaths)
        m_sourceRoots.insert(normalizePath(expandTilde(source)));
    m_typeFilter = std::make_unique<SourceFileTypeFilter>(record.sourcePaths, record.sourceFileTypes);
    m_loaded = true;
}

void WatchAdmission::invalidate()
{
    // The revision is raised, never reset: going back to an earlier number could let an outdated
    // load match it.
    ++m_revision;
    m_loaded = false;
    m_pathByRefId.clear();
    m_notedSnapshotPublication.reset();
    m_notedSnapshotSerial = 0;
    m_knownPaths.clear();
    m_ignoredFiles.clear();
    m_ignoredDirectories.clear();
    m_sourceRoots.clear();
    m_typeFilter.reset();
}

QStringList WatchAdmission::filter(const QStringList &normalizedPaths) const
{
    Q_ASSERT(m_loaded);
    QStringList admitted;
    // With asserts compiled out, an unloaded state has no type filter and so admits nothing.
    if (!m_typeFilter)
        return admitted;
    for (const QString &path : normalizedPaths) {
        // Source rule, exclusions and file types, then known, ignored and below an ignored folder.
        if (!m_typeFilter->allows(path, false))
            continue;
        if (m_knownPaths.contains(path) || m_ignoredFiles.contains(path) || m_ignoredDirectories.contains(path)
            || isUnderAnyDirectory(path, m_ignoredDirectories))
            continue;
        admitted.append(path);
    }
    return admitted;
}

bool WatchAdmission::adopt(WatchAdmission &loaded, quint64 revision)
{
    // If a load starts at revision 7 and noteRef arrives while it runs, the unloaded state records
    // only revision 8, and adopting with 7 is refused, since the load may have read the database
    // before that change.
    if (m_loaded || m_revision != revision || !loaded.m_loaded)
        return false;
    swapState(loaded);
    return true;
}

void WatchAdmission::swapState(WatchAdmission &other)
{
    // A new data member must be swapped here too, or it is lost on adoption. m_revision stays out:
    // it counts what was asked of this object, not of the one loaded on the worker.
    std::swap(m_loaded, other.m_loaded);
    std::swap(m_pathByRefId, other.m_pathByRefId);
    std::swap(m_notedSnapshotPublication, other.m_notedSnapshotPublication);
    std::swap(m_notedSnapshotSerial, other.m_notedSnapshotSerial);
    std::swap(m_knownPaths, other.m_knownPaths);
    std::swap(m_ignoredFiles, other.m_ignoredFiles);
    std::swap(m_ignoredDirectories, other.m_ignoredDirectories);
    std::swap(m_sourceRoots, other.m_sourceRoots);
    std::swap(m_typeFilter, other.m_typeFilter);
}

void WatchAdmission::noteRef(const QString &refId, const QString &currentPath)
{
    // Counted even when not loaded, as that is how adopt learns that a running load may have
    // missed this reference.
    ++m_revision;
    if (m_loaded)
        addRef(refId, currentPath);
}

void WatchAdmission::addRef(const QString &refId, const QString &currentPath)
{
    const QString normalized = normalizePath(currentPath);
    const auto previous = m_pathByRefId.constFind(refId);
    // With two references at one path the count is 2; moving one leaves 1 and the path stays
    // known, moving the other drops the entry, so a file appearing there can be admitted again.
    if (previous != m_pathByRefId.constEnd()) {
        if (previous.value() == normalized)
            return;
        // The old path is no longer known through this reference.
        auto count = m_knownPaths.find(previous.value());
        if (count != m_knownPaths.end() && --count.value() <= 0)
            m_knownPaths.erase(count);
    }
    m_pathByRefId.insert(refId, normalized);
    ++m_knownPaths[normalized];
}

void WatchAdmission::noteRefs(const std::vector<FileRefRecord> &refs)
{
    for (const FileRefRecord &ref : refs)
        noteRef(ref.id, ref.currentPath);
}

void WatchAdmission::noteNewRef(const QString &refId, const QString &currentPath)
{
    ++m_revision;
    // A known id keeps its path, because a lagging snapshot could otherwise undo a move already
    // noted.
    if (m_loaded && !m_pathByRefId.contains(refId))
        addRef(refId, currentPath);
}

void WatchAdmission::noteSnapshotRefs(const QHash<QString, FileRefRecord> &refsById, qint64 publication,
                                      quint64 serial)
{
    if (!refsById.isEmpty() && m_notedSnapshotPublication == publication)
        return;
    ++m_revision;
    if (!m_loaded)
        return;
    for (const FileRefRecord &ref : refsById) {
        if (!m_pathByRefId.contains(ref.id))
            addRef(ref.id, ref.currentPath);
    }
    m_notedSnapshotPublication = publication;
    m_notedSnapshotSerial = serial;
}

void WatchAdmission::noteSnapshot(const CanvasSnapshot &snapshot, qint64 publication)
{
    const bool noted = !snapshot.refsById.isEmpty() && m_notedSnapshotPublication == publication;
    // When noteAddedRefs returns false it has added nothing, so the full walk below starts from an
    // unchanged state.
    if (!noted && m_loaded && noteAddedRefs(snapshot)) {
        ++m_revision;
        m_notedSnapshotPublication = publication;
        m_notedSnapshotSerial = snapshot.serial;
        return;
    }
    // Noted already, not loaded, or not followed by its changes: as a walk of every reference does it.
    noteSnapshotRefs(snapshot.refsById, publication, snapshot.serial);
}

bool WatchAdmission::followPublishedSnapshot(const CanvasSnapshot &snapshot, qint64 publication)
{
    if (!m_loaded)
        return false;
    // Both numbers must match: a snapshot noted without its serial (0) goes on, so that its serial
    // can still be recorded.
    if (m_notedSnapshotPublication == publication && m_notedSnapshotSerial == snapshot.serial)
        return true;
    // Every reference that came costs a normalization: many are left to the next batch, as without changes.
    if (snapshot.recordChanges && snapshot.recordChanges->addedRefIds.size() > mostFollowedAtPublication)
        return false;
    ++m_revision;
    if (!noteAddedRefs(snapshot))
        return false;
    m_notedSnapshotPublication = publication;
    m_notedSnapshotSerial = snapshot.serial;
    return true;
}

bool WatchAdmission::noteAddedRefs(const CanvasSnapshot &snapshot)
{
    Q_ASSERT(m_loaded);
    // Every reference of the snapshot noted last is known by its id (the table only ever grows while loaded), and
    // a known id is never noted again: the references that came are all that can add anything. A change of path of
    // a kept reference is not taken from a snapshot, as in a full walk.
    const CanvasRecordChanges *changes = snapshot.recordChanges.get();
    // Serial 0 means unknown, so it cannot link two snapshots. Skipping the describes check would
    // leave references that came in between unknown, and their files would be offered as new.
    if (!changes || snapshot.serial == 0 || m_notedSnapshotSerial == 0
        || !changes->describes(snapshot, m_notedSnapshotSerial))
        return false;
    for (const QString &refId : changes->addedRefIds) {
        const auto ref = snapshot.refsById.constFind(refId);
        if (ref != snapshot.refsById.constEnd() && !m_pathByRefId.contains(ref->id))
            addRef(ref->id, ref->currentPath);
    }
    return true;
}

void WatchAdmission::noteIgnoredFiles(const QStringList &normalizedPaths)
{
    ++m_revision;
    if (!m_loaded)
        return;
    for (const QString &path : normalizedPaths)
        m_ignoredFiles.insert(path);
}

void WatchAdmission::noteIgnoredDirectory(const QString &normalizedPath, const QStringList &absorbedFiles)
{
    ++m_revision;
    if (!m_loaded)
        return;
    m_ignoredDirectories.insert(normalizedPath);
    // The folder entry now refuses these files in filter, so their own entries are redundant.
    for (const QString &path : absorbedFiles)
        m_ignoredFiles.remove(path);
}

} // namespace zelvo
