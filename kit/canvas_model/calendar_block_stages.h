#pragma once

#include "kit/database/block_config.h"

#include <QList>

namespace zelvo {

/// The slot list of a calendar view as block stages, and the configuration a block is laid out with.
namespace CalendarBlockStages {

/// "earlier", one stage per visible day (named "Md" in month view, "EEE Md" in week view), "later"; no colours, no
/// destinations. 9 stages in week view, 30, 37 or 44 in month view.
QList<BlockConfig::Stage> stages(const CalendarBlockConfiguration &config);

/// A copy of `config` whose stages are the calendar's derived stages when it has calendar settings, else `config`.
BlockConfig layoutConfig(const BlockConfig &config);

} // namespace CalendarBlockStages

} // namespace zelvo
