/*
 * Turns JSON command arguments into the model's drop types for the tests. dropSelection reads the
 * most: it passes one arguments object to dropGroupFrames, dropMoves, dropGroupChanges and
 * dropRaise, and reads parentChanges itself, while dropToGroups stands alone. An absent list or
 * object reads as empty. Inside an entry the fields are required, because operator[] on a const
 * json object must not be given a missing key.
 */
#pragma once

// Reads back the arguments of the space commands a drag or drop runs, so recording delegates can write the drop
// down as the request it stands for.

#include "kit/canvas_model/canvas_selection_drop.h"
#include "kit/canvas_model/canvas_z_island_raise_request.h"
#include "kit/canvas_model/card_move.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace zelvo::testing_canvas_view {

inline QString dropText(const nlohmann::json &value)
{
    return QString::fromStdString(value.get<std::string>());
}

// JSON null becomes nullopt, which stays distinct from an empty string. The key itself must still
// be present in the entry.
inline std::optional<QString> dropOptionalText(const nlohmann::json &value)
{
    return value.is_null() ? std::nullopt : std::optional<QString>(dropText(value));
}

inline QList<CardMove> dropMoves(const nlohmann::json &arguments)
{
    QList<CardMove> moves;
    // zOrder is the one field a move may leave out; it then reads as 0.
    for (const nlohmann::json &move : arguments.value("moves", nlohmann::json::array()))
        moves.append({dropText(move["cardId"]), move["x"].get<double>(), move["y"].get<double>(),
                      move.value("zOrder", qint64(0))});
    return moves;
}

inline QList<CanvasSelectionDrop::CardGroupChange> dropGroupChanges(const nlohmann::json &arguments)
{
    QList<CanvasSelectionDrop::CardGroupChange> changes;
    for (const nlohmann::json &change : arguments.value("groupChanges", nlohmann::json::array()))
        changes.append({dropText(change["cardId"]), dropOptionalText(change["group"])});
    return changes;
}

inline CanvasZIslandRaiseRequest dropRaise(const nlohmann::json &arguments)
{
    CanvasZIslandRaiseRequest raise;
    // Falling back to an empty object lets both lookups below run when there is no raise, giving a
    // request with two empty sets.
    const nlohmann::json request = arguments.value("raise", nlohmann::json::object());
    for (const nlohmann::json &id : request.value("groupIds", nlohmann::json::array()))
        raise.groupIds.insert(dropText(id));
    for (const nlohmann::json &id : request.value("cardIds", nlohmann::json::array()))
        raise.cardIds.insert(dropText(id));
    return raise;
}

// The four numbers are x, y, width and height, not two corners: [10, 20, 100, 50] has its right
// edge at 110 and its bottom edge at 70.
inline QRectF dropFrame(const nlohmann::json &frame)
{
    return QRectF(frame[0].get<double>(), frame[1].get<double>(), frame[2].get<double>(), frame[3].get<double>());
}

inline QPointF dropPoint(const nlohmann::json &point)
{
    return QPointF(point[0].get<double>(), point[1].get<double>());
}

inline QList<CanvasSelectionDrop::GroupFrame> dropGroupFrames(const nlohmann::json &arguments)
{
    QList<CanvasSelectionDrop::GroupFrame> frames;
    for (const nlohmann::json &group : arguments.value("groups", nlohmann::json::array()))
        frames.append({dropText(group["group"]), dropFrame(group["frame"])});
    return frames;
}

inline QHash<QString, QString> dropToGroups(const nlohmann::json &arguments)
{
    QHash<QString, QString> groups;
    const nlohmann::json toGroups = arguments.value("toGroups", nlohmann::json::object()); // items() keeps a reference
    // Card ids are the keys and groups the values. A null group throws here, unlike in
    // dropGroupChanges.
    for (const auto &[card, group] : toGroups.items())
        groups.insert(QString::fromStdString(card), dropText(group));
    return groups;
}

inline CanvasSelectionDrop dropSelection(const nlohmann::json &arguments)
{
    CanvasSelectionDrop drop;
    drop.groupFrames = dropGroupFrames(arguments);
    drop.cardMoves = dropMoves(arguments);
    drop.cardGroupChanges = dropGroupChanges(arguments);
    for (const nlohmann::json &change : arguments.value("parentChanges", nlohmann::json::array()))
        drop.groupParentChanges.append({dropText(change["group"]), dropOptionalText(change["parent"])});
    drop.raiseIslands = dropRaise(arguments);
    return drop;
}

} // namespace zelvo::testing_canvas_view
