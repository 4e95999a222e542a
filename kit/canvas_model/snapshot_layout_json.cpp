/*
 * Turns a JSON description of a canvas into a snapshot, and a snapshot into JSON that tells where
 * each card and group is drawn, whether it is hidden and how deep it lies. Reading is lenient
 * about missing members, which mostly get defaults, but throws on values of the wrong type. The
 * layout half first works out visibility, depths and thumbnail grids, then lets the grid frames
 * override the stored ones, and adds the block layout last.
 */
#include "kit/canvas_model/snapshot_layout_json.h"

#include "kit/canvas_model/block_layout_json.h"
#include "kit/canvas_model/finite_coordinates.h"
#include "kit/canvas_model/canvas_layout.h"
#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_model/canvas_z_island_layout.h"
#include "kit/canvas_model/group_hierarchy.h"
#include "kit/canvas_model/group_thumbnail_layout.h"
#include "kit/database/json_members.h"

#include <nlohmann/json.hpp>

namespace zelvo {

namespace {

using namespace json_members;
using nlohmann::json;

// Missing and wrong are kept apart: a missing member gives nothing, so the caller picks the
// default, while a value of another type throws instead of quietly becoming that default. Integers
// are accepted and converted.
std::optional<double> optionalNumber(const json &object, const char *key)
{
    const json *value = member(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_number())
        throw JsonDecodingError(QStringLiteral("\"%1\" is not a number").arg(QLatin1String(key)));
    return value->get<double>();
}

qint64 integerOr(const json &object, const char *key, qint64 fallback)
{
    const json *value = member(object, key);
    if (!value)
        return fallback;
    // The test is on the JSON type, not the value: 3 passes, but 3.0 is parsed as a floating-point
    // number and throws.
    if (!value->is_number_integer())
        throw JsonDecodingError(QStringLiteral("\"%1\" is not an integer").arg(QLatin1String(key)));
    return value->get<qint64>();
}

bool boolOr(const json &object, const char *key, bool fallback)
{
    const json *value = member(object, key);
    if (!value)
        return fallback;
    if (!value->is_boolean())
        throw JsonDecodingError(QStringLiteral("\"%1\" is not a boolean").arg(QLatin1String(key)));
    return value->get<bool>();
}

// The fallback stands in only for a missing member. Text that the parse function does not know
// throws, so a misspelt value cannot pass for the default.
template<typename Enum, typename Parse>
Enum enumOr(const json &object, const char *key, Enum fallback, Parse parse)
{
    const std::optional<QString> text = optionalText(object, key);
    if (!text)
        return fallback;
    const std::optional<Enum> value = parse(*text);
    if (!value)
        throw JsonDecodingError(QStringLiteral("unknown \"%1\": %2").arg(QLatin1String(key), *text));
    return *value;
}

// The member's array (an empty one when it is missing); with `objectToo`, an object keyed by id is taken as well.
const json &listMember(const json &object, const char *key, bool objectToo = false)
{
    // The function returns a reference, so the empty array has to outlive the call; a local one
    // would dangle in the caller's loop.
    static const json empty = json::array();
    const json *value = member(object, key);
    if (!value)
        return empty;
    if (!value->is_array() && !(objectToo && value->is_object()))
        throw JsonDecodingError(QStringLiteral("\"%1\" is not an array").arg(QLatin1String(key)));
    return *value;
}

// Only the id is required. A card given as just an id lands at (0, 0) with z order 0, in no group,
// in the normal display mode.
CardRecord cardFromJson(const json &object)
{
    requireObject(object, "card");
    CardRecord card;
    card.id = requiredText(object, "id");
    card.sessionId = optionalText(object, "sessionId").value_or(QString());
    card.fileRefId = optionalText(object, "fileRefId").value_or(QString());
    card.groupId = optionalText(object, "groupId");
    card.x = optionalNumber(object, "x").value_or(0);
    card.y = optionalNumber(object, "y").value_or(0);
    card.zOrder = integerOr(object, "zOrder", 0);
    card.displayMode = enumOr(object, "displayMode", CardRecord::DisplayMode::Normal, cardDisplayModeFromRawValue);
    card.slot = optionalText(object, "slot");
    card.slotOrder = integerOr(object, "slotOrder", 0);
    return card;
}

// As with cards, only the id must be present. A group without a size gets width and height 0, and
// one without a style is drawn as cards, so it has to name its style to be anything else.
GroupRecord groupFromJson(const json &object)
{
    requireObject(object, "group");
    GroupRecord group;
    group.id = requiredText(object, "id");
    group.sessionId = optionalText(object, "sessionId").value_or(QString());
    group.name = optionalText(object, "name").value_or(QString());
    group.x = optionalNumber(object, "x").value_or(0);
    group.y = optionalNumber(object, "y").value_or(0);
    group.w = optionalNumber(object, "w").value_or(0);
    group.h = optionalNumber(object, "h").value_or(0);
    group.collapsed = boolOr(object, "collapsed", false);
    group.parentId = optionalText(object, "parentId");
    group.zOrder = integerOr(object, "zOrder", 0);
    group.kind = enumOr(object, "kind", GroupRecord::Kind::Plain, groupKindFromRawValue);
    // The configuration may come as a nested JSON value or as a string that itself holds JSON
    // text; each form has its own parser. Without the member, the record keeps its initial
    // configuration.
    if (const json *config = member(object, "blockConfig"))
        group.blockConfig = config->is_string() ? BlockConfig::fromJsonText(textValue(*config, "blockConfig"))
                                                : BlockConfig::fromJson(*config);
    group.slot = optionalText(object, "slot");
    group.slotOrder = integerOr(object, "slotOrder", 0);
    group.manualWidth = optionalNumber(object, "manualWidth");
    group.manualHeight = optionalNumber(object, "manualHeight");
    group.autoArrange = boolOr(object, "autoArrange", false);
    // This rule decides the member order when GroupThumbnailLayout::layouts builds the grid, and
    // so which cell each member gets.
    group.arrangementRule =
        enumOr(object, "arrangementRule", GroupRecord::ArrangementRule::Compact, arrangementRuleFromRawValue);
    group.displayStyle = enumOr(object, "displayStyle", GroupRecord::DisplayStyle::Cards, displayStyleFromRawValue);
    group.isCalendarRow = boolOr(object, "isCalendarRow", false);
    // What the chip shows; the layout itself never reads these.
    group.suggestedDest = optionalText(object, "suggestedDest");
    group.action = enumOr(object, "action", GroupRecord::Action::Move, groupActionFromRawValue);
    group.color = optionalText(object, "color");
    return group;
}

// The key is the name under which the reference stood in an object keyed by id, and is empty for
// the array form. With a key, the id inside the object may be left out, but wins when both are
// given; without one, it is required.
FileRefRecord refFromJson(const json &object, const std::optional<QString> &key)
{
    requireObject(object, "reference");
    FileRefRecord ref;
    ref.id = key ? optionalText(object, "id").value_or(*key) : requiredText(object, "id");
    ref.sessionId = optionalText(object, "sessionId");
    ref.currentPath = optionalText(object, "currentPath").value_or(QString());
    // This falls back to the current path, so the current path must be read first.
    ref.originalPath = optionalText(object, "originalPath").value_or(ref.currentPath);
    ref.fileType = enumOr(object, "fileType", FileType::Other, fileTypeFromRawValue);
    ref.status = enumOr(object, "status", FileRefRecord::Status::Ok, fileRefStatusFromRawValue);
    // A missing time leaves the field as the record initialises it, instead of storing a 0 that
    // would read as a real time.
    if (member(object, "mtime"))
        ref.mtime = integerOr(object, "mtime", 0);
    ref.aspectRatio = optionalNumber(object, "aspectRatio");
    return ref;
}

// A rectangle as it is drawn: group frames from their stored values, or one card's size while collapsed.
QRectF storedGroupFrame(const GroupRecord &group)
{
    // A collapsed calendar row is the exception: it keeps its stored width and height.
    if (group.collapsed && !group.isCalendarRow)
        return QRectF(group.x, group.y, CanvasLayout::cardWidthNormal, CanvasLayout::defaultCardHeight);
    return QRectF(group.x, group.y, group.w, group.h);
}

json thumbnailToJson(const GroupThumbnailLayout &layout)
{
    json cells = json::object();
    for (auto it = layout.cells.cbegin(); it != layout.cells.cend(); ++it)
        cells[utf8(it.key())] = {{"row", it->row}, {"column", it->column}};
    json cardFrames = json::object();
    for (auto it = layout.cardFrames.cbegin(); it != layout.cardFrames.cend(); ++it)
        cardFrames[utf8(it.key())] = rectToJson(*it);
    json stackFrames = json::object();
    for (auto it = layout.stackFrames.cbegin(); it != layout.stackFrames.cend(); ++it)
        stackFrames[utf8(it.key())] = rectToJson(*it);
    // The order needs an array of its own, because the objects above are keyed by id and do not
    // keep the arranged order.
    json order = json::array();
    for (const QString &id : layout.order)
        order.push_back(utf8(id));
    return {{"cells", cells},
            {"columns", layout.columns},
            {"contentOrigin", pointToJson(layout.contentOrigin)},
            {"groupFrame", rectToJson(layout.groupFrame)},
            {"order", order},
            {"cardFrames", cardFrames},
            {"stackFrames", stackFrames}};
}

} // namespace

json rectToJson(const QRectF &rect)
{
    // Every printed number is finite: JSON has no infinity and would print null.
    const QRectF finite = finiteRect(rect);
    return {{"x", finite.x()}, {"y", finite.y()}, {"w", finite.width()}, {"h", finite.height()}};
}

json pointToJson(QPointF point)
{
    const QPointF finite = finitePoint(point);
    return {{"x", finite.x()}, {"y", finite.y()}};
}

// The first malformed element throws, so a caller gets either a complete snapshot or none. Cards
// and groups keep their input order.
CanvasSnapshot canvasSnapshotFromJson(const json &input)
{
    requireObject(input, "snapshot");
    CanvasSnapshot snapshot;
    for (const json &card : listMember(input, "cards"))
        snapshot.cards.append(cardFromJson(card));
    for (const json &group : listMember(input, "groups"))
        snapshot.groups.append(groupFromJson(group));
    const json &refs = listMember(input, "refs", true);
    if (refs.is_object()) {
        for (auto it = refs.cbegin(); it != refs.cend(); ++it) {
            FileRefRecord ref = refFromJson(*it, QString::fromStdString(it.key()));
            // Stored under the record's own id, which can differ from the object key, because
            // cards find their reference through that id. When two references share an id, the
            // later one replaces the earlier.
            snapshot.refsById.insert(ref.id, std::move(ref));
        }
    } else {
        for (const json &object : refs) {
            FileRefRecord ref = refFromJson(object, std::nullopt);
            snapshot.refsById.insert(ref.id, std::move(ref));
        }
    }
    if (const json *counts = member(input, "spaceCountByRefId")) {
        if (!counts->is_object())
            throw JsonDecodingError(QStringLiteral("spaceCountByRefId: expected an object"));
        for (auto it = counts->cbegin(); it != counts->cend(); ++it)
            snapshot.spaceCountByRefId.insert(QString::fromStdString(it.key()), int(integerOr(*counts, it.key().c_str(), 1)));
    }
    return snapshot;
}

json layoutSnapshotJson(const json &snapshot)
{
    return layoutSnapshotJson(canvasSnapshotFromJson(snapshot));
}

json layoutSnapshotJson(const CanvasSnapshot &snapshot)
{
    // Visibility comes first because it names the thumbnail hosts, and only those groups get a
    // grid below.
    const GroupHierarchy::RenderVisibility visibility = GroupHierarchy::renderVisibility(snapshot.groups, snapshot.cards);
    const CanvasZIslandLayout depths = CanvasZIslandLayout::make(snapshot.groups, snapshot.cards);
    const QHash<QString, GroupThumbnailLayout> thumbnails =
        GroupThumbnailLayout::layouts(snapshot, visibility.thumbnailHostIds);

    // Where a member of a thumbnail host is drawn: its tile, or its stack.
    QHash<QString, QRectF> tileFrames;
    QHash<QString, QRectF> stackFrames;
    json thumbnailsJson = json::object();
    // The frames of all hosts are merged into two maps keyed by member id, so the loops below can
    // look a member up without knowing which host it belongs to.
    for (auto it = thumbnails.cbegin(); it != thumbnails.cend(); ++it) {
        tileFrames.insert(it->cardFrames);
        stackFrames.insert(it->stackFrames);
        thumbnailsJson[utf8(it.key())] = thumbnailToJson(*it);
    }

    json cards = json::object();
    for (const CardRecord &card : snapshot.cards) {
        const auto ref = snapshot.refsById.constFind(card.fileRefId);
        // A card whose reference is not in the snapshot is still laid out, just as one whose
        // reference has no aspect ratio: the size is then worked out without it.
        const std::optional<double> aspect = ref == snapshot.refsById.cend() ? std::nullopt : ref->aspectRatio;
        // A tile frame replaces both position and size, so the stored x and y of a card in a
        // thumbnail grid do not show here. Other cards stay at their stored point.
        const QRectF frame = tileFrames.value(card.id, QRectF(QPointF(card.x, card.y), CanvasLayout::cardSize(aspect, card.displayMode)));
        // Hidden cards are listed too, with their frame and a flag, so the output has an entry for
        // every card id in the snapshot.
        cards[utf8(card.id)] = {{"frame", rectToJson(frame)},
                                {"hidden", visibility.hiddenCardIds.contains(card.id)},
                                {"islandRank", depths.cardIslandRanks.value(card.id)},
                                {"z", depths.cardZPositions.value(card.id)}};
    }
    json groups = json::object();
    for (const GroupRecord &group : snapshot.groups) {
        // Three sources in rising priority: the stored frame, the stack frame inside a host, and
        // the group's own thumbnail frame. The last must win for a host, since its grid can need
        // more room than the stored size: two rows of tiles take 164 points plus header and
        // padding, whatever height is stored.
        QRectF frame = stackFrames.value(group.id, storedGroupFrame(group));
        if (const auto thumbnail = thumbnails.constFind(group.id); thumbnail != thumbnails.cend())
            frame = thumbnail->groupFrame;
        groups[utf8(group.id)] = {{"frame", rectToJson(frame)},
                                  {"hidden", visibility.hiddenGroupIds.contains(group.id)},
                                  {"islandRank", depths.groupIslandRanks.value(group.id)},
                                  {"stacked", visibility.thumbnailStackedGroupIds.contains(group.id)},
                                  {"thumbnailHost", visibility.thumbnailHostIds.contains(group.id)},
                                  {"z", depths.groupZPositions.value(group.id)}};
    }
    json layout = {{"cards", cards},
                   {"groups", groups},
                   {"thumbnails", thumbnailsJson},
                   {"zLayout",
                    {{"persistentTopZOrder", depths.persistentTopZOrder},
                     {"transientOverlayZPosition", depths.transientOverlayZPosition}}}};
    // Runs last, on a layout that already holds the other sections.
    appendBlockLayoutJson(snapshot, layout);
    return layout;
}

} // namespace zelvo
