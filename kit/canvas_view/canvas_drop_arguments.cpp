/*
 * Builds the JSON arguments for the commands a drag or drop on the canvas runs, and reads the yes
 * or no out of their answers. The exported builders put each object together from the small
 * helpers in the unnamed namespace, so ids, points, frames and card moves look the same in every
 * command. Nothing here keeps state or checks its input: ids, coordinates and indexes go in as
 * given. Lists start as explicit empty arrays, so an empty drop yields [] and not null.
 */
#include "kit/canvas_view/canvas_drop_arguments.h"

#include <nlohmann/json.hpp>

#include <QSet>
#include <QStringList>

#include <algorithm>

namespace zelvo::canvas_drop_arguments {

using nlohmann::json;

namespace {

// Goes through UTF-8, which is what nlohmann expects in its strings; other encodings would make it
// throw when the JSON is dumped.
json dropArgumentsText(const QString &text)
{
    return text.toStdString();
}

json dropArgumentsIds(const QSet<QString> &ids)
{
    // Sorted, so the same drop always gives the same arguments.
    QStringList sorted(ids.cbegin(), ids.cend());
    std::sort(sorted.begin(), sorted.end());
    // A default json is null, so the array type is set up front for the case of no ids.
    json list = json::array();
    for (const QString &id : std::as_const(sorted))
        list.push_back(dropArgumentsText(id));
    return list;
}

json dropArgumentsPoint(QPointF point)
{
    // Both coordinates stay doubles: the point (12, 30) becomes [12.0, 30.0].
    return json::array({point.x(), point.y()});
}

json dropArgumentsFrame(const QRectF &frame)
{
    // Origin and size, not two corners: a frame at (10, 20) that is 100 wide and 50 high becomes
    // [10.0, 20.0, 100.0, 50.0].
    return json::array({frame.x(), frame.y(), frame.width(), frame.height()});
}

json dropArgumentsMoves(const QList<CardMove> &moves)
{
    json list = json::array();
    // Keeps the caller's order and any repeated card. Each inner brace is a pair led by a string,
    // which is how nlohmann knows to build an object rather than an array.
    for (const CardMove &move : moves)
        list.push_back({{"cardId", dropArgumentsText(move.cardId)}, {"x", move.x}, {"y", move.y},
                        {"zOrder", move.zOrder}});
    return list;
}

json dropArgumentsGroupChanges(const QList<CanvasSelectionDrop::CardGroupChange> &changes)
{
    json list = json::array();
    // A change without a target group still writes its "group" key, with null as the value, so the
    // reader can tell "no group" from an entry that lacks the key.
    for (const CanvasSelectionDrop::CardGroupChange &change : changes)
        list.push_back({{"cardId", dropArgumentsText(change.cardId)},
                        {"group", change.targetGroupId ? dropArgumentsText(*change.targetGroupId) : json()}});
    return list;
}

// Both keys are written even when their sets are empty, so a raise of nothing is two empty arrays.
json dropArgumentsRaise(const CanvasZIslandRaiseRequest &raise)
{
    return {{"groupIds", dropArgumentsIds(raise.groupIds)}, {"cardIds", dropArgumentsIds(raise.cardIds)}};
}

json dropArgumentsGroupFrames(const QList<CanvasSelectionDrop::GroupFrame> &frames)
{
    json list = json::array();
    // Uses the exported groupFrame, so a change to that shape reaches the single-frame commands
    // and these lists alike.
    for (const CanvasSelectionDrop::GroupFrame &frame : frames)
        list.push_back(groupFrame(frame.groupId, frame.frame));
    return list;
}

} // namespace

json cardMoves(const QList<CardMove> &moves, const QList<CanvasSelectionDrop::CardGroupChange> &groupChanges,
               const std::optional<CanvasZIslandRaiseRequest> &raise)
{
    json arguments = {{"moves", dropArgumentsMoves(moves)}, {"groupChanges", dropArgumentsGroupChanges(groupChanges)}};
    // Without a raise the key is left out altogether instead of being null.
    if (raise)
        arguments["raise"] = dropArgumentsRaise(*raise);
    return arguments;
}

json cardCopies(const QList<CardMove> &copies, const QHash<QString, QString> &toGroups)
{
    // Starts as an object so that an empty map gives {} and not null.
    json groups = json::object();
    // QHash has no fixed order, but nlohmann's default object sorts its keys, so the same map
    // still gives the same JSON.
    for (auto it = toGroups.cbegin(); it != toGroups.cend(); ++it)
        groups[it.key().toStdString()] = dropArgumentsText(it.value());
    return {{"moves", dropArgumentsMoves(copies)}, {"toGroups", std::move(groups)}};
}

json groupMoves(const QList<CanvasSelectionDrop::GroupFrame> &frames, const QList<CardMove> &moves,
                const CanvasZIslandRaiseRequest &raise)
{
    return {{"groups", dropArgumentsGroupFrames(frames)}, {"moves", dropArgumentsMoves(moves)},
            {"raise", dropArgumentsRaise(raise)}};
}

json selectionDrop(const CanvasSelectionDrop &drop)
{
    json parentChanges = json::array();
    // As with the cards' groups, a missing parent is written as null and the key stays.
    for (const CanvasSelectionDrop::GroupParentChange &change : drop.groupParentChanges)
        parentChanges.push_back({{"group", dropArgumentsText(change.groupId)},
                                 {"parent", change.parentId ? dropArgumentsText(*change.parentId) : json()}});
    // All five keys are present in every drop; a part that did not change is an empty list.
    return {{"groups", dropArgumentsGroupFrames(drop.groupFrames)},
            {"moves", dropArgumentsMoves(drop.cardMoves)},
            {"groupChanges", dropArgumentsGroupChanges(drop.cardGroupChanges)},
            {"parentChanges", std::move(parentChanges)},
            {"raise", dropArgumentsRaise(drop.raiseIslands)}};
}

json groupFrame(const QString &groupId, const QRectF &frame)
{
    return {{"group", dropArgumentsText(groupId)}, {"frame", dropArgumentsFrame(frame)}};
}

// The index is passed on unclamped, so its range is up to whoever receives it.
json thumbnailReorder(const QString &memberId, const QString &groupId, int toIndex)
{
    return {{"member", dropArgumentsText(memberId)}, {"group", dropArgumentsText(groupId)}, {"index", toIndex}};
}

json groupIntoBlock(const QString &groupId, const QString &blockId, QPointF canvasPoint)
{
    return {{"group", dropArgumentsText(groupId)}, {"block", dropArgumentsText(blockId)},
            {"at", dropArgumentsPoint(canvasPoint)}};
}

json subgroupMove(const QString &groupId, QPointF canvasPoint)
{
    return {{"group", dropArgumentsText(groupId)}, {"at", dropArgumentsPoint(canvasPoint)}};
}

json subgroupLift(const QString &groupId, const QRectF &frame, const QList<CardMove> &moves)
{
    return {{"group", dropArgumentsText(groupId)}, {"frame", dropArgumentsFrame(frame)},
            {"moves", dropArgumentsMoves(moves)}};
}

json groupReparent(const QString &groupId, const QString &parentId, const QRectF &frame,
                   const QList<CardMove> &moves)
{
    return {{"group", dropArgumentsText(groupId)}, {"into", dropArgumentsText(parentId)},
            {"frame", dropArgumentsFrame(frame)}, {"moves", dropArgumentsMoves(moves)}};
}

json association(const QString &fromCardId, const QString &toCardId)
{
    // "select" is fixed to true here; callers have no way to ask for a link that stays unselected.
    return {{"from", dropArgumentsText(fromCardId)}, {"to", dropArgumentsText(toCardId)}, {"select", true}};
}

json shelfItems(const QStringList &itemIds, const QList<QUrl> &fileUrls, bool asGroup, ShelfTransferMode mode,
                QPointF canvasPoint)
{
    json items = json::array();
    for (const QString &id : itemIds)
        items.push_back(dropArgumentsText(id));
    json files = json::array();
    // Each URL gives exactly one entry, so positions match the input: a local picture followed by
    // a web picture gives its path and then an empty string.
    for (const QUrl &url : fileUrls)
        files.push_back(dropArgumentsText(url.isLocalFile() ? url.toLocalFile() : QString()));
    // Every mode other than Copy is sent as "move".
    return {{"items", std::move(items)}, {"files", std::move(files)}, {"asGroup", asGroup},
            {"mode", mode == ShelfTransferMode::Copy ? "copy" : "move"}, {"at", dropArgumentsPoint(canvasPoint)}};
}

bool tookPlace(const json &answer)
{
    if (!answer.is_object())
        return false;
    const auto found = answer.find("result");
    // The order of the tests matters: the end iterator must not be dereferenced, and get<bool>
    // throws on any other type. An answer of {"result": 1} therefore counts as false.
    return found != answer.end() && found->is_boolean() && found->get<bool>();
}

} // namespace zelvo::canvas_drop_arguments
