// New-file review: ignoring pending files and folders, reverting the last ignores, the new-file toast and the
// request of the review scene.

#include "kit/coordinator/watching/watch_and_ingest.h"

#include "kit/base/clock.h"
#include "kit/base/path_normalization.h"
#include "kit/coordinator/core/coordinator_log.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/coordinator/watching/watch_admission.h"
#include "kit/store/session_store.h"

namespace zelvo {

namespace {

// Takes pending new files out of review by storing them as ignored, and gathers successive ignores
// into one outcome that a single revert undoes. An ignore writes to the store first, then informs
// the admission, shrinks the pending set and records the outcome, so a failed write leaves the
// in-memory state as it was. A revert works from that outcome and restarts watching, which brings
// the files back. The toast and the review request only read or set state on the controller.
QString withTrailingSlash(const QString &path) { return path.endsWith(u'/') ? path : path + u'/'; }

} // namespace

void WatchAndIngest::ignoreNewFile(const QString &path)
{
    assertGuiThread();
    if (!m_gate.orderChangeAvailability().isAvailable() || m_ingestProgress || !m_pendingNewFilePaths.contains(path))
        return;
    const QString normalized = normalizePath(path);
    try {
        m_space.sessionStore().ignoreNewFile(m_space.sessionId(), normalized, m_space.services().clock->now());
    } catch (...) {
        logCaught(); // the file stays pending
        return;
    }
    if (m_watchAdmission)
        m_watchAdmission->noteIgnoredFiles({normalized});
    // The pending set is keyed by the path as it came in, while the store, the admission and the
    // outcome take the normalized form.
    removePending({path});
    recordIgnore({normalized}, {}, {});
}

void WatchAndIngest::ignoreNewFiles(const QStringList &paths)
{
    assertGuiThread();
    if (!m_gate.orderChangeAvailability().isAvailable() || m_ingestProgress)
        return;
    QStringList targets;
    QStringList normalized;
    for (const QString &path : paths) {
        // Duplicates are matched on the raw path; two spellings of one file both stay in, and the
        // set passed to recordIgnore folds them.
        if (!m_pendingNewFilePaths.contains(path) || targets.contains(path))
            continue;
        targets.append(path);
        normalized.append(normalizePath(path));
    }
    if (targets.isEmpty())
        return;
    try {
        m_space.sessionStore().ignoreNewFiles(m_space.sessionId(), normalized, m_space.services().clock->now());
    } catch (...) {
        logCaught();
        return;
    }
    if (m_watchAdmission)
        m_watchAdmission->noteIgnoredFiles(normalized);
    removePending(targets);
    recordIgnore(QSet<QString>(normalized.cbegin(), normalized.cend()), {}, {});
}

void WatchAndIngest::ignoreAllNewFiles()
{
    ignoreNewFiles(QStringList(m_pendingNewFilePaths.cbegin(), m_pendingNewFilePaths.cend()));
}

// The folder is stored as ignored even when no pending file lies below it.
void WatchAndIngest::ignoreDirectory(const QString &path)
{
    assertGuiThread();
    if (!m_gate.orderChangeAvailability().isAvailable() || m_ingestProgress)
        return;
    const QString directory = normalizePath(path);
    QStringList absorbed;
    try {
        absorbed =
            m_space.sessionStore().ignoreDirectory(m_space.sessionId(), directory, m_space.services().clock->now());
    } catch (...) {
        logCaught();
        return;
    }
    if (m_watchAdmission)
        m_watchAdmission->noteIgnoredDirectory(directory, absorbed);
    // Collected first, because removePending changes the set this loop walks.
    QStringList below;
    for (const QString &raw : m_pendingNewFilePaths) {
        if (isPendingPath(raw, directory))
            below.append(raw);
    }
    removePending(below);
    // Files ignored within this outcome come off the list with a revert anyway and must not come back.
    QSet<QString> covered;
    // Example: x was ignored within this outcome and y before it. If the folder absorbs both, only
    // y counts as covered, so a revert can tell it from x.
    for (const QString &file : absorbed) {
        if (!m_lastIgnoreOutcome || !m_lastIgnoreOutcome->ignoredFilePaths.contains(file))
            covered.insert(file);
    }
    recordIgnore({}, {directory}, covered);
}

// Call only after the store has accepted the ignore. The sets grow by union until the outcome is
// reverted or cleared, so one revert covers several ignores in a row.
void WatchAndIngest::recordIgnore(const QSet<QString> &files, const QSet<QString> &directories,
                                      const QSet<QString> &coveredPreexisting)
{
    IgnoreOutcome outcome = m_lastIgnoreOutcome.value_or(IgnoreOutcome{});
    outcome.ignoredFilePaths.unite(files);
    outcome.ignoredDirectories.unite(directories);
    outcome.coveredPreexistingFilePaths.unite(coveredPreexisting);
    setLastIgnoreOutcome(outcome);
    setLastIgnoreRevertFailed(false);
}

bool WatchAndIngest::isPendingPath(const QString &rawPath, const QString &normalizedDirectory) const
{
    const QString normalized = m_normalizedPendingPathCache.value(rawPath, normalizePath(rawPath));
    // The slash keeps siblings apart: /a/new matches /a/new/x but neither /a/newer/x nor /a/new
    // itself.
    return normalized.startsWith(withTrailingSlash(normalizedDirectory));
}

void WatchAndIngest::revertLastIgnore()
{
    assertGuiThread();
    if (!m_gate.orderChangeAvailability().isAvailable() || !m_lastIgnoreOutcome)
        return;
    // A reference into the member, valid only until the outcome is reset below.
    const IgnoreOutcome &outcome = *m_lastIgnoreOutcome;
    try {
        m_space.sessionStore().revertIgnoreBatch(
            m_space.sessionId(), QStringList(outcome.ignoredFilePaths.cbegin(), outcome.ignoredFilePaths.cend()),
            QStringList(outcome.ignoredDirectories.cbegin(), outcome.ignoredDirectories.cend()),
            QStringList(outcome.coveredPreexistingFilePaths.cbegin(), outcome.coveredPreexistingFilePaths.cend()),
            m_space.services().clock->now());
    } catch (...) {
        logCaught();
        setLastIgnoreRevertFailed(true); // the notice offers the revert again
        return;
    }
    setLastIgnoreRevertFailed(false);
    setLastIgnoreOutcome(std::nullopt);
    // The admission was told of these ignores, so it is invalidated before the restart scans
    // again.
    if (m_watchAdmission)
        m_watchAdmission->invalidate();
    // The restart's back-fill scan finds the files that are no longer ignored.
    stopWatching(false);
    startWatching();
}

// Forgets the outcome without touching the store: the files stay ignored, and the next ignore
// starts a fresh outcome.
void WatchAndIngest::clearLastIgnoreOutcome()
{
    setLastIgnoreOutcome(std::nullopt);
    setLastIgnoreRevertFailed(false);
}

int WatchAndIngest::pendingNewFileCount(const QString &directory) const
{
    assertGuiThread();
    const QString normalized = normalizePath(directory);
    return int(std::count_if(m_pendingNewFilePaths.cbegin(), m_pendingNewFilePaths.cend(),
                             [&](const QString &raw) { return isPendingPath(raw, normalized); }));
}

// Dismissal is a generation, not a flag. Initially -1 < 0, so any pending file shows the toast;
// dismissed at 3 it hides, and arrival generation 4 shows it again.
bool WatchAndIngest::newFileToastVisible() const
{
    assertGuiThread();
    return !m_pendingNewFilePaths.isEmpty() && m_dismissedNewFileToastGeneration < m_newFileArrivalGeneration;
}

void WatchAndIngest::dismissNewFileToast() { setDismissedNewFileToastGeneration(m_newFileArrivalGeneration); }

// The request stays set until cleared, so repeated requests count as one.
void WatchAndIngest::requestReviewScene() { setReviewSceneRequestPending(true); }

void WatchAndIngest::clearReviewSceneRequest() { setReviewSceneRequestPending(false); }

} // namespace zelvo
