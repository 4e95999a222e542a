// A new empty text or Markdown file in the space's default folder, its card centred on the canvas point, as one
// recorded step that knows the created file (undo moves it to the Trash, redo brings it back).

#include "kit/base/canonical_language.h"
#include "kit/base/clock.h"
#include "kit/base/ids.h"
#include "kit/base/path_normalization.h"
#include "kit/coordinator/core/canvas_history.h"
#include "kit/coordinator/core/coordinator_log.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/empty_file_creation.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/coordinator/core/space_hints.h"
#include "kit/coordinator/core/view_link.h"
#include "kit/coordinator/editing/card_editing.h"
#include "kit/coordinator/editing/editing_core.h"
#include "kit/database/database.h"
#include "kit/database/database_queue.h"
#include "kit/database/session_record.h"
#include "kit/fileref/file_ref_store.h"
#include "kit/fileref/own_file_operations.h"
#include "kit/store/session_store.h"
#include "kit/store/store_error.h"
#include "kit/vocabulary/generated_name.h"
#include "kit/vocabulary/kit_localization.h"
#include "kit/vocabulary/timeline_localization.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <limits>
#include <tuple>

#include <unistd.h>

namespace zelvo {

namespace {

// Upper bound on the names tried for one stem: the plain name counts as 1, so the last candidate
// ends in " 999" before createExclusiveNewFile gives up.
constexpr int maxCandidateNumber = 999;
/// Half the drawn height of a new card: the card layout's height for the file's aspect ratio.
double halfCardHeight(std::optional<double> aspect)
{
    // A missing ratio takes a fixed half height, and zero or negative ones must leave here too,
    // before the division below.
    if (!aspect || *aspect <= 0)
        return 73;
    // The thumbnail is 162 wide, so its height follows from width over aspect: a ratio of 1 gives
    // 162 and a half height of (162 + 30) / 2 = 96.
    const double thumbnail = 162 / *aspect;
    // Thumbnails of 90 or less share one card height. The value meets the formula below without a
    // jump, since (90 + 30) / 2 is also 60.
    if (thumbnail <= 90)
        return 60;
    // Height stops growing at 320, so a very tall file gets a half height of at most 175.
    return (std::min(thumbnail, 320.0) + 30) * 0.5;
}

} // namespace

QString NewFileNamesTaken::message() const
{
    return KitLocalization::format(QT_TRANSLATE_NOOP("Kit", "默认文件夹里「%@」的编号已经用完，请先整理这个文件夹"),
                                   {stem});
}

// A failed session lookup is logged and comes back as nullopt, which newFileBlockedReason reports
// in the same words as a space without a default folder.
std::optional<QString> CardEditing::newFileBaseDirectory() const
{
    try {
        return m_sessionStore->session(m_sessionId).effectiveBaseDir();
    } catch (const std::exception &error) {
        logCoordinatorError(error);
        return std::nullopt;
    }
}

QString CardEditing::newFileBaseDirectoryUnwritableReason(const QString &folder)
{
    return defaultFolderUnwritableHint(folder);
}

// Returns the first obstacle in a fixed order, or nullopt when a new file may be made: archived
// space, then the gate's own reason, then no folder, then a folder without the needed permissions.
std::optional<QString> CardEditing::newFileBlockedReason() const
{
    assertGuiThread();
    if (m_gate.isArchived())
        return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "已归档空间是只读的，不能改动"));
    if (const std::optional<QString> reason = m_gate.orderChangeAvailability().reason())
        return reason;
    const std::optional<QString> folder = newFileBaseDirectory();
    if (!folder)
        return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "这个空间还没有默认文件夹"));
    // Adding an entry to a directory takes both write and search permission. This is only an early
    // answer: permissions can change afterwards, so createNewFileBody still handles a failing
    // create.
    if (::access(QFile::encodeName(*folder).constData(), W_OK | X_OK) != 0)
        return newFileBaseDirectoryUnwritableReason(*folder);
    return std::nullopt;
}

// Finds a free name by trying to create each candidate instead of looking first, so no gap opens
// between check and creation. Returns the path with the identity of the file made, which
// createNewFileBody needs for its cleanup.
std::pair<QString, CreatedEmptyFileIdentity> CardEditing::createExclusiveNewFile(const QString &folder,
                                                                                         const QString &stem,
                                                                                         const QString &extension)
{
    // The first candidate has no number, so the sequence for a stem "A" and "md" runs "A.md", "A
    // 2.md", "A 3.md".
    for (int i = 1; i <= maxCandidateNumber; ++i) {
        const QString name = (i == 1 ? stem : stem + QLatin1Char(' ') + QString::number(i)) + QLatin1Char('.')
                           + extension;
        const QString path = QDir(folder).filePath(name);
        try {
            // Recorded first, so the folder watcher does not take our own new file for an arrival.
            m_services.ownFileOperations->record(OwnFileOperations::Kind::Create, path);
            return {path, m_core.host().createEmptyFile(path)};
        } catch (const PosixError &error) {
            // Only a name that already exists moves on to the next number. Other errors, such as a
            // refused permission or a full disk, would repeat for each candidate, so they go
            // straight to the caller.
            if (error.code() != EEXIST)
                throw;
        }
    }
    throw NewFileNamesTaken{folder, stem};
}

