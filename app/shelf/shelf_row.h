#pragma once

#include "kit/shelf/shelf_store.h"

#include <QString>
#include <QStringList>

#include <variant>

namespace zelvo {

/// One row of the shelf panel: the header of a run of items that came from one canvas group, or one item.
struct ShelfRow
{
    struct GroupHeader
    {
        QString token;
        QString name;
        /// The item ids of the run, in shelf order.
        QStringList memberIDs;
        friend bool operator==(const GroupHeader &, const GroupHeader &) = default;
    };
    using Item = ShelfStore::Entry;
    using Value = std::variant<GroupHeader, Item>;

    Value value;

    static ShelfRow groupHeader(QString token, QString name, QStringList memberIDs);
    static ShelfRow item(ShelfStore::Entry entry);

    /// The header, or null for an item row.
    const GroupHeader *header() const { return std::get_if<GroupHeader>(&value); }
    /// The entry, or null for a header row.
    const ShelfStore::Entry *entry() const { return std::get_if<Item>(&value); }

    /// The item's id for an item row; "group:<token>:<first member id>" for a header, so two runs of one group have
    /// different ids as long as their first items differ.
    QString id() const;

    friend bool operator==(const ShelfRow &, const ShelfRow &) = default;
};

} // namespace zelvo
