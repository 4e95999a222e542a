// The stages of a flow block edited from the inspector: renamed, added, removed, reordered, coloured and given a
// destination folder, each as one recorded step through one shared body.

#include "kit/base/ids.h"
#include "kit/base/path_normalization.h"
#include "kit/coordinator/core/canvas_history.h"
#include "kit/coordinator/core/canvas_row_cache.h"
#include "kit/coordinator/core/coordinator_log.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/coordinator/core/view_link.h"
#include "kit/coordinator/editing/block_editing.h"
#include "kit/coordinator/editing/editing_core.h"
#include "kit/database/block_config.h"
#include "kit/store/session_store.h"
#include "kit/vocabulary/kit_localization.h"

#include <algorithm>

namespace zelvo {

namespace {

const char *const editStagesLabel = QT_TRANSLATE_NOOP("Kit", "修改阶段");
const char *const newStageName = QT_TRANSLATE_NOOP("Kit", "新阶段");

/// The change applied to every stage with the id.
std::function<void(BlockConfig &)> forStage(const QString &stageId, std::function<void(BlockConfig::Stage &)> change)
{
    // Both captures are held by value because the returned function outlives this call. An id that
    // matches no stage leaves the configuration as it was, and rewriteBlockConfig then records
    // nothing.
    return [stageId, change = std::move(change)](BlockConfig &config) {
        for (BlockConfig::Stage &stage : config.stages) {
            if (stage.id == stageId)
                change(stage);
        }
    };
}

} // namespace

// `rewrite` is given the configuration found in the rows during the step, not one the caller saw
// earlier, and returns nullopt to drop the edit. A missing block or one of another kind also ends
// as an unchanged outcome, with no message.
void BlockEditing::rewriteBlockConfig(
    const CanvasStepRow &row, const QString &blockId, GroupRecord::Kind kind,
    const std::function<std::optional<BlockConfig>(const std::optional<BlockConfig> &)> &rewrite, const QString &label,
    CanvasOperationKind operationKind)
{
    assertGuiThread();
    if (!m_gate.orderChangeAvailability().isAvailable())
        return;
    // The kept rows give the block and the state the step records (it reads that itself when they cannot be read);
    // the block is re-laid on them and the snapshot published is made from them.
    CanvasRowCache::EditWindow rowsWindow(m_publisher.canvasRows());
    const std::optional<CanvasUndoSnapshot> before = m_core.rowsBeforeEdit(rowsWindow, false);
    m_history->step(row, before, [&]() -> CanvasStepOutcome {
        EditingCore::HeldPublication held(m_core);
        const CanvasUndoSnapshot &rows = rowsWindow.rows();
        const auto found = rowsWindow.groupIndex().constFind(blockId);
        // The end test has to come first: `*found` may be read only when the id is in the index,
        // and it is then a position in `rows.groups`.
        if (found == rowsWindow.groupIndex().cend() || rows.groups.at(*found).kind != kind)
            return CanvasStepOutcome::unchanged();
        const std::optional<BlockConfig> stored = rows.groups.at(*found).blockConfig;
        // A configuration that comes back the same writes nothing.
        const std::optional<BlockConfig> changed = rewrite(stored);
        if (!changed || changed == stored)
            return CanvasStepOutcome::unchanged();
        // The write stays outside the try: if it throws, the exception leaves the body and no
        // recorded outcome is returned. Once it has succeeded the configuration is stored, so a
        // failing reflow or reshow is logged, the snapshot is rebuilt, and the step is still
        // recorded.
        m_sessionStore->setBlockConfig(blockId, *changed, m_sessionId);
        try {
            m_core.reflowFlowBlock(blockId);
            m_core.reshow(RebuildReason::SearchSetMayChange, true);
        } catch (const std::exception &error) {
            logCoordinatorError(error);
            m_core.rebuildSnapshot(RebuildReason::SearchSetMayChange);
        }
        return CanvasStepOutcome::recorded(label, operationKind);
    });
}

void BlockEditing::mutateBlockStages(const QString &blockId, const std::function<void(BlockConfig &)> &change)
{
    const auto rewrite = [&](const std::optional<BlockConfig> &stored) -> std::optional<BlockConfig> {
        if (!stored)
            return std::nullopt;
        BlockConfig changed = *stored;
        change(changed);
        // A flow block always keeps a stage.
        if (changed.stages.isEmpty())
            return std::nullopt;
        return changed;
    };
    rewriteBlockConfig(stepRow(CanvasStep::EditStages), blockId, GroupRecord::Kind::Flow, rewrite,
                       KitLocalization::text(editStagesLabel), CanvasOperationKind::RenameGroup);
}

void BlockEditing::renameStage(const QString &blockId, const QString &stageId, const QString &name)
{
    // Trimming comes before the comparison with the stored configuration, so giving " Draft " to a
    // stage already named "Draft" records no step.
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return;
    mutateBlockStages(blockId, forStage(stageId, [trimmed](BlockConfig::Stage &stage) { stage.name = trimmed; }));
}

void BlockEditing::addStage(const QString &blockId)
{
    mutateBlockStages(blockId, [](BlockConfig &config) {
        BlockConfig::Stage stage;
        // Later edits find the stage by this identifier, since forStage and removeStage match on
        // id and not on name. The translated default name is stored as text, like a typed one.
        stage.id = newIdentifier();
        stage.name = KitLocalization::text(newStageName);
        config.stages.append(stage);
    });
}

void BlockEditing::removeStage(const QString &blockId, const QString &stageId)
{
    mutateBlockStages(blockId, [stageId](BlockConfig &config) {
        // Taking out the only stage leaves an empty list, which mutateBlockStages turns into no
        // edit; an unknown id removes nothing and ends the same way.
        config.stages.removeIf([&](const BlockConfig::Stage &stage) { return stage.id == stageId; });
    });
}

void BlockEditing::moveStage(const QString &blockId, qsizetype from, qsizetype to)
{
    mutateBlockStages(blockId, [from, to](BlockConfig &config) {
        // The positions are checked against the stored list, inside the change, because
        // `QList::move` needs both in range. With stages A, B, C, a move from 0 to 2 gives B, C,
        // A, while 3 is out of range and leaves the list alone.
        const qsizetype count = config.stages.size();
        if (from < 0 || from >= count || to < 0 || to >= count || from == to)
            return;
        config.stages.move(from, to);
    });
}

void BlockEditing::setStageDestination(const QString &blockId, const QString &stageId,
                                             const std::optional<QString> &directory)
{
    if (directory && !directory->startsWith(QLatin1Char('/')))
        return; // only absolute folders are destinations
    // nullopt takes the destination away, whereas a relative or empty string was turned down
    // above. The path is standardized first, so the comparison with the stored configuration is
    // made on that form.
    const std::optional<QString> stored = directory ? std::optional(standardizePath(*directory)) : std::nullopt;
    mutateBlockStages(blockId,
                      forStage(stageId, [stored](BlockConfig::Stage &stage) { stage.destination = stored; }));
}

void BlockEditing::setStageColor(const QString &blockId, const QString &stageId,
                                       const std::optional<QString> &color)
{
    mutateBlockStages(blockId, forStage(stageId, [color](BlockConfig::Stage &stage) { stage.color = color; }));
}

} // namespace zelvo
