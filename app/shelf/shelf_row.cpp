/*
 * Builds the two kinds of shelf row and derives a row's id from whichever one it holds.
 */
#include "app/shelf/shelf_row.h"

#include <utility>

namespace zelvo {

ShelfRow ShelfRow::groupHeader(QString token, QString name, QStringList memberIDs)
{
    return ShelfRow{GroupHeader{std::move(token), std::move(name), std::move(memberIDs)}};
}

ShelfRow ShelfRow::item(ShelfStore::Entry entry)
{
    return ShelfRow{Value{std::in_place_type<Item>, std::move(entry)}};
}

QString ShelfRow::id() const
{
    if (const GroupHeader *group = header()) {
        const QString first = group->memberIDs.isEmpty() ? QString() : group->memberIDs.constFirst();
        return QStringLiteral("group:") + group->token + QLatin1Char(':') + first;
    }
    // Without a header the variant holds an item, so entry() is not null here.
    return entry()->item.id;
}

} // namespace zelvo
