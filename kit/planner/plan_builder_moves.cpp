/*
 * Plans moves of files into folders, taken either from the groups the cards sit in or from folders
 * the caller names per card or for all cards. Each plan uses one PlanBuildContext, which is given
 * the probe and told of every target chosen, so cards are planned one at a time and their order
 * matters. A card leads to its file reference, then to a folder, a wanted path, a collision
 * decision and a kind of operation. References whose cards disagree on the folder are found up
 * front and become blocked items. Nested items are settled last, over the complete list.
 */
#include "kit/planner/plan_builder.h"

#include "kit/base/path_normalization.h"
#include "kit/database/card_record.h"
#include "kit/database/file_ref_record.h"
#include "kit/database/group_record.h"
#include "kit/planner/plan_build_context.h"

#include <QSet>

namespace zelvo {

namespace {

using Issue = PlanBuilder::Issue;
using DraftItem = PlanBuilder::DraftItem;
using Op = PlanItemRecord::Op;

// A blocked placeholder: source and target are both the current path, because no single folder can
// be picked when the cards of one reference disagree.
DraftItem conflictingItem(const FileRefRecord &ref)
{
    return DraftItem{ref.id, Op::Move, ref.currentPath, ref.currentPath,
                     {Issue::of(Issue::Kind::ConflictingReferenceDestinations)}, false};
}

/// The destination a plain move group gives its cards, and whether a model chose it.
struct GroupDestination
{
    QString path;
    bool suggestedByModel = false;
};

// The group's own non-empty suggestion wins over the caller's default. Only a suggestion can carry
// the model mark, so a default folder does not go through the extra check for model destinations.
// With neither, the result is empty and the group's cards are not planned.
std::optional<GroupDestination> destinationOf(const GroupRecord &group, const QHash<QString, QString> &defaultDests)
{
    if (group.suggestedDest && !group.suggestedDest->isEmpty())
        return GroupDestination{*group.suggestedDest, group.destSource == Source::Ai};
    const QString fallback = defaultDests.value(group.id);
    if (!fallback.isEmpty())
        return GroupDestination{fallback, false};
    return std::nullopt;
}

bool isPlainMoveGroup(const GroupRecord &group)
{
    return group.kind == GroupRecord::Kind::Plain && group.action == GroupRecord::Action::Move;
}

} // namespace

// Goes over the cards twice: the first pass only collects destinations to find conflicting
// references, the second plans. A reference with several cards is planned once, for its first card
// that has a destination.
PlanBuilder::Draft PlanBuilder::build(const std::vector<GroupRecord> &groups, const std::vector<CardRecord> &cards,
                                      const std::vector<FileRefRecord> &refs, const FSProbe &probe,
                                      const QHash<QString, QString> &renames,
                                      const QHash<QString, ConflictPolicy> &conflictPolicies,
                                      const QHash<QString, QString> &defaultDests)
{
    PlanBuildContext context(probe);
    // Holds pointers into `refs`, so the vector must stay unchanged during the call. When an id
    // occurs twice, the later record wins.
    QHash<QString, const FileRefRecord *> refById;
    for (const FileRefRecord &ref : refs)
        refById.insert(ref.id, &ref);
    QHash<QString, const GroupRecord *> groupById;
    for (const GroupRecord &group : groups)
        groupById.insert(group.id, &group);

    // Has to be complete before planning starts, because the card that causes a conflict may come
    // much later in the list.
    QHash<QString, QString> cardDestinations;
    for (const CardRecord &card : cards) {
        const GroupRecord *group = card.groupId ? groupById.value(*card.groupId) : nullptr;
        if (!group || !isPlainMoveGroup(*group))
            continue;
        if (const auto destination = destinationOf(*group, defaultDests))
            cardDestinations.insert(card.id, destination->path);
    }
    const QSet<QString> conflicting = PlanBuildContext::conflictingReferences(cards, cardDestinations);

    Draft draft;
    QSet<QString> planned;
    for (const CardRecord &card : cards) {
        const FileRefRecord *ref = refById.value(card.fileRefId);
        if (!ref)
            continue;
        if (context.isUnplannable(*ref)) {
            draft.droppedRefIds.append(ref->id);
            continue;
        }
        const GroupRecord *group = card.groupId ? groupById.value(*card.groupId) : nullptr;
        if (!group || group->kind != GroupRecord::Kind::Plain) {
            // Counts cards, not files: two loose cards of one file add two. A card whose group id
            // is unknown, or whose group is not plain, counts as well.
            ++draft.ungroupedCount;
            continue;
        }
        if (group->action != GroupRecord::Action::Move)
            continue;
        const std::optional<GroupDestination> destination = destinationOf(*group, defaultDests);
        if (!destination)
            continue;
        if (planned.contains(ref->id))
            continue;
        // Marked only once a destination is known, so a card without one does not keep a later
        // card of the same file from being planned.
        planned.insert(ref->id);
        if (conflicting.contains(ref->id)) {
            draft.items.push_back(conflictingItem(*ref));
            continue;
        }

        const QString &current = ref->currentPath;
        const QString folder = standardizePath(destination->path);
        const QString sourceFolder = PlanBuildContext::parentPath(current);
        const QString sourceName = PlanBuildContext::lastComponent(current);
        // A proposed name that proves unusable comes back empty; the file then keeps its own name
        // and the move is still planned.
        QString name = renames.contains(ref->id) ? PlanBuildContext::usableFileName(renames.value(ref->id))
                                                 : QString();
        if (name.isEmpty())
            name = sourceName;
        const QString wanted = PlanBuildContext::appendComponent(folder, name);
        if (context.isAlreadyAt(folder, name, current))
            continue;

        DraftItem item{ref->id, Op::Move, current, wanted, {}, false};
        // A relative folder would be taken against the process's working folder, and a model's folder must pass
        // its own checks: neither is asked of the disk, the item is blocked instead.
        if (!folder.startsWith(u'/')
            || (destination->suggestedByModel && !context.isAcceptableModelDestination(destination->path))) {
            item.issues.push_back(Issue::of(Issue::Kind::TargetDirectoryMissing));
            // The item leaves the loop without claiming its target, since a blocked item will not
            // occupy that name.
            item.op = PlanBuildContext::operationFor(folder, sourceFolder, wanted, sourceName);
            draft.items.push_back(std::move(item));
            continue;
        }

        // An issue found here does not end the planning: even a blocked item goes on through the
        // collision step, so the draft can show its other problems too.
        const PlanBuildContext::DestinationCheck check = context.checkDestination(folder);
        if (check.issue)
            item.issues.push_back(Issue::of(*check.issue));

        // AppendIndex applies when the reference has no policy of its own. True means the item is
        // skipped. Otherwise it goes on, and its toPath may no longer be `wanted`, which is why
        // the later steps read toPath.
        if (context.isTaken(wanted)
            && context.settleTakenTarget(item, wanted, folder, name, current,
                                         conflictPolicies.value(ref->id, ConflictPolicy::AppendIndex))) {
            item.op = PlanBuildContext::operationFor(folder, sourceFolder, wanted, sourceName);
            draft.skippedItems.push_back(std::move(item));
            continue;
        }

        // An empty issue also differs from TargetDirectoryMissing, so a destination without
        // problems is compared too. CrossVolume informs but does not block.
        if (check.issue != Issue::Kind::TargetDirectoryMissing && context.crossesVolumes(sourceFolder, check.anchor))
            item.issues.push_back(Issue::of(Issue::Kind::CrossVolume));

        // Worked out after the collision is settled, because a changed file name can change the
        // kind of operation.
        item.op = PlanBuildContext::operationFor(folder, sourceFolder, item.toPath, sourceName);
        // Has to follow the final choice of toPath and precede the next card: two files named
        // a.png sent to one folder must not both end up with the same target.
        context.claim(item.toPath);
        draft.items.push_back(std::move(item));
    }
    PlanBuildContext::settleNestedItems(draft.items);
    return draft;
}

namespace {

/// The cards' moves into the folders `directoryOf` gives them (nothing: the card is not moved); `conflicting`: the
/// references whose cards are sent to different folders.
template<typename DirectoryOf>
PlanBuilder::Draft planMovesIntoDirectories(const std::vector<CardRecord> &cards,
                                            const std::vector<FileRefRecord> &refs, const PlanBuilder::FSProbe &probe,
                                            const DirectoryOf &directoryOf, const QSet<QString> &conflicting,
                                            const QHash<QString, PlanBuilder::ConflictPolicy> &conflictPolicies,
                                            bool reportUnchanged)
{
    using ConflictPolicy = PlanBuilder::ConflictPolicy;
    using Draft = PlanBuilder::Draft;
    PlanBuildContext context(probe);
    context.expectItems(cards.size());
    QHash<QString, const FileRefRecord *> refById;
    refById.reserve(qsizetype(refs.size()));
    for (const FileRefRecord &ref : refs)
        refById.insert(ref.id, &ref);

    Draft draft;
    // The card count is an upper limit, since a reference gives at most one item.
    draft.items.reserve(cards.size());
    QSet<QString> handled;
    handled.reserve(qsizetype(cards.size()));
    // Most cards share a few folders: each folder is standardized once.
    QHash<QString, QString> standardizedDirectories;
    // The shortcut compares addresses, not text. It works because the folder strings belong to the
    // caller and do not change during the loop; the null start makes the first card take the
    // lookup. Equal texts at different addresses go through the hash: 500 cards with their own
    // copies of two paths cost 500 lookups but only two standardizations.
    const QString *lastDirectory = nullptr;
    QString lastFolder;
    for (const CardRecord &card : cards) {
        const QString *directory = directoryOf(card);
        const FileRefRecord *ref = refById.value(card.fileRefId);
        // Passed over before the reference is marked, so another card of the same file that does
        // have a folder can still move it.
        if (!directory || !ref)
            continue;
        if (handled.contains(ref->id))
            continue;
        // Marked ahead of the remaining checks, so a reference has one outcome at most and is
        // listed as dropped only once.
        handled.insert(ref->id);
        if (context.isUnplannable(*ref)) {
            draft.droppedRefIds.append(ref->id);
            continue;
        }
        if (conflicting.contains(ref->id)) {
            draft.items.push_back(conflictingItem(*ref));
            continue;
        }

        const QString &current = ref->currentPath;
        // The same folder object as the card before (one folder for every card) needs no lookup.
        if (directory != lastDirectory) {
            auto standardized = standardizedDirectories.constFind(*directory);
            if (standardized == standardizedDirectories.constEnd())
                standardized = standardizedDirectories.insert(*directory, standardizePath(*directory));
            lastDirectory = directory;
            // Kept as a string rather than an iterator, because a later insert into the hash may
            // invalidate iterators.
            lastFolder = *standardized;
        }
        const QString folder = lastFolder;
        const bool absolute = folder.startsWith(u'/');
        // A relative folder is not passed to checkDestination; its blocking issue is set by hand
        // instead.
        PlanBuildContext::DestinationCheck check;
        if (absolute)
            check = context.checkDestination(folder);
        else
            check.issue = Issue::Kind::TargetDirectoryMissing;

        const QString sourceFolder = PlanBuildContext::parentPath(current);
        const QString name = PlanBuildContext::lastComponent(current);
        const QString wanted = PlanBuildContext::appendComponent(folder, name);
        // Decided before an issue is attached, so a file already in place is not shown as blocked
        // by a problem with its folder. A reported item has equal source and target.
        if (context.isAlreadyAt(folder, name, current)) {
            if (reportUnchanged)
                draft.alreadyAtDestinationItems.push_back(DraftItem{ref->id, Op::Move, current, current, {}, false});
            continue;
        }

        DraftItem item{ref->id, Op::Move, current, wanted, {}, false};
        if (check.issue)
            item.issues.push_back(Issue::of(*check.issue));
        // The blocking issue is attached by now. Leaving here keeps a relative path out of the
        // collision and volume checks, and no name is claimed for it.
        if (!absolute) {
            draft.items.push_back(std::move(item));
            continue;
        }

        if (context.isTaken(wanted)
            && context.settleTakenTarget(item, wanted, folder, name, current,
                                         conflictPolicies.value(ref->id, ConflictPolicy::AppendIndex))) {
            draft.skippedItems.push_back(std::move(item));
            continue;
        }

        if (check.issue != Issue::Kind::TargetDirectoryMissing && context.crossesVolumes(sourceFolder, check.anchor))
            item.issues.push_back(Issue::of(Issue::Kind::CrossVolume));

        // Comparing names is enough, because files already in place have left the loop: report.png
        // arriving as report.png is a Move, arriving under another name a MoveRename.
        item.op = PlanBuildContext::sameText(PlanBuildContext::lastComponent(item.toPath), name) ? Op::Move
                                                                                                : Op::MoveRename;
        context.claim(item.toPath);
        draft.items.push_back(std::move(item));
    }
    PlanBuildContext::settleNestedItems(draft.items);
    return draft;
}

} // namespace

// Cards without an entry in `directoriesByCardId` are neither moved nor reported. The same map
// feeds the conflict search and the planning, so both judge the same folders.
PlanBuilder::Draft PlanBuilder::buildMoveToDirectories(const std::vector<CardRecord> &cards,
                                                       const std::vector<FileRefRecord> &refs,
                                                       const FSProbe &probe,
                                                       const QHash<QString, QString> &directoriesByCardId,
                                                       const QHash<QString, ConflictPolicy> &conflictPolicies,
                                                       bool reportUnchanged)
{
    const auto directoryOf = [&](const CardRecord &card) -> const QString * {
        const auto directory = directoriesByCardId.constFind(card.id);
        // Points into the caller's hash instead of copying, which gives the planning loop an
        // address that stays the same while the hash is unmodified.
        return directory == directoriesByCardId.constEnd() ? nullptr : &*directory;
    };
    return planMovesIntoDirectories(cards, refs, probe, directoryOf,
                                    PlanBuildContext::conflictingReferences(cards, directoriesByCardId),
                                    conflictPolicies, reportUnchanged);
}

PlanBuilder::Draft PlanBuilder::buildMoveToDirectory(const std::vector<CardRecord> &cards,
                                                     const std::vector<FileRefRecord> &refs, const FSProbe &probe,
                                                     const QString &directory,
                                                     const QHash<QString, ConflictPolicy> &conflictPolicies)
{
    // Every card goes to the one folder: no reference is sent to two.
    const auto directoryOf = [&](const CardRecord &) { return &directory; };
    // The lambda gives the same address for every card, so the folder is standardized once. Files
    // already in the folder are left out of the draft without a report.
    return planMovesIntoDirectories(cards, refs, probe, directoryOf, {}, conflictPolicies, false);
}

} // namespace zelvo
