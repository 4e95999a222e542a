#pragma once

#include "kit/canvas_model/canvas_selection_drop.h"
#include "kit/canvas_model/flow_block_layout.h"
#include "kit/coordinator/core/app_dock_records.h"
#include "kit/database/card_record.h"
#include "kit/database/file_ref_record.h"
#include "kit/database/group_record.h"

#include <QHash>
#include <QList>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QStringList>

#include <exception>
#include <map>
#include <optional>

namespace zelvo {

struct CanvasSnapshot;

/// Plain text order of the coordinator: NFC forms compared by Unicode code point, so canonically equivalent texts
/// are equal, capitals come before small letters and "file10" before "file2". Negative, 0 or positive.
int comparePlainText(const QString &a, const QString &b);
inline bool plainTextLess(const QString &a, const QString &b)
{
    return comparePlainText(a, b) < 0;
}

/// The fixed orders and filters that the coordinator's operations apply before they act. Every sort is stable and
/// ascending, and every order but the seal deadline order ends with an identifier, so that what a user or a model
/// sees never depends on the order of the input.
class CoordinatorOrderings final
{
public:
    CoordinatorOrderings() = delete;

    /// One moved card of a drop: the stored card and where the view put it.
    struct MovePair
    {
        CardRecord card;
        CardMove move;
    };
    /// A target to reveal after a history step: `key` is the group's or card's id, `groupId` only for groups.
    struct RevealEntry
    {
        QString key;
        std::optional<QString> groupId;
        QRectF frame;
        friend bool operator==(const RevealEntry &, const RevealEntry &) = default;
    };
    /// One member of a block's stage or day.
    struct SlotEntry
    {
        QString id;
        std::optional<QString> slot;
        qint64 order = 0;
        friend bool operator==(const SlotEntry &, const SlotEntry &) = default;
    };
    struct SealEntry
    {
        QString key;
        AppDockSealState value;
    };

    // Comparators ("less than").
    static bool laneOrderLess(const FlowBlockLayout::Item &a, const FlowBlockLayout::Item &b);
    static bool movedCardOrderLess(const MovePair &a, const MovePair &b);
    static bool cardReadingOrderLess(const CardRecord &a, const CardRecord &b);
    static bool cardReadingAndStackingOrderLess(const CardRecord &a, const CardRecord &b);
    static bool cardStackingOrderLess(const CardRecord &a, const CardRecord &b);
    static bool groupReadingOrderLess(const GroupRecord &a, const GroupRecord &b);
    static bool groupNameOrderLess(const GroupRecord &a, const GroupRecord &b);
    static bool groupIdentifierOrderLess(const GroupRecord &a, const GroupRecord &b);
    static bool fileIdentifierOrderLess(const FileRefRecord &a, const FileRefRecord &b);
    static bool revealOrderLess(const RevealEntry &a, const RevealEntry &b);
    static bool slotOrderLess(const SlotEntry &a, const SlotEntry &b);
    static bool sealDeadlineOrderLess(const SealEntry &a, const SealEntry &b);

    // Stable sorts in those orders.
    static void sortLaneOrder(QList<FlowBlockLayout::Item> &items);
    static void sortMovedCardOrder(QList<MovePair> &pairs);
    static void sortCardReadingOrder(QList<CardRecord> &cards);
    static void sortCardReadingAndStackingOrder(QList<CardRecord> &cards);
    static void sortCardStackingOrder(QList<CardRecord> &cards);
    static void sortGroupReadingOrder(QList<GroupRecord> &groups);
    static void sortGroupNameOrder(QList<GroupRecord> &groups);
    static void sortGroupIdentifierOrder(QList<GroupRecord> &groups);
    static void sortFileIdentifierOrder(QList<FileRefRecord> &refs);
    static QStringList sortedIdentifiers(QStringList ids);
    static QStringList sortedIdentifiers(const QSet<QString> &ids);
    static void sortRevealOrder(QList<RevealEntry> &entries);
    static void sortSlotOrder(QList<SlotEntry> &entries);

    /// The most expired seals one probe looks at.
    static constexpr int maxSealProbesPerPass = 8;
    /// The keys of the seals whose deadline is at or before `now`, earliest deadline first (equal deadlines keep the
    /// order of `entries`), at most `maxSealProbesPerPass`.
    static QStringList expiredSealKeysToProbe(const QList<SealEntry> &entries, qint64 now);

