#pragma once

// The snapshot's full type is needed here: with it only declared, overload resolution between the two
// `layoutSnapshotJson` forms asks the JSON library whether a json converts to it, which needs a complete type.
#include "kit/canvas_model/canvas_snapshot.h"

#include <nlohmann/json_fwd.hpp>

#include <QPointF>
#include <QRectF>

namespace zelvo {

// The JSON window onto the canvas layout that `kitctl layout` prints: a snapshot goes in, every laid-out position
// comes out. Input:
//   {"cards": [CardRecord...], "groups": [GroupRecord...], "refs": [FileRefRecord...]}
// with the records' field names ("id", "groupId", "x", "y", "zOrder", "displayMode", "fileRefId", "slot",
// "slotOrder"; "parentId", "kind", "name", "w", "h", "collapsed", "displayStyle", "arrangementRule", "manualWidth",
// "manualHeight", "blockConfig", "suggestedDest", "action", "color"; "currentPath", "fileType", "status", "mtime", "aspectRatio"). Only "id" is
// required; enumerations take their stored names; "refs" may also be an object keyed by reference id; an optional
// "spaceCountByRefId" object gives the number of spaces per reference. Output (keys
// sorted):
//   {"cards":  {id: {"frame", "hidden", "islandRank", "z"}},
//    "groups": {id: {"frame", "hidden", "islandRank", "stacked", "thumbnailHost", "z"}},
//    "thumbnails": {groupId: {"cells", "columns", "contentOrigin", "groupFrame", "order", "cardFrames",
//                             "stackFrames"}},
//    "zLayout": {"persistentTopZOrder", "transientOverlayZPosition"},
//    "blocks": {...}}
// with rectangles as {"x", "y", "w", "h"} and points as {"x", "y"}. A card's frame is its stored position with its
// card size, or its tile inside a thumbnail host; a group's frame is its stored frame (a collapsed one 162 × 146),
// a thumbnail host's the thumbnail layout's, a stacked child's its stack. The block layouts add "blocks" and move the
// frames of block members (see block_layout_json.h).

/// Decodes the input above. Throws `JsonDecodingError` for a value of the wrong shape.
CanvasSnapshot canvasSnapshotFromJson(const nlohmann::json &json);
/// Lays the snapshot out. Throws `JsonDecodingError` for input of the wrong shape.
nlohmann::json layoutSnapshotJson(const nlohmann::json &snapshot);
/// Lays out an already decoded snapshot.
nlohmann::json layoutSnapshotJson(const CanvasSnapshot &snapshot);

/// {"x", "y", "w", "h"}.
nlohmann::json rectToJson(const QRectF &rect);
/// {"x", "y"}.
nlohmann::json pointToJson(QPointF point);

} // namespace zelvo
