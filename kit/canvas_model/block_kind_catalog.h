#pragma once

#include "kit/canvas_model/block_kind_descriptor.h"

#include <QList>

#include <optional>

namespace zelvo {

/// The block kinds that exist, flow and calendar. Descriptors are built afresh on every read, so their names follow
/// the current localization.
namespace BlockKindCatalog {

/// "流程框架" / "流程", symbol "rectangle.split.3x1"; new blocks get the three default stages.
BlockKindDescriptor flow();
/// "日历框架" / "日历", symbol "calendar"; new blocks get a month view of today.
BlockKindDescriptor calendar();
/// The flow descriptor, then the calendar descriptor.
QList<BlockKindDescriptor> shipped();
/// The descriptor of a block kind; nothing for a plain group.
std::optional<BlockKindDescriptor> descriptor(GroupRecord::Kind kind);

} // namespace BlockKindCatalog

} // namespace zelvo
