/*
 * Works out destination folders for a tree of groups and, for a flow block, for the cards lying in
 * it. The general resolver walks the groups from the top down: a group uses its own suggested
 * folder or else its cleaned name joined to the parent's folder, numbered when that path is taken.
 * The flow resolver finds each card's stage, then passes the groups below stages with a
 * destination to the general resolver and reads the card folders from its result. Paths are
 * compared only with one another, not with what is on disk.
 */
#include "kit/plan/group_dest_resolver.h"

#include "kit/base/file_name_component.h"
#include "kit/database/block_config.h"
#include "kit/database/card_record.h"
#include "kit/database/group_record.h"

#include <QSet>
#include <QTextBoundaryFinder>

namespace zelvo {

namespace {

// Testing single UTF-16 units is enough: the characters listed are all ASCII, and half of a
// surrogate pair cannot equal one.
bool isReservedInFolderName(QChar c)
{
    switch (c.unicode()) {
    case u'/':
    case u':':
    case u'\\':
    case u'?':
    case u'%':
    case u'*':
    case u'|':
    case u'"':
    case u'<':
    case u'>':
        return true;
    default:
        return false;
    }
}

// GeneratedName::unnamedGroup's two names, written here: the plan commands' lean process links this library and
// no GUI library, which the vocabulary library brings.
QString untitledName(CanonicalLanguage anchor)
{
    return anchor == CanonicalLanguage::English ? QStringLiteral("Untitled Group") : QStringLiteral("未命名组");
}

/// Drops trailing "/" while the path is longer than one character, so "/" stays "/".
QString normalize(QString path)
{
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

// The root folder already ends in a slash: "/" and "a" give "/a", while "/x" and "a" give "/x/a".
QString appendingComponent(const QString &folder, const QString &component)
{
    return folder.endsWith(u'/') ? folder + component : folder + u'/' + component;
}

/// Folder names within one resolution collide regardless of letter case and of Unicode composition.
QString takenKey(const QString &path)
{
    // Composed a second time because lower-casing can leave a sequence that is not in composed
    // form.
    return path.normalized(QString::NormalizationForm_C).toLower().normalized(QString::NormalizationForm_C);
}

/// The longest prefix of `text` of at most `maximumBytes` bytes of UTF-8 that ends on a character boundary.
QString leftOnCharacterBoundary(const QString &text, qsizetype maximumBytes)
{
    if (text.toUtf8().size() <= maximumBytes)
        return text;
    // Adds up the bytes character by character. With a limit of 5, "未命名" at 3 bytes each gives
    // "未", as a second character would make 6. If even the first character is too long, the result
    // is empty.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype fitting = 0;
    qsizetype bytes = 0;
    for (qsizetype end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
        bytes += QStringView(text).mid(fitting, end - fitting).toUtf8().size();
        if (bytes > maximumBytes)
            break;
        fitting = end;
    }
    return text.left(fitting);
}

// Folds an empty text into "absent", so callers have one case to test.
std::optional<QString> nonEmpty(const std::optional<QString> &text)
{
    if (text && !text->isEmpty())
        return text;
    return std::nullopt;
}

} // namespace

// The prefix keeps a stage whose id happens to be "unsorted" apart from the column for cards
// without a stage.
QString GroupDestResolver::FlowMoveResolution::SkippedColumn::id() const
{
    return stageId ? QStringLiteral("stage:") + *stageId : QStringLiteral("unsorted");
}

// Each column counts distinct files, but a file left out in two columns is counted in both.
int GroupDestResolver::FlowMoveResolution::skippedFileCount() const
{
    int total = 0;
    for (const SkippedColumn &column : skippedColumns)
        total += column.fileCount;
    return total;
}

QString GroupDestResolver::sanitize(const QString &name, CanonicalLanguage anchor)
{
    // Control characters go first, so that a name made of them and of reserved characters counts as empty; the cap
    // is byte-neutral for the replacement below (every reserved character and "_" is one byte).
    const QString trimmed = fileNameComponentWithoutControls(name.trimmed()).trimmed();
    QString result;
    result.reserve(trimmed.size());
    bool keepsOwnCharacter = false;
    for (const QChar c : trimmed) {
        if (isReservedInFolderName(c)) {
            result.append(u'_');
        } else {
            result.append(c);
            keepsOwnCharacter = true;
        }
    }
    // As path components "." and ".." would mean the parent folder itself or the one above it, so
    // they are replaced as well.
    if (!keepsOwnCharacter || result == QLatin1String(".") || result == QLatin1String(".."))
        return untitledName(anchor);
    return result;
}

// Returns folders by group id, for plain groups only. A group with neither a suggested folder nor
// a parent folder is absent from the result, and its children then have no parent folder to build
// on either.
QHash<QString, QString> GroupDestResolver::resolve(const std::vector<GroupRecord> &groups,
                                                   const std::optional<QString> &baseDir, CanonicalLanguage anchor,
                                                   const QHash<QString, QString> &rootDirectories)
{
    // An empty folder text is no folder: joining a name to it would give a relative path.
    const std::optional<QString> base = nonEmpty(baseDir) ? std::optional<QString>(normalize(*baseDir)) : std::nullopt;

    QSet<QString> ids;
    for (const GroupRecord &group : groups)
        ids.insert(group.id);

    std::vector<int> topLevel;
    QHash<QString, std::vector<int>> childrenByParent;
    for (int i = 0; i < int(groups.size()); ++i) {
        const GroupRecord &group = groups[i];
        // A group that names itself or an unknown id as its parent counts as top level. The
        // members of a longer cycle all go into the child lists, so none of them starts a walk.
        if (group.parentId && *group.parentId != group.id && ids.contains(*group.parentId))
            childrenByParent[*group.parentId].push_back(i);
        else
            topLevel.push_back(i);
    }

    // Suggested folders are reserved before the walk, so a derived name gives way to them even
    // when its group comes earlier in the list.
    QSet<QString> taken;
    for (const GroupRecord &group : groups) {
        if (group.kind == GroupRecord::Kind::Plain && nonEmpty(group.suggestedDest))
            taken.insert(takenKey(normalize(*group.suggestedDest)));
    }

    QHash<QString, QString> folders;
    struct Pending
    {
        int index;
        std::optional<QString> parentFolder;
    };
    // Depth first in input order; iterative, and each group is visited once even when ids repeat in the list.
    std::vector<Pending> stack;
    std::vector<bool> visited(groups.size(), false);
    // Pushed in reverse because the stack hands back the last one first; this restores input
    // order. The order matters, since the first of two equal names stays without a number.
    for (auto it = topLevel.rbegin(); it != topLevel.rend(); ++it) {
        const GroupRecord &group = groups[*it];
        std::optional<QString> parent = base;
        const auto root = rootDirectories.constFind(group.id);
        // A root directory replaces the base folder for this one top-level group; an empty one is
        // ignored.
        if (root != rootDirectories.constEnd() && !root->isEmpty())
            parent = normalize(*root);
        stack.push_back({*it, parent});
    }

    while (!stack.empty()) {
        // A copy is needed, as pop_back destroys the element.
        const Pending current = stack.back();
        stack.pop_back();
        // Groups that share an id also share one child list, so the same child can be on the stack
        // twice; the first visit counts.
        if (visited[current.index])
            continue;
        visited[current.index] = true;
        const GroupRecord &group = groups[current.index];

        std::optional<QString> folder;
        if (group.kind != GroupRecord::Kind::Plain) {
            // Blocks have no folder of their own; their groups sit in the block's parent folder.
            folder = current.parentFolder;
        } else if (nonEmpty(group.suggestedDest)) {
            // A suggested folder is used as it stands, without numbering, even if another group
            // suggests the same one.
            folder = normalize(*group.suggestedDest);
        } else if (current.parentFolder) {
            const QString name = sanitize(group.name, anchor);
            QString candidate = appendingComponent(*current.parentFolder, name);
            // With "/d/Art" and "/d/Art 2" taken, the loop tries n = 2, then settles on "/d/Art
            // 3".
            for (int n = 2; taken.contains(takenKey(candidate)); ++n) {
                // The number must fit in the component too: shorten the name, never the number.
                const QString suffix = u' ' + QString::number(n);
                // The stem is cut from the original name in each round, so numbers do not pile up
                // as in "Art 2 3". For n = 10 the suffix takes 3 bytes of the limit.
                QString stem = leftOnCharacterBoundary(name, maximumFileNameBytes - suffix.toUtf8().size());
                if (stem.isEmpty())
                    stem = untitledName(anchor);
                candidate = appendingComponent(*current.parentFolder, stem + suffix);
            }
            folder = candidate;
        }

        // A block's folder is only passed down; it is neither reserved nor returned.
        if (group.kind == GroupRecord::Kind::Plain && folder) {
            taken.insert(takenKey(*folder));
            folders.insert(group.id, *folder);
        }

        const auto children = childrenByParent.constFind(group.id);
        if (children == childrenByParent.constEnd())
            continue;
        for (auto it = children->rbegin(); it != children->rend(); ++it)
            stack.push_back({*it, folder});
    }
    return folders;
}

// Returns no value when the block is unknown, is not a flow or has no configuration, or when the
// requested stage is not one of its stages. Without a requested stage, all stages are resolved.
std::optional<GroupDestResolver::FlowMoveResolution>
GroupDestResolver::resolveFlowMove(const QString &blockId, const std::optional<QString> &stageId,
                                   const std::vector<GroupRecord> &groups, const std::vector<CardRecord> &cards,
                                   CanonicalLanguage anchor)
{
    QHash<QString, const GroupRecord *> groupsById;
    // When an id repeats, the first record stands for it; the stages below are treated the same
    // way.
    for (const GroupRecord &group : groups) {
        if (!groupsById.contains(group.id))
            groupsById.insert(group.id, &group);
    }

    const GroupRecord *block = groupsById.value(blockId);
    if (!block || block->kind != GroupRecord::Kind::Flow || !block->blockConfig)
        return std::nullopt;
    const QList<BlockConfig::Stage> &stages = block->blockConfig->stages;
    QHash<QString, const BlockConfig::Stage *> stagesById;
    for (const BlockConfig::Stage &stage : stages) {
        if (!stagesById.contains(stage.id))
            stagesById.insert(stage.id, &stage);
    }
    if (stageId && !stagesById.contains(*stageId))
        return std::nullopt;

    // A stage missing from this table has no destination, which is what later puts its cards among
    // the skipped ones.
    QHash<QString, QString> stageFolders;
    for (const BlockConfig::Stage &stage : stages) {
        if (nonEmpty(stage.destination) && !stageFolders.contains(stage.id))
            stageFolders.insert(stage.id, normalize(*stage.destination));
    }

    // The lane of a plain group: its topmost plain ancestor directly inside the block.
    QHash<QString, const GroupRecord *> laneByGroupId;
    // With L directly in the block and M inside L, both get L as their lane. The climb gives up at
    // a missing parent, a parent that is not plain, or an id already seen, and such a group has no
    // lane.
    for (const GroupRecord &group : groups) {
        if (group.kind != GroupRecord::Kind::Plain)
            continue;
        const GroupRecord *current = &group;
        QSet<QString> seen{current->id};
        while (current) {
            if (current->parentId && *current->parentId == blockId) {
                laneByGroupId.insert(group.id, current);
                break;
            }
            if (!current->parentId)
                break;
            const GroupRecord *parent = groupsById.value(*current->parentId);
            if (!parent || parent->kind != GroupRecord::Kind::Plain || seen.contains(parent->id))
                break;
            seen.insert(parent->id);
            current = parent;
        }
    }

    FlowMoveResolution resolution;
    resolution.blockId = blockId;
    resolution.blockName = block->name;
    if (stageId)
        resolution.stageName = stagesById.value(*stageId)->name;

    // The pointer refers to the caller's card list; the stage id is the one worked out for the
    // card, which may come from its lane.
    struct MovedCard
    {
        const CardRecord *card;
        QString stageId;
    };
    std::vector<MovedCard> moved;
    QSet<QString> leftOutWithoutStage;
    QHash<QString, QSet<QString>> leftOutByStage;
    for (const CardRecord &card : cards) {
        if (!card.groupId)
            continue;
        // A card directly in the block goes by its own slot; a card in a group goes by the lane's
        // slot, whatever its own says. Cards elsewhere are passed over.
        std::optional<QString> cardStage;
        if (*card.groupId == blockId) {
            cardStage = card.slot;
        } else if (const GroupRecord *lane = laneByGroupId.value(*card.groupId)) {
            cardStage = lane->slot;
        } else {
            continue;
        }
        // A slot that names no existing stage is treated as no slot.
        if (cardStage && !stagesById.contains(*cardStage))
            cardStage.reset();
        // When one stage is requested, a card without a stage differs from it too, so it is
        // dropped here and not reported as skipped.
        if (stageId && cardStage != stageId)
            continue;
        // The skipped sets hold file reference ids, so several cards of one file in the same
        // column count once.
        if (cardStage && stageFolders.contains(*cardStage))
            moved.push_back({&card, *cardStage});
        else if (cardStage)
            leftOutByStage[*cardStage].insert(card.fileRefId);
        else
            leftOutWithoutStage.insert(card.fileRefId);
    }

    // Only groups whose lane sits in a stage with a destination are passed on, as copies, because
    // the lanes' parents are changed.
    std::vector<GroupRecord> laneGroups;
    QHash<QString, QString> rootDirectories;
    for (const GroupRecord &group : groups) {
        const GroupRecord *lane = laneByGroupId.value(group.id);
        if (!lane || !lane->slot || !stageFolders.contains(*lane->slot))
            continue;
        if (stageId && *lane->slot != *stageId)
            continue;
        GroupRecord copy = group;
        // Comparing addresses tells the lane record itself from the groups below it. With its
        // parent cleared it is top level for resolve, and the root directory puts it inside the
        // stage's folder.
        if (lane == &group) {
            copy.parentId.reset();
            rootDirectories.insert(group.id, stageFolders.value(*lane->slot));
        }
        laneGroups.push_back(std::move(copy));
    }
    // All stages go through one call, so equally named lanes of two stages that share a
    // destination are still numbered apart.
    resolution.groupDirectories = resolve(laneGroups, std::nullopt, anchor, rootDirectories);

    for (const MovedCard &entry : moved) {
        const CardRecord &card = *entry.card;
        QStringList context;
        QSet<QString> seen;
        std::optional<QString> current = card.groupId;
        // Climbs from the card's group to the block and prepends each name, so the outermost ends
        // up first: a card in M inside L in stage "Done" gives "Done", "L", "M".
        while (current && *current != blockId && !seen.contains(*current)) {
            const GroupRecord *group = groupsById.value(*current);
            if (!group)
                break;
            seen.insert(*current);
            context.prepend(group->name);
            current = group->parentId;
        }
        context.prepend(stagesById.value(entry.stageId)->name);
        // Keyed by file, so of several moved cards of one file the last one's context stays; the
        // directories below are keyed by card.
        resolution.contextByRefId.insert(card.fileRefId, context);

        // The group id can be read without a check because cards without one were passed over
        // before moved was filled.
        if (*card.groupId == blockId) {
            resolution.directoriesByCardId.insert(card.id, stageFolders.value(entry.stageId));
        } else {
            const auto folder = resolution.groupDirectories.constFind(*card.groupId);
            if (folder != resolution.groupDirectories.constEnd())
                resolution.directoriesByCardId.insert(card.id, *folder);
        }
    }

    // The column without a stage comes first, followed by the stages in the block's own order.
    if (!leftOutWithoutStage.isEmpty())
        resolution.skippedColumns.append({std::nullopt, std::nullopt, int(leftOutWithoutStage.size())});
    for (const BlockConfig::Stage &stage : stages) {
        const auto leftOut = leftOutByStage.constFind(stage.id);
        if (leftOut != leftOutByStage.constEnd() && !leftOut->isEmpty()) {
            resolution.skippedColumns.append({stage.id, stage.name, int(leftOut->size())});
            leftOutByStage.remove(stage.id); // a stage id listed twice is reported once
        }
    }
    return resolution;
}

} // namespace zelvo
