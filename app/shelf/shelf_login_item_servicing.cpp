/*
 * Gives each login item status its stored name and builds the error for a refused registration or
 * removal.
 */
#include "app/shelf/shelf_login_item_servicing.h"

namespace zelvo {

QString shelfLoginItemStatusName(ShelfLoginItemStatus status)
{
    switch (status) {
    case ShelfLoginItemStatus::NotRegistered:
        return QStringLiteral("notRegistered");
    case ShelfLoginItemStatus::Enabled:
        return QStringLiteral("enabled");
    case ShelfLoginItemStatus::RequiresApproval:
        return QStringLiteral("requiresApproval");
    case ShelfLoginItemStatus::NotFound:
        return QStringLiteral("notFound");
    }
    Q_UNREACHABLE();
}

// The text is kept as a QString too, so description() needs no conversion back from what().
ShelfLoginItemError::ShelfLoginItemError(const QString &description)
    : Error(description)
    , m_description(description)
{
}

} // namespace zelvo
