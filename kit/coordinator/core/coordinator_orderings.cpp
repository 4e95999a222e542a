/*
 * Puts coordinator data into repeatable orders and filters it before operations act on it. The
 * comparators go on to their next key only on a tie and, apart from the seal deadline one, finish
 * with an id or key compared as NFC text; the sort functions hand them to one shared stable sort.
 * Where a list is drawn from a hash or set, that part is sorted, because such iteration has no
 * fixed order. Nothing is kept between calls, but the source-folder and pruning functions look at
 * the disk, so their answers can change.
 */
#include "kit/coordinator/core/coordinator_orderings.h"

#include "kit/base/path_normalization.h"
#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_model/group_hierarchy.h"
#include "kit/canvas_model/text_order.h"
#include "kit/fileref/session_watcher.h"

#include <QFileInfo>

#include <algorithm>

namespace zelvo {

namespace {

// Below U+0300 nothing combines or decomposes, so such text is already in NFC and the costly normalisation can be
// skipped for the ids and plain names that make up most keys.
bool isTriviallyComposed(const QString &text)
{
    for (const QChar c : text) {
        // Surrogate halves lie above this limit too, so text with characters outside the basic
        // plane takes the full normalisation.
        if (c.unicode() >= 0x300)
            return false;
    }
    return true;
}

// Three-way comparison of one key, so that comparators read as a list of keys.
template<typename T>
int compareValues(const T &a, const T &b)
{
    if (a < b)
        return -1;
    if (b < a)
        return 1;
    return 0;
}

int compareText(const QString &a, const QString &b)
{
    return comparePlainText(a, b);
}

template<typename T, typename Less>
void stableSort(QList<T> &list, Less less)
{
    std::stable_sort(list.begin(), list.end(), less);
}

// A rectangle with negative height has its bottom above its top: with y 10 and height -4 the
// bottom is 6, and 6 is the value used.
double smallestY(const QRectF &rect)
{
    return std::min(rect.top(), rect.bottom());
}

double smallestX(const QRectF &rect)
{
    return std::min(rect.left(), rect.right());
}

} // namespace

int comparePlainText(const QString &a, const QString &b)
{
    // Both texts must pass: a precomposed "é" (U+00E9) is below the limit, but "e" followed by
    // U+0301 is not, so that pair is normalised and compares equal.
    if (isTriviallyComposed(a) && isTriviallyComposed(b))
        return compareCodePoints(a, b);
    return compareCodePoints(a.normalized(QString::NormalizationForm_C), b.normalized(QString::NormalizationForm_C));
}

bool CoordinatorOrderings::laneOrderLess(const FlowBlockLayout::Item &a, const FlowBlockLayout::Item &b)
{
    if (int c = compareValues(a.slotOrder, b.slotOrder))
        return c < 0;
    return compareText(a.id, b.id) < 0;
}

// Only the stored card decides the order; where the view put it plays no part.
bool CoordinatorOrderings::movedCardOrderLess(const MovePair &a, const MovePair &b)
{
    if (int c = compareValues(a.card.slotOrder, b.card.slotOrder))
        return c < 0;
    return compareText(a.card.id, b.card.id) < 0;
}

// Rows are not grouped with a tolerance: a card at y 11, x 0 comes after one at y 10, x 900.
bool CoordinatorOrderings::cardReadingOrderLess(const CardRecord &a, const CardRecord &b)
{
    if (int c = compareValues(a.y, b.y))
        return c < 0;
    if (int c = compareValues(a.x, b.x))
        return c < 0;
    return compareText(a.id, b.id) < 0;
}

// Cards at exactly the same position are told apart by their stacking before the id is consulted.
bool CoordinatorOrderings::cardReadingAndStackingOrderLess(const CardRecord &a, const CardRecord &b)
{
    if (int c = compareValues(a.y, b.y))
        return c < 0;
    if (int c = compareValues(a.x, b.x))
        return c < 0;
    if (int c = compareValues(a.zOrder, b.zOrder))
        return c < 0;
    return compareText(a.id, b.id) < 0;
}

bool CoordinatorOrderings::cardStackingOrderLess(const CardRecord &a, const CardRecord &b)
{
    if (int c = compareValues(a.zOrder, b.zOrder))
        return c < 0;
    return compareText(a.id, b.id) < 0;
}

bool CoordinatorOrderings::groupReadingOrderLess(const GroupRecord &a, const GroupRecord &b)
{
    if (int c = compareValues(a.y, b.y))
        return c < 0;
    if (int c = compareValues(a.x, b.x))
        return c < 0;
    return compareText(a.id, b.id) < 0;
}

// Names that differ only in how their accents are encoded count as equal here, so the id decides
// between them.
bool CoordinatorOrderings::groupNameOrderLess(const GroupRecord &a, const GroupRecord &b)
{
    if (int c = compareText(a.name, b.name))
        return c < 0;
    return compareText(a.id, b.id) < 0;
}

bool CoordinatorOrderings::groupIdentifierOrderLess(const GroupRecord &a, const GroupRecord &b)
{
    return compareText(a.id, b.id) < 0;
}

bool CoordinatorOrderings::fileIdentifierOrderLess(const FileRefRecord &a, const FileRefRecord &b)
{
    return compareText(a.id, b.id) < 0;
}

bool CoordinatorOrderings::revealOrderLess(const RevealEntry &a, const RevealEntry &b)
{
    if (int c = compareValues(smallestY(a.frame), smallestY(b.frame)))
        return c < 0;
    if (int c = compareValues(smallestX(a.frame), smallestX(b.frame)))
        return c < 0;
    return compareText(a.key, b.key) < 0;
}

bool CoordinatorOrderings::slotOrderLess(const SlotEntry &a, const SlotEntry &b)
{
    if (int c = compareValues(a.order, b.order))
        return c < 0;
    return compareText(a.id, b.id) < 0;
}

// There is no tie-break on the key, so equal deadlines rely on the stable sort to keep their input
// order.
bool CoordinatorOrderings::sealDeadlineOrderLess(const SealEntry &a, const SealEntry &b)
{
    return a.value.deadline < b.value.deadline;
}

void CoordinatorOrderings::sortLaneOrder(QList<FlowBlockLayout::Item> &items)
{
    stableSort(items, laneOrderLess);
}

void CoordinatorOrderings::sortMovedCardOrder(QList<MovePair> &pairs)
{
    stableSort(pairs, movedCardOrderLess);
}

void CoordinatorOrderings::sortCardReadingOrder(QList<CardRecord> &cards)
{
    stableSort(cards, cardReadingOrderLess);
}

void CoordinatorOrderings::sortCardReadingAndStackingOrder(QList<CardRecord> &cards)
{
    stableSort(cards, cardReadingAndStackingOrderLess);
}

void CoordinatorOrderings::sortCardStackingOrder(QList<CardRecord> &cards)
{
    stableSort(cards, cardStackingOrderLess);
}

void CoordinatorOrderings::sortGroupReadingOrder(QList<GroupRecord> &groups)
{
    stableSort(groups, groupReadingOrderLess);
}

void CoordinatorOrderings::sortGroupNameOrder(QList<GroupRecord> &groups)
{
    stableSort(groups, groupNameOrderLess);
}

void CoordinatorOrderings::sortGroupIdentifierOrder(QList<GroupRecord> &groups)
{
    stableSort(groups, groupIdentifierOrderLess);
}

void CoordinatorOrderings::sortFileIdentifierOrder(QList<FileRefRecord> &refs)
{
    stableSort(refs, fileIdentifierOrderLess);
}

// The list is taken by value, so the caller's own list keeps its order.
QStringList CoordinatorOrderings::sortedIdentifiers(QStringList ids)
{
    stableSort(ids, plainTextLess);
    return ids;
}

QStringList CoordinatorOrderings::sortedIdentifiers(const QSet<QString> &ids)
{
    return sortedIdentifiers(QStringList(ids.begin(), ids.end()));
}

void CoordinatorOrderings::sortRevealOrder(QList<RevealEntry> &entries)
{
    stableSort(entries, revealOrderLess);
}

void CoordinatorOrderings::sortSlotOrder(QList<SlotEntry> &entries)
{
    stableSort(entries, slotOrderLess);
}

QStringList CoordinatorOrderings::expiredSealKeysToProbe(const QList<SealEntry> &entries, qint64 now)
{
    QList<SealEntry> expired;
    for (const SealEntry &entry : entries) {
        if (entry.value.deadline <= now)
            expired.append(entry);
    }
    // Sorting comes before the cut so that the seals longest overdue are taken first. With ten
    // expired entries, the eight earliest deadlines are returned and the two latest are left out.
    stableSort(expired, sealDeadlineOrderLess);
    QStringList keys;
    for (qsizetype i = 0; i < expired.size() && i < maxSealProbesPerPass; ++i)
        keys.append(expired.at(i).key);
    return keys;
}

QList<FileRefRecord> CoordinatorOrderings::canvasVisibleRecords(const CanvasSnapshot &snapshot)
{
    QList<FileRefRecord> records;
    QSet<QString> shown;
    for (const CardRecord &card : snapshot.cards) {
        if (shown.contains(card.fileRefId))
            continue;
        const auto it = snapshot.refsById.constFind(card.fileRefId);
        // A card whose reference has no record is passed over without being marked as shown.
        if (it == snapshot.refsById.constEnd())
            continue;
        shown.insert(card.fileRefId);
        records.append(it.value());
    }
    QList<FileRefRecord> unshown;
    for (auto it = snapshot.refsById.constBegin(); it != snapshot.refsById.constEnd(); ++it) {
        // Trashed records are left out only here; one that a card still shows was already added
        // above.
        if (!shown.contains(it.key()) && it.value().status != FileRefRecord::Status::Trashed)
            unshown.append(it.value());
    }
    // The hash gives its records in no fixed order, so this part is sorted before it is appended,
    // while the records above keep card order.
    sortFileIdentifierOrder(unshown);
    records.append(unshown);
    return records;
}

QStringList CoordinatorOrderings::missingSubdirectoryNames(const QSet<QString> &groupIds,
                                                           const QHash<QString, QString> &subdirNames)
{
    QStringList missing;
    for (const QString &id : groupIds) {
        if (!subdirNames.contains(id))
            missing.append(id);
    }
    return sortedIdentifiers(missing);
}

QSet<QString> CoordinatorOrderings::stillExistingGroups(const QSet<QString> &groupIds, const QList<GroupRecord> &groups)
{
    QSet<QString> existing;
    for (const GroupRecord &group : groups) {
        // Walking the stored groups rather than the requested ids means an id without a stored
        // group drops out by itself.
        if (groupIds.contains(group.id))
            existing.insert(group.id);
    }
    return existing;
}

QStringList CoordinatorOrderings::survivingDropGroups(const QSet<QString> &touchedGroupIds,
                                                      const QSet<QString> &awaitingBefore,
                                                      const std::optional<QList<GroupRecord>> &storedGroups,
                                                      const std::optional<QList<CardRecord>> &storedCards)
{
    QStringList kept;
    for (const QString &id : touchedGroupIds) {
        // Groups that were awaiting members are kept without consulting the stored lists, so they
        // survive a failed read and even when they are empty.
        if (awaitingBefore.contains(id)) {
            kept.append(id);
            continue;
        }
        // Both lists must be present before they are dereferenced; if either is missing, the group
        // is not kept.
        if (storedGroups && storedCards && !GroupHierarchy::isEmptyForCleanup(id, *storedGroups, *storedCards))
            kept.append(id);
    }
    return sortedIdentifiers(kept);
}

bool CoordinatorOrderings::isPathInsideFolder(const QString &path, const QString &folder, bool includeFolderItself)
{
    // Without this, an empty folder would turn into the prefix "/" below and contain every
    // absolute path.
    if (folder.isEmpty())
        return false;
    if (path == folder)
        return includeFolderItself;
    // The closing slash keeps "/a/bc" from counting as inside "/a/b". The root "/" already ends
    // with one and stays as it is.
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    return path.startsWith(prefix);
}

QStringList CoordinatorOrderings::existingSourceFolders(const QStringList &sourcePaths)
{
    QStringList folders;
    for (const QString &source : sourcePaths) {
        // The tilde has to be expanded before the disk is asked, since `QFileInfo` takes "~" as an
        // ordinary name.
        const QString normalized = SessionWatcher::normalize(expandTilde(source));
        if (QFileInfo(normalized).isDir())
            folders.append(normalized);
    }
    return folders;
}

namespace {

bool insideAny(const QString &path, const QStringList &folders)
{
    return std::any_of(folders.begin(), folders.end(), [&](const QString &folder) {
        return CoordinatorOrderings::isPathInsideFolder(path, folder, true);
    });
}

} // namespace

// Paths below a source folder that is itself missing, for instance on an unmounted volume, are
// kept, because their absence then says nothing about the single file. The ignored paths are
// compared as given, so they match only if they are spelled in the same normalized form as the
// folders.
QStringList CoordinatorOrderings::prunableIgnoredFiles(const QStringList &ignoredPaths, const QStringList &sourcePaths)
{
    const QStringList folders = existingSourceFolders(sourcePaths);
    QStringList prunable;
    for (const QString &path : ignoredPaths) {
        // The text comparison runs first, so the disk is not queried for paths outside the
        // existing source folders. Anything at the path, even a folder, keeps the entry.
        if (insideAny(path, folders) && !QFileInfo::exists(path))
            prunable.append(path);
    }
    return prunable;
}

QStringList CoordinatorOrderings::prunableIgnoredFolders(const QStringList &ignoredPaths, const QStringList &sourcePaths)
{
    const QStringList folders = existingSourceFolders(sourcePaths);
    QStringList prunable;
    for (const QString &path : ignoredPaths) {
        // Stricter than the file filter: a plain file now standing at the path does not keep the
        // entry, because only a folder counts.
        if (insideAny(path, folders) && !QFileInfo(path).isDir())
            prunable.append(path);
    }
    return prunable;
}

QSet<QString> CoordinatorOrderings::pendingPathsInsideFolder(const QSet<QString> &pendingPaths,
                                                             const QString &normalizedFolder,
                                                             const QHash<QString, QString> &normalizedCache)
{
    QSet<QString> inside;
    for (const QString &path : pendingPaths) {
        const auto cached = normalizedCache.constFind(path);
        // A path absent from the cache is normalized on the spot and not added to it, as the cache
        // is read-only here.
        const QString normalized = cached != normalizedCache.constEnd() ? cached.value() : SessionWatcher::normalize(path);
        if (isPathInsideFolder(normalized, normalizedFolder, false))
            inside.insert(path);
    }
    return inside;
}

CoordinatorOrderings::SlotLists CoordinatorOrderings::nonEmptySlotLists(SlotLists lists)
{
    // The entry with no slot is treated like the others and goes too when its list is empty.
    std::erase_if(lists, [](const auto &entry) { return entry.second.isEmpty(); });
    return lists;
}

QSet<QString> CoordinatorOrderings::multiReferenceRefIds(const QList<CardRecord> &cards)
{
    QHash<QString, int> counts;
    // A count starts at 0 on first access, so cards showing A, B, A give A 2 and B 1, and only A
    // is returned.
    for (const CardRecord &card : cards)
        ++counts[card.fileRefId];
    QSet<QString> multi;
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it) {
        if (it.value() >= 2)
            multi.insert(it.key());
    }
    return multi;
}

QList<CanvasSelectionDrop::CardGroupChange>
CoordinatorOrderings::lastGroupChangePerCard(const QList<CanvasSelectionDrop::CardGroupChange> &changes)
{
    QSet<QString> seen;
    QList<CanvasSelectionDrop::CardGroupChange> kept;
    // Going backwards, the first entry met for a card is its last change, and prepending restores
    // the list order. For c1 to g1, c2 to g2, c1 to g3, the result is c2 to g2, then c1 to g3.
    for (auto it = changes.crbegin(); it != changes.crend(); ++it) {
        if (seen.contains(it->cardId))
            continue;
        seen.insert(it->cardId);
        kept.prepend(*it);
    }
    return kept;
}

} // namespace zelvo