std::optional<QString> CardEditing::createNewFile(NewFileKind kind, QPointF point)
{
    assertGuiThread();
    if (const std::optional<QString> reason = newFileBlockedReason()) {
        m_core.host().showCommandMessage(*reason);
        return std::nullopt;
    }
    // The folder is looked up again after the check above, and this second lookup can fail by
    // itself, hence the quiet exit.
    const std::optional<QString> folder = newFileBaseDirectory();
    if (!folder)
        return std::nullopt;
    const std::optional<CanonicalLanguage> anchor = m_core.generationAnchorOrLog();
    if (!anchor) {
        m_core.host().showCanvasHint(spaceDataUnwritableMessage());
        return std::nullopt;
    }
    const QString stem = GeneratedName::untitledFile(*anchor);
    const QString extension = kind == NewFileKind::Markdown ? QStringLiteral("md") : QStringLiteral("txt");
    using Result = std::optional<QString>;
    // The body returns a pair: the path comes back from step as the result here, and the outcome
    // tells the history what to record.
    const Result created = m_history->step(stepRow(CanvasStep::CreateNewFile), [&] {
        return createNewFileBody(*folder, stem, extension, point);
    });
    // Opening waits until the step has returned, and a failed creation has no path and opens
    // nothing.
    if (created && m_services.systemFileActions)
        m_services.systemFileActions->open({QUrl::fromLocalFile(*created)});
    return created;
}

std::pair<std::optional<QString>, CanvasStepOutcome> CardEditing::createNewFileBody(
    const QString &folder, const QString &stem, const QString &extension, QPointF point)
{
    // Shared exit for both phases: logs the error, shows the message in both places and hands back
    // no path with an unchanged outcome.
    const auto failed = [&](const std::exception &error, const QString &message) {
        logCoordinatorError(error);
        m_core.host().showCommandMessage(message);
        m_core.host().showCanvasHint(message);
        return std::pair(std::optional<QString>(), CanvasStepOutcome::unchanged());
    };

    // Phase 1: the file, never replacing anything.
    QString path;
    // Kept beyond phase 1 because the cleanup in phase 2 compares device and inode to recognise
    // this very file.
    CreatedEmptyFileIdentity identity;
    try {
        std::tie(path, identity) = createExclusiveNewFile(folder, stem, extension);
    } catch (const NewFileNamesTaken &error) {
        // Every name is taken: the folder itself is writable, so it is not called unwritable.
        return failed(error, error.message());
    } catch (const std::exception &error) {
        return failed(error, newFileBaseDirectoryUnwritableReason(folder));
    }

    // Phase 2: its reference and its card in one transaction.
    FileRefRecord ref;
    CardRecord card;
    try {
        const std::vector<FileRefRecord> staged =
            m_refStore->stageRecords({path}, FileRefStore::ImportScope::FilesOnly);
        // A throw anywhere in this block abandons the reference and the card together, and the
        // catch below then deals with the file on disk.
        m_db->write([&](Database &db) {
            const std::vector<FileRefRecord> saved = m_refStore->reuseOrCreateRefs(staged, db);
            if (saved.empty())
                throw PosixError(ENOENT, path);
            // Copied out of the lambda because the steps after the transaction need the
            // reference's id.
            ref = saved.front();
            const qint64 top = SessionStore::globalTopZOrder(db, m_sessionId);
            // Checked before the addition below, since top + 1 at the largest qint64 would
            // overflow, which is undefined for signed integers.
            if (top == std::numeric_limits<qint64>::max())
                throw SessionStore::StoreError::zOrderExhausted(m_sessionId);
            // The session and reference rows are confirmed before the insert, so a vanished row
            // surfaces as a specific store error and no card points at nothing.
            if (!db.fetchScalar(QStringLiteral("SELECT 1 FROM sessions WHERE id = ?"), {m_sessionId}))
                throw SessionStore::StoreError::sessionNotFound(m_sessionId);
            if (!db.fetchScalar(QStringLiteral("SELECT 1 FROM file_refs WHERE id = ?"), {ref.id}))
                throw SessionStore::StoreError::refNotFound(ref.id);
            card.id = newIdentifier();
            card.sessionId = m_sessionId;
            card.fileRefId = ref.id;
            // Turns the centre point into the card's top left corner, 81 being half the 162 width.
            // A point of (500, 300) with no aspect ratio gives x 419 and y 227.
            card.x = point.x() - 81;
            card.y = point.y() - halfCardHeight(ref.aspectRatio);
            // One above the highest value in the space puts the new card in front.
            card.zOrder = top + 1;
            card.insert(db);
        });
    } catch (const std::exception &error) {
        // Only the file just made goes, and only while it is still empty and the same file.
        CanvasHistory::removeFreshEmptyFile(path, identity.device, qint64(identity.inode),
                                            m_services.ownFileOperations.get());
        m_core.rebuildSnapshot(RebuildReason::SearchSetMayChange);
        return failed(error, newFileBaseDirectoryUnwritableReason(folder));
    }

    // The new file gets the follow-up work of every new reference, and its loose card may be offered a group.
    m_core.host().newReferencesPlaced({ref.id});
    m_core.rebuildSnapshot(RebuildReason::SearchSetMayChange, {}, true);
    scheduleRelocate({card.id});
    // The ids and path are gathered only now, once the transaction has succeeded, so the recorded
    // step refers to rows that were written.
    auto transition = std::make_shared<CanvasCreatedFileTransition>();
    transition->originalPath = path;
    transition->fileRefId = ref.id;
    transition->cardId = card.id;
    return {path, CanvasStepOutcome::recorded(TimelineLocalization::createFile(QFileInfo(path).fileName()),
                                              CanvasOperationKind::CreateFile, std::nullopt, std::nullopt,
                                              transition)};
}

} // namespace zelvo