    /// The file records the canvas shows: the record of each card in card order (once each, whatever its status),
    /// then the records no card shows and that are not trashed, in file identifier order.
    static QList<FileRefRecord> canvasVisibleRecords(const CanvasSnapshot &snapshot);

    // Filters.

    /// The groups of an export that have no sub-folder name, in identifier order; the export runs only when empty.
    static QStringList missingSubdirectoryNames(const QSet<QString> &groupIds, const QHash<QString, QString> &subdirNames);
    /// The ids of `groupIds` that `groups` still holds.
    static QSet<QString> stillExistingGroups(const QSet<QString> &groupIds, const QList<GroupRecord> &groups);
    /// The groups touched by a selection drop that get a follow-up step, in identifier order: those that awaited
    /// batch members before the drop, or that are not empty for clean-up. Without the stored groups or cards (a
    /// failed read) only the awaited ones are known to survive, and none is kept for clean-up reasons.
    static QStringList survivingDropGroups(const QSet<QString> &touchedGroupIds, const QSet<QString> &awaitingBefore,
                                           const std::optional<QList<GroupRecord>> &storedGroups,
                                           const std::optional<QList<CardRecord>> &storedCards);
    /// Whether `path` is `folder` or lies below it; the separator is not doubled when `folder` ends with "/".
    static bool isPathInsideFolder(const QString &path, const QString &folder, bool includeFolderItself);
    /// The source folders that exist as folders, with "~" expanded and normalized like the watcher does.
    static QStringList existingSourceFolders(const QStringList &sourcePaths);
    /// Ignored file paths inside an existing source folder at which no file exists any more.
    static QStringList prunableIgnoredFiles(const QStringList &ignoredPaths, const QStringList &sourcePaths);
    /// Ignored folder paths inside an existing source folder that are no longer folders (gone, or now a file).
    static QStringList prunableIgnoredFolders(const QStringList &ignoredPaths, const QStringList &sourcePaths);
    /// The pending new-file paths that lie inside `normalizedFolder`; the normalized form of a path comes from
    /// `normalizedCache` when it has one.
    static QSet<QString> pendingPathsInsideFolder(const QSet<QString> &pendingPaths, const QString &normalizedFolder,
                                                  const QHash<QString, QString> &normalizedCache);
    /// Keeps only the entries whose key is among `liveKeys` (seal states and failure strikes of the dock).
    template<typename Value>
    static void keepLiveKeys(QHash<QString, Value> &map, const QSet<QString> &liveKeys)
    {
        for (auto it = map.begin(); it != map.end();) {
            if (liveKeys.contains(it.key()))
                ++it;
            else
                it = map.erase(it);
        }
    }
    /// Keeps the relocation judgements of cards that are still loose in `cards`.
    template<typename Value>
    static void keepStillLooseJudgements(QHash<QString, Value> &judged, const QList<CardRecord> &cards)
    {
        QSet<QString> loose;
        for (const CardRecord &card : cards) {
            if (!card.groupId)
                loose.insert(card.id);
        }
        keepLiveKeys(judged, loose);
    }
    /// Drops the stages or days without members.
    using SlotLists = std::map<std::optional<QString>, QStringList>;
    static SlotLists nonEmptySlotLists(SlotLists lists);
    /// The files shown by two or more of `cards`.
    static QSet<QString> multiReferenceRefIds(const QList<CardRecord> &cards);
    /// The group changes of a drop with only the last entry of each card, in the order of the list.
    static QList<CanvasSelectionDrop::CardGroupChange>
    lastGroupChangePerCard(const QList<CanvasSelectionDrop::CardGroupChange> &changes);
};

/// An export whose selected cards lie in groups without a sub-folder name; carries those groups in identifier order.
class IncompleteSubdirNames : public std::exception
{
public:
    explicit IncompleteSubdirNames(QStringList groupIds) : m_groupIds(std::move(groupIds)) {}
    const QStringList &groupIds() const { return m_groupIds; }
    const char *what() const noexcept override { return "incompleteSubdirNames"; }
    friend bool operator==(const IncompleteSubdirNames &a, const IncompleteSubdirNames &b)
    {
        return a.m_groupIds == b.m_groupIds;
    }

private:
    QStringList m_groupIds;
};

} // namespace zelvo
