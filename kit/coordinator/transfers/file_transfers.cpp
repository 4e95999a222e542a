// The file transfers' fields, the trash request and its confirmation, and what the export asks before it runs: the
// subfolder names and whether the selection can be exported.

#include "kit/coordinator/transfers/file_transfers.h"

#include "kit/base/canonical_language.h"
#include "kit/apply/apply_engine.h"
#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/coordinator/core/coordinator_log.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/core/language_anchor_prediction.h"
#include "kit/database/card_record.h"
#include "kit/database/group_record.h"
#include "kit/database/plan_item_record.h"
#include "kit/plan/group_dest_resolver.h"
#include "kit/store/session_store.h"
#include "kit/vocabulary/kit_localization.h"

#include <QDir>
#include <QFileInfo>

namespace zelvo {

namespace {

// Including the field list with ZELVO_FIELD set to the flag macro turns each listed field into one
// bool. isObserved indexes the table by the field's integer value, so the list's order has to
// match the enum's.
constexpr bool fileTransfersFieldObserved[] = {
#define ZELVO_FIELD ZELVO_FIELD_OBSERVED_FLAG
#include "kit/coordinator/transfers/file_transfers_fields.h"
#undef ZELVO_FIELD
};

/// Shown when the names of an export's subfolders cannot be made: the command did nothing.
constexpr const char *anchorUnavailableHint = QT_TRANSLATE_NOOP("Kit", "空间数据暂时无法写入，命令已取消，请稍后重试");

} // namespace

QString transferOperationRawValue(TransferFailure::Operation operation)
{
    return operation == TransferFailure::Operation::Trash ? QStringLiteral("trash") : QStringLiteral("export");
}

FileTransfers::FileTransfers(const SpaceContext &space, const EditGate &gate, SnapshotPublisher &publisher,
                             Host &host, QObject *parent)
    : QObject(parent), m_space(space), m_gate(gate), m_publisher(publisher), m_host(host)
{
    assertGuiThread();
}

FileTransfers::~FileTransfers() = default;

void FileTransfers::setSelf(std::weak_ptr<FileTransfers> self)
{
    // Held weakly, so the object does not keep itself alive.
    m_self = std::move(self);
}

bool FileTransfers::isObserved(Field field)
{
    return fileTransfersFieldObserved[int(field)];
}

QString FileTransfers::fieldName(Field field)
{
    return fieldTableName(field);
}

// Trash -------------------------------------------------------------------------------------------------------------

void FileTransfers::requestTrashCards(const QSet<QString> &cardIds)
{
    assertGuiThread();
    // Nothing is asked while the space refuses edits (an archived space is read-only) or the result page of an
    // applied plan is open.
    if (cardIds.isEmpty() || !m_gate.orderChangeAvailability().isAvailable() || m_host.hasApplyResult())
        return;
    const CanvasSnapshot &snapshot = m_publisher.snapshot();
    // Each chosen card adds the count for its file less one: a count of 3 adds 2. A file without
    // an entry counts as 1 and adds nothing, and the max keeps a count of 0 from lowering the sum.
    qint64 others = 0;
    for (const CardRecord &card : snapshot.cards) {
        if (cardIds.contains(card.id))
            others += std::max(0, snapshot.spaceCountByRefId.value(card.fileRefId, 1) - 1);
    }
    setPendingTrashRequest(cardIds);
    setPendingTrashOtherSpaceCardCount(others);
}

QCoro::Task<std::optional<FileTransfers::Report>> FileTransfers::confirmPendingTrash()
{
    assertGuiThread();
    // Copied before cancelPendingTrash empties the field; the copy lives in the coroutine frame
    // while the trash runs. A second confirmation finds no request and returns nullopt.
    const std::optional<QSet<QString>> request = m_pendingTrashRequest;
    // The confirmation goes whatever the trash does; the notices report its outcome.
    cancelPendingTrash();
    if (!request)
        co_return std::nullopt;
    QCoro::Task<std::optional<Report>> trashing = trashFiles(*request);
    // No member is touched after this await, so nothing here relies on the object once the trash
    // has finished.
    co_return co_await trashing;
}

void FileTransfers::cancelPendingTrash()
{
    assertGuiThread();
    setPendingTrashRequest(std::nullopt);
    setPendingTrashOtherSpaceCardCount(0);
}

// Export ------------------------------------------------------------------------------------------------------------

bool FileTransfers::canExportSelectedCards() const
{
    assertGuiThread();
    // Selected spatial groups rule the export out even when cards are selected as well.
    return !m_gate.isArchived() && m_host.spatialSelectionGroupIds().isEmpty() && !m_host.selectedCardIds().isEmpty();
}

QString FileTransfers::sanitizeSubdir(const QString &name, CanonicalLanguage anchor)
{
    return GroupDestResolver::sanitize(name, anchor);
}

std::optional<QHash<QString, QString>> FileTransfers::suggestedSubdirNames(const std::optional<QSet<QString>> &cardIds,
                                                                           const QString &root)
{
    assertGuiThread();
    const SessionStore &store = m_space.sessionStore();
    const QString &sessionId = m_space.sessionId();
    QSet<QString> holders;
    // Collects the groups that hold at least one chosen card; without a set of ids every card of
    // the session counts. Cards outside a group need no subfolder.
    try {
        for (const CardRecord &card : store.cards(sessionId)) {
            if ((!cardIds || cardIds->contains(card.id)) && card.groupId)
                holders.insert(*card.groupId);
        }
    } catch (const std::exception &error) {
        // Fewer cards name fewer subfolders; the export itself reads them again.
        logCoordinatorError(error);
    }
    std::vector<GroupRecord> groups;
    // If the groups cannot be read the list stays empty, and the result is an empty map rather
    // than nullopt.
    try {
        groups = store.groups(sessionId);
    } catch (const std::exception &error) {
        logCoordinatorError(error);
    }
    QHash<QString, QString> names;
    // Returning here means the language anchor is not read when no group is involved, so an export
    // of ungrouped cards cannot fail on it.
    if (holders.isEmpty())
        return names;

    // The initial value is not used for naming: either the prediction replaces it or the function
    // returns.
    CanonicalLanguage anchor = CanonicalLanguage::ZhHans;
    try {
        anchor = predictedAnchor(store);
    } catch (const std::exception &error) {
        logCoordinatorError(error);
        m_host.showCanvasHint(KitLocalization::text(anchorUnavailableHint));
        // Nullopt tells the caller that naming failed, whereas an empty map means that there is
        // nothing to name.
        return std::nullopt;
    }
    const QDir rootDir(root);
    // Holds the lowercased names already handed out, so two groups whose names differ only in case
    // still get separate folders on a file system that ignores case.
    QSet<QString> given;
    for (const GroupRecord &group : groups) {
        if (!holders.contains(group.id) || names.contains(group.id))
            continue;
        const QString base = sanitizeSubdir(group.name, anchor);
        QString candidate = base;
        // A name is taken if an earlier group got it or if something exists under it in the root.
        // With sanitized names "Docs" and "docs" and an empty root, the first keeps "Docs" and the
        // second becomes "docs 2"; if "docs 2" already exists on disk, it becomes "docs 3".
        // Nothing is created here, so the names hold only for the root as it is now.
        for (int n = 2; given.contains(candidate.toLower()) || QFileInfo::exists(rootDir.filePath(candidate)); ++n)
            candidate = base + u' ' + QString::number(n);
        given.insert(candidate.toLower());
        names.insert(group.id, candidate);
    }
    return names;
}

QList<QUrl> FileTransfers::exportedURLs(const QString &planId) const
{
    assertGuiThread();
    QList<QUrl> urls;
    try {
        for (const PlanItemRecord &item : m_space.applyEngine().items(planId)) {
            // Items in any other status are left out, so the list can be shorter than the plan.
            if (item.status == PlanItemRecord::Status::Done)
                urls.append(QUrl::fromLocalFile(item.toPath));
        }
    } catch (const std::exception &error) {
        logCoordinatorError(error);
        // A failed read gives an empty list, which a caller cannot tell from a plan with no
        // finished items except through the log.
        return {};
    }
    return urls;
}

void FileTransfers::dismissRecentExportReport()
{
    setRecentExportReport(std::nullopt);
}

void FileTransfers::dismissTransferFailure()
{
    setTransferFailure(std::nullopt);
}

} // namespace zelvo
