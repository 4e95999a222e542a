/*
 * Turns a mixed selection of groups and cards into a move plan, and that plan into one folder per
 * card. `capture` finds the selected groups under no other selected group, ties each selected card
 * to one target, and derives rows, starting mode and counts from that. `scopedCards` narrows the
 * cards by `stageFilter`; `visibleDestinations` and `resolve` both build on it, so the rows shown
 * and the folders computed cover the same cards. `resolve` relies on `groups`, `ownerByCardId` and
 * `targetByCardId` agreeing as capture left them, while the dialog's fields may change before each
 * call.
 */
#include "kit/coordinator/core/selection_move.h"

#include "kit/base/canonical_language.h"
#include "kit/base/path_normalization.h"
#include "kit/plan/group_dest_resolver.h"

#include <algorithm>

namespace zelvo {

namespace {

using Target = SelectionMove::Target;

// The pointers refer into `groups`, so the vector must outlive the index and stay unresized while
// it is in use. When an id occurs twice, the first record wins.
QHash<QString, const GroupRecord *> indexGroups(const std::vector<GroupRecord> &groups)
{
    QHash<QString, const GroupRecord *> byId;
    for (const GroupRecord &group : groups) {
        if (!byId.contains(group.id))
            byId.insert(group.id, &group);
    }
    return byId;
}

/// The id, its parent's, its grandparent's and so on, innermost first. Stops before an id that names no group and
/// before one already met, so a cycle in the stored parents ends the walk. The ancestors of a group start at its
/// parent and never reach back to the group itself (`self`).
QStringList ancestorChain(const std::optional<QString> &groupId, const QHash<QString, const GroupRecord *> &byId,
                          const std::optional<QString> &self = {})
{
    QStringList chain;
    QSet<QString> seen;
    if (self)
        seen.insert(*self);
    std::optional<QString> current = groupId;
    while (current) {
        const GroupRecord *group = byId.value(*current);
        if (!group || seen.contains(*current))
            break;
        seen.insert(*current);
        chain.append(*current);
        current = group->parentId;
    }
    return chain;
}

// A block without a stored configuration has no stages, so any slot set inside it counts as
// unstaged.
bool hasConfiguredStage(const GroupRecord &block, const QString &stageId)
{
    if (!block.blockConfig)
        return false;
    for (const BlockConfig::Stage &stage : block.blockConfig->stages) {
        if (stage.id == stageId)
            return true;
    }
    return false;
}

/// The target of a card reached through the root group `chain[ownerIndex]`.
Target ownedTarget(const CardRecord &card, const QStringList &chain, qsizetype ownerIndex,
                   const QHash<QString, const GroupRecord *> &byId)
{
    // `chain` holds only ids found in the same index, so these lookups do not give null. With the
    // chain [P, F] and the flow block F at index 1, the slot read below is P's; with [F] and index
    // 0 it is the card's own.
    const GroupRecord &owner = *byId.value(chain[ownerIndex]);
    if (owner.kind != GroupRecord::Kind::Flow)
        return Target::group(owner.id);
    // The stage is the lane of whatever enters the block: the card itself, or the group it sits in there.
    const std::optional<QString> slot = ownerIndex == 0 ? card.slot : byId.value(chain[ownerIndex - 1])->slot;
    // A slot naming a stage the block does not list falls back to unstaged: `destinationRows`
    // makes rows for configured stages only, and the card would otherwise belong to a target
    // without a row.
    if (slot && hasConfiguredStage(owner, *slot))
        return Target::stageOf(owner.id, slot);
    return Target::stageOf(owner.id, std::nullopt);
}

// Counts files, not cards: two cards of one target with the same `fileRefId` give 1.
int distinctFileCount(const std::vector<CardRecord> &cards, const QHash<QString, Target> &targets,
                      const Target &target)
{
    QSet<QString> refs;
    for (const CardRecord &card : cards) {
        if (targets.value(card.id) == target)
            refs.insert(card.fileRefId);
    }
    return int(refs.size());
}

/// The rows of the capture, in the order the dialog shows them; rows without files are left out.
std::vector<SelectionMove::Destination> destinationRows(const SelectionMove &move)
{
    std::vector<SelectionMove::Destination> rows;
    // The 0 that each row below is built with is a placeholder; the real count is filled in here,
    // so rows must go through `add`.
    auto add = [&](SelectionMove::Destination row) {
        row.fileCount = distinctFileCount(move.cards, move.targetByCardId, row.id);
        if (row.fileCount >= 1)
            rows.push_back(std::move(row));
    };
    QSet<QString> rowsOfGroups; // a group listed twice gets its rows once
    // Walks the stored list because a QSet has no dependable order and the rows need one. A root
    // id that names no stored group gets no row.
    for (const GroupRecord &group : move.groups) {
        if (!move.rootGroupIds.contains(group.id) || rowsOfGroups.contains(group.id))
            continue;
        rowsOfGroups.insert(group.id);
        switch (group.kind) {
        case GroupRecord::Kind::Flow: {
            QSet<QString> stages;
            if (group.blockConfig) {
                for (const BlockConfig::Stage &stage : group.blockConfig->stages) {
                    // A stage id listed twice would give two rows for the same target, each with
                    // the full count; the first one's name and folder stay.
                    if (stages.contains(stage.id))
                        continue;
                    stages.insert(stage.id);
                    add({Target::stageOf(group.id, stage.id), stage.name, stage.destination, 0, true});
                }
            }
            add({Target::stageOf(group.id, std::nullopt), std::nullopt, std::nullopt, 0, false});
            break;
        }
        case GroupRecord::Kind::Plain:
            add({Target::group(group.id), group.name, group.suggestedDest, 0, true});
            break;
        case GroupRecord::Kind::Calendar:
            add({Target::group(group.id), group.name, std::nullopt, 0, false});
            break;
        }
    }
    // Cards without an owning group come last.
    add({Target::files(), std::nullopt, std::nullopt, 0, false});
    return rows;
}

/// A usable folder: absolute, standardized. Anything else is no folder.
std::optional<QString> usableFolder(const std::optional<QString> &folder)
{
    // Empty text and a relative path such as "docs/a" both fail this test, so such a card is
    // reported as unbound rather than placed relative to a working directory.
    if (!folder || !folder->startsWith(u'/'))
        return std::nullopt;
    return standardizePath(*folder);
}

} // namespace

QString selectionMoveModeRawValue(SelectionMove::Mode mode)
{
    return mode == SelectionMove::Mode::Individual ? QStringLiteral("individual") : QStringLiteral("common");
}

// The match is exact and case-sensitive: "Common" gives none, and the caller has to pick a mode
// itself.
std::optional<SelectionMove::Mode> selectionMoveModeFromRawValue(QStringView text)
{
    if (text == u"individual")
        return SelectionMove::Mode::Individual;
    if (text == u"common")
        return SelectionMove::Mode::Common;
    return std::nullopt;
}

// The order of steps matters: the roots must be complete before cards get their owners, and every
// card needs its target before the rows are counted.
SelectionMove SelectionMove::capture(const QSet<QString> &groupIds, const QSet<QString> &cardIds,
                                     const std::vector<GroupRecord> &groups, const std::vector<CardRecord> &cards)
{
    SelectionMove move;
    move.groups = groups;
    const QHash<QString, const GroupRecord *> byId = indexGroups(move.groups);

    // An id that names no group has no ancestors to check and stays a root. It owns no card, yet
    // it makes the starting mode `Individual` below.
    for (const QString &id : groupIds) {
        const GroupRecord *group = byId.value(id);
        bool hasSelectedAncestor = false;
        if (group) {
            for (const QString &ancestor : ancestorChain(group->parentId, byId, id))
                hasSelectedAncestor = hasSelectedAncestor || groupIds.contains(ancestor);
        }
        if (!hasSelectedAncestor)
            move.rootGroupIds.insert(id);
    }

    int hitTotal = 0;
    QSet<QString> taken;
    for (const CardRecord &card : cards) {
        const QStringList chain = ancestorChain(card.groupId, byId);
        // Every selected item that reaches the card is one hit. A card picked along with its group
        // and that group's parent has 3.
        int hits = cardIds.contains(card.id) ? 1 : 0;
        for (const QString &id : chain)
            hits += groupIds.contains(id) ? 1 : 0;
        if (hits == 0)
            continue;
        hitTotal += hits;
        if (taken.contains(card.id))
            continue;
        taken.insert(card.id);
        move.cards.push_back(card);

        Target target = Target::files();
        // The chain runs from the inside out, so searching from its end finds the outermost owner
        // first. If A holds B and both are selected, a card in B belongs to A.
        for (qsizetype i = chain.size() - 1; i >= 0; --i) {
            if (move.rootGroupIds.contains(chain[i])) {
                move.ownerByCardId.insert(card.id, chain[i]);
                target = ownedTarget(card, chain, i, byId);
                break;
            }
        }
        move.targetByCardId.insert(card.id, target);
    }

    move.destinations = destinationRows(move);

    // Loose cards or calendar blocks alone start in `Common`; one root of another kind is enough
    // for `Individual`.
    move.mode = Mode::Common;
    for (const QString &id : move.rootGroupIds) {
        const GroupRecord *group = byId.value(id);
        if (!group || group->kind != GroupRecord::Kind::Calendar)
            move.mode = Mode::Individual;
    }

    move.selectedItemCount = int(groupIds.size() + cardIds.size());
    QSet<QString> files;
    for (const CardRecord &card : move.cards)
        files.insert(card.fileRefId);
    // Hits beyond one per distinct file. A group with cards of two files, plus one of those cards
    // selected by itself, makes 3 hits on 2 files, so 1.
    move.duplicateCount = std::max(0, hitTotal - int(files.size()));
    return move;
}

std::optional<GroupRecord> SelectionMove::singleFlow() const
{
    // One root alone is not enough: a block selected together with a loose card or a group inside
    // it also leaves one root, but then two items are selected.
    if (rootGroupIds.size() != 1 || selectedItemCount != 1)
        return std::nullopt;
    const QString &id = *rootGroupIds.cbegin();
    for (const GroupRecord &group : groups) {
        if (group.id == id)
            return group.kind == GroupRecord::Kind::Flow ? std::optional(group) : std::nullopt;
    }
    return std::nullopt;
}

std::vector<CardRecord> SelectionMove::scopedCards() const
{
    // A `stageFilter` has no effect unless the selection is a single flow block.
    const std::optional<GroupRecord> flow = singleFlow();
    if (!flow || !stageFilter)
        return cards;
    std::vector<CardRecord> scoped;
    for (const CardRecord &card : cards) {
        const Target target = targetByCardId.value(card.id);
        if (target.kind == Target::Kind::Stage && target.id == flow->id && target.stage.value_or(QString()) == *stageFilter)
            scoped.push_back(card);
    }
    return scoped;
}

std::vector<SelectionMove::Destination> SelectionMove::visibleDestinations() const
{
    QSet<Target> inScope;
    for (const CardRecord &card : scopedCards())
        inScope.insert(targetByCardId.value(card.id));
    std::vector<Destination> rows;
    for (const Destination &row : destinations) {
        if (inScope.contains(row.id))
            rows.push_back(row);
    }
    return rows;
}

// Works in three steps: copy the groups between each card and its owner, let `GroupDestResolver`
// find directories for the copies, then give each card its group's directory or its target's
// folder. The stored groups stay unchanged.
SelectionMove::Resolution SelectionMove::resolve(CanonicalLanguage anchor) const
{
    const QHash<QString, const GroupRecord *> byId = indexGroups(groups);
    QHash<Target, std::optional<QString>> directoryByTarget;
    for (const Destination &row : destinations)
        directoryByTarget.insert(row.id, row.directory);
    auto cardFolder = [&](const CardRecord &card) {
        if (mode == Mode::Common)
            return usableFolder(commonDirectory);
        return usableFolder(directoryByTarget.value(targetByCardId.value(card.id, Target::files())));
    };

    const std::vector<CardRecord> scoped = scopedCards();
    const bool groupFolders = mode == Mode::Individual || keepGroupFolders;
    QHash<QString, GroupRecord> copies;
    QHash<QString, QString> pinned;
    if (groupFolders) {
        for (const CardRecord &card : scoped) {
            const auto owner = ownerByCardId.constFind(card.id);
            const std::optional<QString> folder = cardFolder(card);
            if (owner == ownerByCardId.constEnd() || !folder)
                continue;
            const GroupRecord &ownerGroup = *byId.value(*owner);
            QSet<QString> walked;
            std::optional<QString> current = card.groupId;
            // Climbs from the card's own group to its owner; `walked` ends a cycle in the stored
            // parents.
            while (current && !walked.contains(*current) && byId.contains(*current)) {
                walked.insert(*current);
                GroupRecord copy = *byId.value(*current);
                // Group folders belong inside the common folder here, so the copies take no
                // remembered destination into the resolver.
                if (mode == Mode::Common)
                    copy.suggestedDest.reset();
                if (copy.id == *owner) {
                    copy.parentId.reset();
                    if (mode == Mode::Individual && ownerGroup.kind == GroupRecord::Kind::Plain)
                        copy.suggestedDest = folder;
                    // Cards of several stages pin their flow block in turn and the last one stays.
                    // Cards directly in the block do not use that value, since the last loop takes
                    // resolved directories for plain groups only.
                    pinned.insert(copy.id, *folder);
                } else if (copy.parentId == *owner && isBlock(ownerGroup.kind)) {
                    // A group in a block's lane starts its own tree in the lane's folder.
                    copy.parentId.reset();
                    pinned.insert(copy.id, *folder);
                }
                copies.insert(copy.id, copy);
                if (*current == *owner)
                    break;
                // The parent comes from the stored record, because the copy's may just have been
                // cleared and the climb would then end before the owner was copied.
                current = byId.value(*current)->parentId;
            }
        }
    }

    QHash<QString, QString> groupDirectories;
    if (!copies.isEmpty()) {
        std::vector<GroupRecord> involved;
        QSet<QString> listed;
        // `copies` is a hash, so the stored list supplies a steady order for the resolver, each
        // group once.
        for (const GroupRecord &group : groups) {
            if (copies.contains(group.id) && !listed.contains(group.id)) {
                listed.insert(group.id);
                involved.push_back(copies.value(group.id));
            }
        }
        groupDirectories = GroupDestResolver::resolve(involved, std::nullopt, anchor, pinned);
    }

    Resolution resolution;
    for (const CardRecord &card : scoped) {
        std::optional<QString> folder = cardFolder(card);
        if (!folder) {
            // Kept by file, not by card: a file with two cards in different targets can be listed
            // here and still have a folder through its other card.
            resolution.unboundRefIds.insert(card.fileRefId);
            continue;
        }
        if (groupFolders && ownerByCardId.contains(card.id) && card.groupId) {
            const GroupRecord *group = byId.value(*card.groupId);
            const auto resolved = groupDirectories.constFind(*card.groupId);
            if (group && group->kind == GroupRecord::Kind::Plain && copies.contains(*card.groupId)
                && resolved != groupDirectories.constEnd())
                folder = *resolved;
        }
        resolution.directoriesByCardId.insert(card.id, *folder);
    }
    return resolution;
}

} // namespace zelvo
