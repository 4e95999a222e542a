/*
 * Mirrors an outline snapshot as a tree of items and tells attached views of the smallest steps it
 * finds between the old rows and the new. `apply` syncs the tree level by level from an invisible
 * root, then rebuilds the id maps that `groupIndex` and `cardIndex` read. Those maps hold plain
 * pointers into the tree, so lookups by id belong after `apply` has returned, not in handlers of
 * the signals it emits. Model indexes carry the item's address, which is how `parent` and `data`
 * find their item.
 */
#include "app/outline/outline_model.h"

#include <utility>

namespace zelvo {

// One row and the owner of its children. Each child is allocated on its own, so its address stays
// the same when the vector shifts, and model indexes and the id maps can point at it. `parent` is
// set once at creation: an item changes its place only among its siblings.
struct OutlineItemModel::Item
{
    bool isGroup = false;
    QString id;
    QString text;
    int cardCount = 0;
    int fileType = -1;
    int status = -1;
    Item *parent = nullptr;
    /// The position among the parent's children, kept current by every sync.
    int row = 0;
    std::vector<std::unique_ptr<Item>> children;
};

namespace {

// A row the new tree asks for, with the pointer that matches `isGroup` set and the other null. It
// points into the snapshot's nodes, which must outlive the sync.
struct OutlineWantedRow
{
    bool isGroup;
    const OutlineTree::GroupNode *group;
    const OutlineTree::CardLeaf *card;
    const QString &id() const { return isGroup ? group->id : card->id; }
};

} // namespace

OutlineItemModel::OutlineItemModel(QObject *parent) : QAbstractItemModel(parent), m_root(std::make_unique<Item>())
{
}

// Defined here because destroying `m_root` needs the complete `Item`.
OutlineItemModel::~OutlineItemModel() = default;

void OutlineItemModel::apply(const OutlineTree::Snapshot &tree)
{
    // The root's rows: the root groups, then the loose cards.
    OutlineTree::GroupNode top;
    top.subgroups = tree.groups;
    top.cards = tree.looseCards;
    syncChildren(*m_root, QModelIndex(), &top);
    m_groups.clear();
    m_cards.clear();
    remember(*m_root);
}

// Makes one level match `node`, then goes down into its groups. After step i the first i + 1
// children are the wanted ones in order: with children A, B, C and wanted C, A, step 0 moves C to
// the front (C, A, B), step 1 finds A in place, and B is left at the end to be removed. An id that
// changes parents is removed there and inserted here as a new item, so a view forgets its expanded
// state.
void OutlineItemModel::syncChildren(Item &item, const QModelIndex &index, const OutlineTree::GroupNode *node)
{
    std::vector<OutlineWantedRow> wanted;
    wanted.reserve(size_t(node->subgroups.size() + node->cards.size()));
    for (const OutlineTree::GroupNode &group : node->subgroups)
        wanted.push_back({true, &group, nullptr});
    for (const OutlineTree::CardLeaf &card : node->cards)
        wanted.push_back({false, nullptr, &card});

    auto &children = item.children;
    for (size_t i = 0; i < wanted.size(); ++i) {
        const OutlineWantedRow &want = wanted[i];
        // Searching from i leaves the rows already placed alone, so a repeated id gets an item of
        // its own. The kind is compared too, as a group and a card may share an id.
        size_t found = i;
        while (found < children.size()
               && !(children[found]->isGroup == want.isGroup && children[found]->id == want.id()))
            ++found;
        if (found == children.size()) {
            beginInsertRows(index, int(i), int(i));
            auto created = std::make_unique<Item>();
            created->isGroup = want.isGroup;
            created->id = want.id();
            created->parent = &item;
            children.insert(children.begin() + qsizetype(i), std::move(created));
            endInsertRows();
        } else if (found != i) {
            beginMoveRows(index, int(found), int(found), index, int(i));
            std::unique_ptr<Item> moved = std::move(children[found]);
            children.erase(children.begin() + qsizetype(found));
            children.insert(children.begin() + qsizetype(i), std::move(moved));
            endMoveRows();
        }
        // Only the rows from i to `found` shifted; after an insertion `found` is the last row.
        // They must be right before the recursion, because `parent` reads them.
        for (size_t r = i; r < children.size() && r <= found; ++r)
            children[r]->row = int(r);

        Item &child = *children[i];
        QString text = want.isGroup ? want.group->name : want.card->title;
        const int count = want.isGroup ? want.group->cardCount : 0;
        const int type = !want.isGroup && want.card->fileType ? int(*want.card->fileType) : -1;
        const int status = !want.isGroup && want.card->status ? int(*want.card->status) : -1;
        const QModelIndex childIndex = createIndex(int(i), 0, &child);
        // A new item is still blank here, so its contents arrive by this same path. Unchanged rows
        // stay silent.
        if (child.text != text || child.cardCount != count || child.fileType != type || child.status != status) {
            child.text = std::move(text);
            child.cardCount = count;
            child.fileType = type;
            child.status = status;
            Q_EMIT dataChanged(childIndex, childIndex);
        }
        if (want.isGroup)
            syncChildren(child, childIndex, want.group);
    }
    // Whatever was not matched has been pushed behind the wanted rows, so one range removes it
    // all.
    if (children.size() > wanted.size()) {
        beginRemoveRows(index, int(wanted.size()), int(children.size()) - 1);
        children.erase(children.begin() + qsizetype(wanted.size()), children.end());
        endRemoveRows();
    }
    for (size_t r = 0; r < children.size(); ++r)
        children[r]->row = int(r);
}

// Walks depth first in display order and keeps the first item met for an id.
void OutlineItemModel::remember(Item &item)
{
    for (const std::unique_ptr<Item> &child : item.children) {
        QHash<QString, Item *> &map = child->isGroup ? m_groups : m_cards;
        if (!map.contains(child->id))
            map.insert(child->id, child.get());
        remember(*child);
    }
}

QModelIndex OutlineItemModel::indexOf(const Item *item) const
{
    // The root stands for the invalid index, which makes top-level rows parentless; null is what
    // the maps give for an unknown id.
    if (!item || item == m_root.get())
        return {};
    return createIndex(item->row, 0, const_cast<Item *>(item));
}

QModelIndex OutlineItemModel::groupIndex(const QString &groupId) const
{
    return indexOf(m_groups.value(groupId));
}

QModelIndex OutlineItemModel::cardIndex(const QString &cardId) const
{
    return indexOf(m_cards.value(cardId));
}

QModelIndexList OutlineItemModel::groupIndexes() const
{
    QModelIndexList result;
    std::vector<const Item *> stack{m_root.get()};
    while (!stack.empty()) {
        const Item *item = stack.back();
        stack.pop_back();
        if (item != m_root.get())
            result.push_back(indexOf(item));
        // Pushed in reverse so the first child is popped first: A holding A1, followed by B, comes
        // out as A, A1, B.
        for (auto child = item->children.rbegin(); child != item->children.rend(); ++child) {
            if ((*child)->isGroup)
                stack.push_back(child->get());
        }
    }
    return result;
}

QModelIndex OutlineItemModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0)
        return {};
    const Item *owner = parent.isValid() ? static_cast<const Item *>(parent.internalPointer()) : m_root.get();
    if (size_t(row) >= owner->children.size())
        return {};
    return createIndex(row, 0, owner->children[size_t(row)].get());
}

QModelIndex OutlineItemModel::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return {};
    return indexOf(static_cast<const Item *>(child.internalPointer())->parent);
}

int OutlineItemModel::rowCount(const QModelIndex &parent) const
{
    // By Qt's convention for trees, only column 0 has children.
    if (parent.column() > 0)
        return 0;
    const Item *owner = parent.isValid() ? static_cast<const Item *>(parent.internalPointer()) : m_root.get();
    return int(owner->children.size());
}

int OutlineItemModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant OutlineItemModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const Item &item = *static_cast<const Item *>(index.internalPointer());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return item.text;
    case IdRole:
        return item.id;
    case IsGroupRole:
        return item.isGroup;
    case CardCountRole:
        return item.cardCount;
    case FileTypeRole:
        return item.fileType;
    case StatusRole:
        return item.status;
    default:
        return {};
    }
}

} // namespace zelvo
