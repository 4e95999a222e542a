#pragma once

#include "kit/database/block_config.h"

#include <QList>
#include <QString>

#include <optional>

namespace zelvo {

struct ToolContext;

/// Turns the block and slot a caller names in plain strings into a block's stages and a stage id, with one set of
/// rules and refusal texts for every tool that names a slot. `what` names the asking tool and starts every refusal.
/// Refusals are `StrictJsonError` (`DataCorrupted`, empty path), so the command pipeline reports them as invalid
/// parameters.
namespace SlotTargetResolver {

/// The stages the context holds for `groupId`, in stored order (also when there are none); a group without an entry
/// is no flow block.
QList<BlockConfig::Stage> stages(const QString &groupId, const ToolContext &context, const QString &what);

/// The stage id that `slot` names among `stages`, by exact text: an id before any name, then a name held by exactly
/// one stage. With `allowUnsorted`, "unsorted" names the unsorted lane (none); without, it is a text like any other.
std::optional<QString> resolve(const QString &slot, const QList<BlockConfig::Stage> &stages, bool allowUnsorted,
                               const QString &what);

} // namespace SlotTargetResolver

} // namespace zelvo
