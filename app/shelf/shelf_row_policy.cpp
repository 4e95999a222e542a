/*
 * Groups neighbouring shelf entries under headers in one pass. The cursor jumps from one run to
 * the next, so an entry gives exactly one item row and the shelf order is kept.
 */
#include "app/shelf/shelf_row_policy.h"

namespace zelvo {

namespace {

bool shelfRowOpensRun(const ShelfStore::Entry &entry)
{
    return entry.item.groupToken.has_value() && entry.item.groupName.has_value();
}

} // namespace

QList<ShelfRow> ShelfRowPolicy::rows(const std::vector<ShelfStore::Entry> &entries)
{
    QList<ShelfRow> result;
    // Reserves for the item rows alone; headers come on top, so the list may still grow.
    result.reserve(qsizetype(entries.size()));
    std::size_t cursor = 0;
    while (cursor < entries.size()) {
        const ShelfStore::Entry &first = entries[cursor];
        if (!shelfRowOpensRun(first)) {
            result.append(ShelfRow::item(first));
            ++cursor;
            continue;
        }
        // Only the presence of a name counts for the run; members may carry other names.
        std::size_t end = cursor + 1;
        // `first` has a token, so an entry without one ends the run. With entries A and B of token
        // g, a plain C, then D of token g, the rows are header, A, B, C, header, D.
        while (end < entries.size() && entries[end].item.groupName.has_value()
               && entries[end].item.groupToken == first.item.groupToken)
            ++end;
        QStringList memberIDs;
        memberIDs.reserve(qsizetype(end - cursor));
        for (std::size_t i = cursor; i < end; ++i)
            memberIDs.append(entries[i].item.id);
        result.append(ShelfRow::groupHeader(*first.item.groupToken, *first.item.groupName, std::move(memberIDs)));
        for (std::size_t i = cursor; i < end; ++i)
            result.append(ShelfRow::item(entries[i]));
        cursor = end;
    }
    return result;
}

QSet<QString> ShelfRowPolicy::groupedMemberIDs(const QList<ShelfRow> &rows)
{
    // Reads the headers alone, since they already list the ids of the item rows below them.
    QSet<QString> result;
    for (const ShelfRow &row : rows) {
        if (const ShelfRow::GroupHeader *header = row.header()) {
            for (const QString &id : header->memberIDs)
                result.insert(id);
        }
    }
    return result;
}

} // namespace zelvo
