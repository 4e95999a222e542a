/*
 * Turns flat group and card records into a nested, sorted outline, and derives a list of strings
 * from which a change in a selection's ancestry can be seen. The build first indexes the records
 * by parent and by group, then descends from the roots recursively and sorts each list once its
 * entries are complete. The lookups and the sorter travel together through the recursion, so one
 * set of collation keys serves the whole tree. The indexes hold pointers into the caller's lists,
 * which must stay unchanged until the build returns.
 */
#include "kit/outline/outline_tree.h"

#include "kit/canvas_model/text_order.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QLocale>

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace zelvo::OutlineTree {

namespace {

// The file-browser order: numbers by value, letter case ignored, under the current locale (a real collation in place
// of the C locale, which would compare code units).
QCollator outlineTreeCollator()
{
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator collator(locale);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

// Sorts entries by their text (a name or title), ties by id. Sort keys are made once per text per build.
class OutlineTreeSorter
{
public:
    template <typename Entry, typename TextOf>
    void sort(QList<Entry> &entries, TextOf textOf)
    {
        if (entries.size() < 2)
            return;
        // Each pair holds a sort key and the entry's original index, so the sort shuffles small
        // pairs and leaves the entries in place until the order is known.
        QList<std::pair<const QCollatorSortKey *, qsizetype>> keyed;
        keyed.reserve(entries.size());
        for (qsizetype i = 0; i < entries.size(); ++i)
            keyed.push_back({&keyFor(textOf(entries[i])), i});
        std::stable_sort(keyed.begin(), keyed.end(), [&](const auto &a, const auto &b) {
            const int order = a.first->compare(*b.first);
            if (order != 0)
                return order < 0;
            // The index still finds the right entry here because nothing is moved out of the list
            // until sorting has ended.
            return codePointLess(entries[a.second].id, entries[b.second].id);
        });
        QList<Entry> sorted;
        sorted.reserve(entries.size());
        // Each index occurs once in the sorted pairs, so no entry is moved from twice.
        for (const auto &entry : keyed)
            sorted.push_back(std::move(entries[entry.second]));
        entries = std::move(sorted);
    }

private:
    const QCollatorSortKey &keyFor(const QString &text)
    {
        auto found = m_keys.find(text);
        if (found == m_keys.end())
            found = m_keys.emplace(text, m_collator.sortKey(text)).first;
        return found->second;
    }

    QCollator m_collator = outlineTreeCollator();
    // Node-based, so the keys handed out stay where they are while more are added.
    std::unordered_map<QString, QCollatorSortKey> m_keys;
};

struct OutlineTreeInputs
{
    QHash<QString, QList<const GroupRecord *>> childrenByParent;
    QHash<QString, QList<const CardRecord *>> cardsByGroup;
    // This pointer and the next are dereferenced without a null check when a leaf is made, so
    // build sets both first.
    const QHash<QString, FileRefRecord> *refsById = nullptr;
    const QSet<QString> *pendingCardIds = nullptr;
    OutlineTreeSorter sorter;
};

CardLeaf outlineLeafOf(const CardRecord &card, const OutlineTreeInputs &inputs)
{
    CardLeaf leaf;
    leaf.id = card.id;
    // A card without a known reference returns early with its id and "?" as title; file type and
    // status stay unset.
    const auto ref = inputs.refsById->constFind(card.fileRefId);
    if (ref == inputs.refsById->constEnd()) {
        leaf.title = QStringLiteral("?");
        return leaf;
    }
    const QString &path = ref->currentPath;
    // For "a/b/c.txt" the last slash is at 3, so the title starts at 4: "c.txt". Without a slash
    // the index is -1 and the whole path is kept.
    leaf.title = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    leaf.fileType = ref->fileType;
    // Pending is looked up by card id, so two cards of one file can show different statuses.
    leaf.status = cardStatusPresentation(ref->status, inputs.pendingCardIds->contains(card.id));
    return leaf;
}

QList<CardLeaf> outlineLeavesOf(const QList<const CardRecord *> &cards, OutlineTreeInputs &inputs)
{
    QList<CardLeaf> leaves;
    leaves.reserve(cards.size());
    for (const CardRecord *card : cards)
        leaves.push_back(outlineLeafOf(*card, inputs));
    inputs.sorter.sort(leaves, [](const CardLeaf &leaf) -> const QString & { return leaf.title; });
    return leaves;
}

// `path` holds the ids of the node's ancestors: with two groups sharing an id, a child list could lead back to an
// ancestor, which is skipped rather than followed for ever.
GroupNode outlineNodeOf(const GroupRecord &group, OutlineTreeInputs &inputs, QSet<QString> &path)
{
    GroupNode node;
    node.id = group.id;
    node.name = group.name;
    path.insert(group.id);
    for (const GroupRecord *child : inputs.childrenByParent.value(group.id)) {
        if (path.contains(child->id))
            continue;
        node.subgroups.push_back(outlineNodeOf(*child, inputs, path));
    }
    // Taking the id out again keeps the set to true ancestors; a group with the same id in a
    // sibling branch is still shown.
    path.remove(group.id);
    inputs.sorter.sort(node.subgroups, [](const GroupNode &sub) -> const QString & { return sub.name; });
    node.cards = outlineLeavesOf(inputs.cardsByGroup.value(group.id), inputs);
    // The subgroups' counts are final by now, so adding them covers the subtree: 2 own cards and
    // subgroups of 3 and 1 give 6.
    node.cardCount = int(node.cards.size());
    for (const GroupNode &sub : std::as_const(node.subgroups))
        node.cardCount += sub.cardCount;
    return node;
}

// Walks upwards from the start id and returns the ids passed, nearest first. With a's parent b and
// b's parent a, starting at a gives a, b and stops. An id without a record is still appended
// before the walk ends.
QStringList outlineChain(const std::optional<QString> &start, const QHash<QString, std::optional<QString>> &parents)
{
    QStringList chain;
    std::optional<QString> current = start;
    while (current) {
        if (chain.contains(*current))
            break;
        chain.push_back(*current);
        const auto parent = parents.constFind(*current);
        current = parent == parents.constEnd() ? std::nullopt : *parent;
    }
    return chain;
}

// Comparing with both end iterators makes lists of different length unequal. Order counts, and
// each pair of nodes recurses into its own subgroups.
bool outlineNodesEqual(const QList<GroupNode> &a, const QList<GroupNode> &b)
{
    return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend(),
                      [](const GroupNode &x, const GroupNode &y) { return x == y; });
}

} // namespace

bool operator==(const GroupNode &a, const GroupNode &b)
{
    return a.id == b.id && a.name == b.name && a.cardCount == b.cardCount && a.cards == b.cards
        && outlineNodesEqual(a.subgroups, b.subgroups);
}

bool operator==(const Snapshot &a, const Snapshot &b)
{
    return outlineNodesEqual(a.groups, b.groups) && a.looseCards == b.looseCards;
}

Snapshot build(const QList<GroupRecord> &groups, const QList<CardRecord> &cards,
               const QHash<QString, FileRefRecord> &refsById, const QSet<QString> &pendingCardIds)
{
    OutlineTreeInputs inputs;
    inputs.refsById = &refsById;
    inputs.pendingCardIds = &pendingCardIds;

    // The ids are gathered before any parent is looked up, so a child may come before its parent
    // in the input.
    QSet<QString> groupIds;
    groupIds.reserve(groups.size());
    for (const GroupRecord &group : groups)
        groupIds.insert(group.id);

    QList<const GroupRecord *> roots;
    for (const GroupRecord &group : groups) {
        if (group.parentId && groupIds.contains(*group.parentId))
            inputs.childrenByParent[*group.parentId].push_back(&group);
        else
            roots.push_back(&group);
    }
    QList<const CardRecord *> loose;
    for (const CardRecord &card : cards) {
        if (card.groupId && groupIds.contains(*card.groupId))
            inputs.cardsByGroup[*card.groupId].push_back(&card);
        else
            loose.push_back(&card);
    }

    Snapshot snapshot;
    snapshot.groups.reserve(roots.size());
    // One set serves all roots: outlineNodeOf removes the id it inserted, so the set is empty
    // again at each root.
    QSet<QString> path;
    for (const GroupRecord *root : std::as_const(roots))
        snapshot.groups.push_back(outlineNodeOf(*root, inputs, path));
    inputs.sorter.sort(snapshot.groups, [](const GroupNode &node) -> const QString & { return node.name; });
    snapshot.looseCards = outlineLeavesOf(loose, inputs);
    return snapshot;
}

QStringList placementFingerprint(const QSet<QString> &selectedCardIds, const std::optional<QString> &selectedGroupId,
                                 const QList<GroupRecord> &groups, const QList<CardRecord> &cards)
{
    if (!selectedGroupId && selectedCardIds.isEmpty())
        return {};
    QHash<QString, std::optional<QString>> parents;
    parents.reserve(groups.size());
    for (const GroupRecord &group : groups) {
        // When an id repeats, the first record's parent is kept.
        if (!parents.contains(group.id))
            parents.insert(group.id, group.parentId);
    }

    QStringList entries;
    for (const CardRecord &card : cards) {
        if (!selectedCardIds.contains(card.id))
            continue;
        // A card c1 in g2, itself inside g1, gives "c1>g2>g1"; a card in no group gives just "c1".
        QStringList entry{card.id};
        entry += outlineChain(card.groupId, parents);
        entries.push_back(entry.join(QLatin1Char('>')));
    }
    if (selectedGroupId) {
        // The chain starts at the parent because the entry already opens with the group's own id;
        // an unknown group yields that id alone.
        const auto parent = parents.constFind(*selectedGroupId);
        QStringList entry{*selectedGroupId};
        entry += outlineChain(parent == parents.constEnd() ? std::nullopt : *parent, parents);
        entries.push_back(entry.join(QLatin1Char('>')));
    }
    // Sorting makes the result independent of the order in which the cards were listed.
    std::sort(entries.begin(), entries.end(), [](const QString &a, const QString &b) { return codePointLess(a, b); });
    return entries;
}

} // namespace zelvo::OutlineTree
