/*
 * Lays out each configured block and writes its lanes and frames as JSON, overwriting the frames
 * the plain layout gave to the block and its members. Members are first gathered per block, then
 * every block is laid out, and last the cards inside calendar rows are shifted by the distance the
 * projection moved them. Frames are only changed in entries that already exist, so the plain
 * layout has to be written beforehand.
 */
#include "kit/canvas_model/block_layout_json.h"

#include "kit/canvas_model/calendar_block_layout.h"
#include "kit/canvas_model/calendar_block_projection.h"
#include "kit/canvas_model/calendar_block_stages.h"
#include "kit/canvas_model/canvas_layout.h"
#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_model/flow_block_layout.h"
#include "kit/canvas_model/snapshot_layout_json.h"
#include "kit/canvas_model/text_order.h"
#include "kit/database/json_members.h"

#include <nlohmann/json.hpp>

#include <QSet>

#include <algorithm>

namespace zelvo {

namespace {

using json_members::utf8;
using nlohmann::json;

// Nested groups of a flow block are drawn as card-sized tiles.
constexpr QSizeF flowGroupTileSize{162, 146};

// The members of every block, cards first and then nested groups, each in snapshot order.
QHash<QString, QList<FlowBlockLayout::Item>> memberItemsByBlock(const CanvasSnapshot &snapshot)
{
    // Only blocks with a configuration are listed, so the members of a block without one are
    // skipped below and keep their plain frames. For a repeated id the first group decides the
    // kind.
    QHash<QString, GroupRecord::Kind> blockKinds;
    for (const GroupRecord &group : snapshot.groups) {
        if (isBlock(group.kind) && group.blockConfig && !blockKinds.contains(group.id))
            blockKinds.insert(group.id, group.kind);
    }
    QHash<QString, QList<FlowBlockLayout::Item>> items;
    for (const CardRecord &card : snapshot.cards) {
        if (!card.groupId || !blockKinds.contains(*card.groupId))
            continue;
        const auto ref = snapshot.refsById.constFind(card.fileRefId);
        // A card whose file reference is not in the snapshot is sized as one with an unknown
        // aspect ratio.
        const std::optional<double> aspect = ref == snapshot.refsById.cend() ? std::nullopt : ref->aspectRatio;
        items[*card.groupId].append(
            {card.id, false, card.slot, card.slotOrder, CanvasLayout::cardSize(aspect, card.displayMode)});
    }
    for (const GroupRecord &group : snapshot.groups) {
        // The end iterator stands for both "no parent" and "parent is no configured block", so one
        // test covers the two.
        const auto kind = group.parentId ? blockKinds.constFind(*group.parentId) : blockKinds.cend();
        if (kind == blockKinds.cend())
            continue;
        const QSizeF size = *kind == GroupRecord::Kind::Calendar ? CalendarBlockLayout::cardSize : flowGroupTileSize;
        items[*group.parentId].append({group.id, true, group.slot, group.slotOrder, size});
    }
    return items;
}

void setFrame(json &entries, const QString &id, const QRectF &frame)
{
    const std::string key = utf8(id);
    // The check keeps operator[] from creating an entry for an id the plain layout did not write.
    if (entries.contains(key))
        entries[key]["frame"] = rectToJson(frame);
}

// Moves an already written frame by an offset, keeping its size.
void moveFrame(json &entries, const QString &id, QPointF offset)
{
    const std::string key = utf8(id);
    // With a zero offset the numbers stay exactly as written.
    if (!entries.contains(key) || offset.isNull())
        return;
    // The entry must already hold a frame with numeric x and y; get<double>() throws on anything
    // else.
    json &frame = entries[key]["frame"];
    frame["x"] = frame["x"].get<double>() + offset.x();
    frame["y"] = frame["y"].get<double>() + offset.y();
}

} // namespace

void appendBlockLayoutJson(const CanvasSnapshot &snapshot, json &layout)
{
    json blocks = json::object();
    // Both references stay valid while "groups" and "blocks" are added, because the default
    // nlohmann json keeps an object's members in a std::map.
    json &cards = layout["cards"];
    json &groups = layout["groups"];

    // Calendar rows and the cards inside them follow the projection.
    const CalendarBlockProjection::Projection projected =
        CalendarBlockProjection::project(snapshot.groups, snapshot.cards, snapshot.refsById);
    QHash<QString, QStringList> calendarRowsOfBlock;
    for (const GroupRecord &group : projected.groups) {
        if (group.isCalendarRow && group.parentId)
            calendarRowsOfBlock[*group.parentId].append(group.id);
    }

    const QHash<QString, QList<FlowBlockLayout::Item>> itemsByBlock = memberItemsByBlock(snapshot);
    for (const GroupRecord &block : snapshot.groups) {
        if (!isBlock(block.kind) || !block.blockConfig)
            continue;
        // Lane ids are read from this configuration by index further down, so it has to be the
        // same one the layout gets.
        const BlockConfig config = CalendarBlockStages::layoutConfig(*block.blockConfig);
        const QList<FlowBlockLayout::Item> items = itemsByBlock.value(block.id);
        const FlowBlockLayout::Result result = FlowBlockLayout::layout(QPointF(block.x, block.y), config, items);

        json lanes = json::array();
        for (qsizetype i = 0; i < result.laneFrames.size(); ++i) {
            // Lane 0 is the unsorted lane (the tray of a calendar); lane k belongs to stage k − 1.
            json id = nullptr;
            // Lane 3, for example, takes the id of stages[2]; lane 0 and a lane without a stage
            // keep a null id.
            if (i > 0 && i - 1 < config.stages.size())
                id = utf8(config.stages[i - 1].id);
            lanes.push_back({{"count", result.laneCounts.value(i)}, {"frame", rectToJson(result.laneFrames[i])},
                             {"id", id}});
        }
        json entry = {{"frame", rectToJson(result.frame)},
                      {"kind", utf8(groupKindRawValue(block.kind))},
                      {"lanes", lanes}};
        if (block.kind == GroupRecord::Kind::Calendar) {
            QStringList rows = calendarRowsOfBlock.value(block.id);
            // Sorting makes the output independent of the order in which the projection lists its
            // rows.
            std::sort(rows.begin(), rows.end(), [](const QString &a, const QString &b) { return codePointLess(a, b); });
            json rowIds = json::array();
            for (const QString &id : rows)
                rowIds.push_back(utf8(id));
            entry["calendarRows"] = rowIds;
        }
        // Stored before the collapsed check, so a collapsed block still reports its full frame,
        // lanes and rows here while its entry in "groups" keeps the plain frame.
        blocks[utf8(block.id)] = entry;

        // A collapsed block is drawn as one tile and hides its members.
        if (block.collapsed)
            continue;
        setFrame(groups, block.id, result.frame);
        for (const FlowBlockLayout::Item &item : items) {
            // A member the layout counts but does not place has no frame here and keeps its plain
            // one.
            const auto frame = result.itemFrames.constFind(item.id);
            if (frame != result.itemFrames.cend())
                setFrame(item.isGroup ? groups : cards, item.id, *frame);
        }
    }

    // Cards inside the calendar rows of an expanded block move with their row.
    QSet<QString> movedRows;
    for (const GroupRecord &block : snapshot.groups) {
        if (block.kind == GroupRecord::Kind::Calendar && block.blockConfig && !block.collapsed) {
            for (const QString &row : calendarRowsOfBlock.value(block.id))
                movedRows.insert(row);
        }
    }
    // Cards are paired by index, which relies on the projection keeping their number and order. A
    // card in a row names the row as its group, not the block, so it was not among the block's
    // items above.
    for (qsizetype i = 0; i < snapshot.cards.size(); ++i) {
        const CardRecord &before = snapshot.cards[i];
        if (before.groupId && movedRows.contains(*before.groupId)) {
            const CardRecord &after = projected.cards[i];
            // A card projected from (40, 60) to (300, 90) has its frame moved by (260, 30).
            moveFrame(cards, before.id, QPointF(after.x - before.x, after.y - before.y));
        }
    }

    layout["blocks"] = blocks;
}

} // namespace zelvo
