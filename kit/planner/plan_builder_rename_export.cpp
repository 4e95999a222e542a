/*
 * Plans renames in place, exports below one root folder, and moves to the trash. Each method sets
 * up its own PlanBuildContext, gives a reference at most one outcome and hands the finished list
 * to settleNestedItems. Rename and export take no conflict policy: a taken name is replaced by a
 * free one, and the wanted path is kept in the issue. Targets are claimed as they are chosen, so
 * the order of the work decides which file keeps a contested name.
 */
#include "kit/planner/plan_builder.h"

#include "kit/base/path_normalization.h"
#include "kit/database/card_record.h"
#include "kit/database/file_ref_record.h"
#include "kit/database/group_record.h"
#include "kit/planner/plan_build_context.h"

#include <QSet>

#include <algorithm>

namespace zelvo {

namespace {

using Issue = PlanBuilder::Issue;
using DraftItem = PlanBuilder::DraftItem;
using Op = PlanItemRecord::Op;

} // namespace

// Driven by the ids in `renames`, not by cards. Ids without a reference are ignored, unplannable
// files and unusable names are listed as dropped, and names that change nothing leave no trace.
PlanBuilder::Draft PlanBuilder::buildRename(const std::vector<FileRefRecord> &refs,
                                            const QHash<QString, QString> &renames, const FSProbe &probe)
{
    PlanBuildContext context(probe);
    QHash<QString, const FileRefRecord *> refById;
    for (const FileRefRecord &ref : refs)
        refById.insert(ref.id, &ref);

    // In id order, so that of two proposals for one name the smaller id keeps it.
    QStringList ids = renames.keys();
    // A hash gives its keys in no fixed order, so without sorting the same proposals could lead to
    // different drafts. Comparing UTF-8 bytes keeps the order independent of the locale.
    std::stable_sort(ids.begin(), ids.end(), [](const QString &a, const QString &b) {
        return PlanBuildContext::equalityKey(a).toUtf8() < PlanBuildContext::equalityKey(b).toUtf8();
    });

    Draft draft;
    for (const QString &id : ids) {
        const FileRefRecord *ref = refById.value(id);
        if (!ref)
            continue;
        if (context.isUnplannable(*ref)) {
            draft.droppedRefIds.append(id);
            continue;
        }
        const QString &current = ref->currentPath;
        const QString folder = PlanBuildContext::parentPath(current);
        const QString name = PlanBuildContext::usableFileName(renames.value(id));
        // build() falls back to the old name here because a move remains to be done; a rename
        // without a usable name has nothing left to do.
        if (name.isEmpty()) {
            draft.droppedRefIds.append(id);
            continue;
        }
        const QString wanted = PlanBuildContext::appendComponent(folder, name);
        if (PlanBuildContext::sameText(wanted, current))
            continue;

        DraftItem item{ref->id, Op::Rename, current, wanted, {}, false};
        // A name differing only in letter case is the file itself on a disk that ignores case; on one that does
        // not, whatever lies there is another file and collides like any other.
        const bool caseOnly = PlanBuildContext::caseKey(wanted) == PlanBuildContext::caseKey(current)
            && (!probe.sameFile || probe.sameFile(wanted, current));
        // For /d/Photo.png renamed to /d/photo.png the case keys match; if both paths name one
        // file, the collision step is skipped, since the name is held by the file itself.
        if (!caseOnly && context.isTaken(wanted)) {
            item.toPath = context.freeName(folder, name, current);
            item.issues.push_back(Issue::renamedToAvoidCollision(wanted));
        }
        // The search for a free name may end at the current one, and then there is nothing to
        // rename or claim.
        if (PlanBuildContext::sameText(item.toPath, current))
            continue;
        context.claim(item.toPath);
        draft.items.push_back(std::move(item));
    }
    PlanBuildContext::settleNestedItems(draft.items);
    return draft;
}

// Plans moves, not copies. The first pass gives each card a folder, the second plans each
// reference once.
PlanBuilder::Draft PlanBuilder::buildExport(const std::vector<CardRecord> &cards,
                                            const std::vector<GroupRecord> &groups,
                                            const std::vector<FileRefRecord> &refs, const FSProbe &probe,
                                            const QString &root, const QHash<QString, QString> &subdirNames)
{
    PlanBuildContext context(probe);
    QHash<QString, const FileRefRecord *> refById;
    for (const FileRefRecord &ref : refs)
        refById.insert(ref.id, &ref);
    QSet<QString> groupIds;
    for (const GroupRecord &group : groups)
        groupIds.insert(group.id);

    const QString rootFolder = standardizePath(root);
    // A card's export folder: the root for a loose card, the group's subfolder, or none for a group without one.
    QHash<QString, QString> folderByCard;
    for (const CardRecord &card : cards) {
        // A card whose group is not among `groups` counts as loose. With root /out it goes to
        // /out, while a card whose group has the subfolder Cats goes to /out/Cats.
        if (!card.groupId || !groupIds.contains(*card.groupId)) {
            folderByCard.insert(card.id, rootFolder);
            continue;
        }
        const auto subdir = subdirNames.constFind(*card.groupId);
        if (subdir != subdirNames.constEnd())
            folderByCard.insert(card.id,
                                standardizePath(PlanBuildContext::appendComponent(rootFolder, *subdir)));
    }
    // One file with both a loose card and a card in Cats is sent to /out and /out/Cats, which
    // makes it conflicting.
    const QSet<QString> conflicting = PlanBuildContext::conflictingReferences(cards, folderByCard);

    Draft draft;
    QSet<QString> planned;
    for (const CardRecord &card : cards) {
        const FileRefRecord *ref = refById.value(card.fileRefId);
        if (!ref || planned.contains(ref->id))
            continue;
        planned.insert(ref->id);
        // Tested before isUnplannable, so a file whose cards disagree appears as a blocked item,
        // not as a dropped one.
        if (conflicting.contains(ref->id)) {
            draft.items.push_back(DraftItem{ref->id, Op::Move, ref->currentPath, ref->currentPath,
                                            {Issue::of(Issue::Kind::ConflictingReferenceDestinations)}, false});
            continue;
        }
        const auto folderEntry = folderByCard.constFind(card.id);
        // A missing entry means the card's group has no subfolder name. Past this check the
        // iterator is known to refer to an entry and may be dereferenced.
        if (context.isUnplannable(*ref) || folderEntry == folderByCard.constEnd()) {
            draft.droppedRefIds.append(ref->id);
            continue;
        }

        const QString &current = ref->currentPath;
        const QString &folder = *folderEntry;
        const QString sourceFolder = PlanBuildContext::parentPath(current);
        const QString name = PlanBuildContext::lastComponent(current);
        const QString wanted = PlanBuildContext::appendComponent(folder, name);
        if (PlanBuildContext::sameText(wanted, current))
            continue;

        DraftItem item{ref->id, Op::Move, current, wanted, {}, false};
        // A relative export folder would be taken against the process's working folder.
        if (!folder.startsWith(u'/')) {
            item.issues.push_back(Issue::of(Issue::Kind::TargetDirectoryMissing));
            item.op = PlanBuildContext::operationFor(folder, sourceFolder, wanted, name);
            draft.items.push_back(std::move(item));
            continue;
        }
        // The collision is settled before the operation is chosen and the target claimed, as both
        // need the final path.
        if (context.isTaken(wanted)) {
            item.toPath = context.freeName(folder, name, current);
            item.issues.push_back(Issue::renamedToAvoidCollision(wanted));
        }
        item.op = PlanBuildContext::operationFor(folder, sourceFolder, item.toPath, name);
        context.claim(item.toPath);
        draft.items.push_back(std::move(item));
    }
    PlanBuildContext::settleNestedItems(draft.items);
    return draft;
}

// Plans one trash item per file, however many cards show it. The target stays empty, so there is
// no collision to settle and no name to claim.
PlanBuilder::Draft PlanBuilder::buildTrash(const std::vector<CardRecord> &cards,
                                           const std::vector<FileRefRecord> &refs, const FSProbe &probe)
{
    PlanBuildContext context(probe);
    QHash<QString, const FileRefRecord *> refById;
    for (const FileRefRecord &ref : refs)
        refById.insert(ref.id, &ref);

    Draft draft;
    QSet<QString> handled;
    for (const CardRecord &card : cards) {
        const FileRefRecord *ref = refById.value(card.fileRefId);
        if (!ref || handled.contains(ref->id))
            continue;
        // Marked before the check below, so an unplannable file with several cards is listed as
        // dropped once.
        handled.insert(ref->id);
        if (context.isUnplannable(*ref)) {
            draft.droppedRefIds.append(ref->id);
            continue;
        }
        draft.items.push_back(DraftItem{ref->id, Op::Trash, ref->currentPath, QString(), {}, false});
    }
    PlanBuildContext::settleNestedItems(draft.items);
    return draft;
}

} // namespace zelvo
