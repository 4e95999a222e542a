#pragma once

#include "kit/canvas_interaction/canvas_menu_context.h"
#include "kit/canvas_interaction/group_layout_action.h"
#include "kit/canvas_interaction/new_file_kind.h"
#include "kit/database/file_ref_record.h"
#include "kit/database/group_record.h"
#include "kit/vocabulary/cross_space_transfer_target.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <variant>

namespace zelvo {

// The group layout verbs are `GroupLayoutAction` (group_layout_action.h) and the kinds of file the canvas can
// create `NewFileKind` (new_file_kind.h), both shared with the coordinator.

} // namespace zelvo
