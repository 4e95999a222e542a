#pragma once

#include "kit/outline/outline_tree.h"

#include <QAbstractItemModel>
#include <QHash>

#include <memory>
#include <vector>

namespace zelvo {

/// The outline tree as an item model for a tree view. Applying a new tree changes only the rows that differ, matched
/// by id, so a view keeps its expanded rows and its scroll position across rebuilds.
class OutlineItemModel final : public QAbstractItemModel
{
    Q_OBJECT
public:
    enum Role {
        /// Text: the group or card id.
        IdRole = Qt::UserRole + 1,
        /// Bool: a group row.
        IsGroupRole,
        /// Int: a group's card count.
        CardCountRole,
        /// Int: the card's `FileType` as an integer, -1 without one.
        FileTypeRole,
        /// Int: the card's `CardStatusPresentation` as an integer, -1 without one.
        StatusRole,
    };

    explicit OutlineItemModel(QObject *parent = nullptr);
    ~OutlineItemModel() override;

    /// Brings the rows in step with `tree`: rows whose id left are removed, new ones inserted, moved ones moved and
    /// changed ones reported.
    void apply(const OutlineTree::Snapshot &tree);

    /// The row of the group or card with this id; invalid when none. With two groups of one id, the first built.
    QModelIndex groupIndex(const QString &groupId) const;
    QModelIndex cardIndex(const QString &cardId) const;
    /// Every group row, parents before their children.
    QModelIndexList groupIndexes() const;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    struct Item;
    void syncChildren(Item &item, const QModelIndex &index, const OutlineTree::GroupNode *node);
    QModelIndex indexOf(const Item *item) const;
    void remember(Item &item);

    std::unique_ptr<Item> m_root;
    QHash<QString, Item *> m_groups;
    QHash<QString, Item *> m_cards;
};

} // namespace zelvo
