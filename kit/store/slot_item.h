#pragma once

#include "kit/store/session_store.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace zelvo {

/// One member of a flow or calendar block with its lane fields: a card whose group is the block, or a child group.
struct SessionStore::SlotItem
{
    QString id;
    bool isGroup = false;
    /// A stage id or a "yyyy-MM-dd" day; nothing for the unsorted lane.
    std::optional<QString> slot;
    qint64 slotOrder = 0;
    std::optional<QDateTime> slotEnteredAt;

    friend bool operator==(const SlotItem &, const SlotItem &) = default;
};

} // namespace zelvo
