/*
 * Draws a canvas snapshot into an image offscreen and reports what was placed, at which zoom and
 * origin. Two readers first turn JSON into render options and relations, failing with
 * JsonDecodingError on malformed values. One render path then builds bare group and card layers
 * from the JSON layout inside a graphics scene; the other drives a real CanvasView and its
 * controller, so selection, hover and association edges appear too. Both use a manual clock
 * created at 0, fit the content the same way and finish by painting the calendar day drawers on
 * top.
 */
#include "kit/canvas_view/canvas_snapshot_renderer.h"

#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_model/snapshot_layout_json.h"
#include "kit/canvas_model/calendar_titles.h"
#include "kit/canvas_view/animation_driver.h"
#include "kit/canvas_view/association_edge_board.h"
#include "kit/canvas_view/calendar_day_drawer.h"
#include "kit/canvas_view/canvas_controller.h"
#include "kit/canvas_view/canvas_selection.h"
#include "kit/canvas_view/canvas_view.h"
#include "kit/canvas_view/thumbnail_cache.h"
#include "kit/canvas_view/thumbnail_generator.h"
#include "kit/canvas_view/appearance_reentry.h"
#include "kit/canvas_view/group_layer.h"
#include "kit/canvas_view/layer_item.h"
#include "kit/canvas_view/layer_part.h"
#include "kit/canvas_view/media_clock.h"
#include "kit/database/association_record.h"
#include "kit/database/json_decoding_error.h"
#include "kit/database/relation_group_with_members.h"
#include "kit/vocabulary/design_tokens.h"

#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QPainter>

#include <cmath>
#include <memory>
#include <vector>

namespace zelvo {

namespace {

using nlohmann::json;

// Throws a json exception when the value is not a text; the two readers below turn that into a
// JsonDecodingError.
QString text(const json &value)
{
    return QString::fromStdString(value.get<std::string>());
}

// The four numbers are all required, since at() throws on a missing key.
QRectF rect(const json &value)
{
    return QRectF(value.at("x").get<double>(), value.at("y").get<double>(), value.at("w").get<double>(),
                  value.at("h").get<double>());
}

// Matches the lower-case names exactly. An unknown name gives no value, which leaves the error
// message to the caller.
std::optional<CardLayer::InteractionState> interactionFromName(const QString &name)
{
    if (name == QLatin1String("normal"))
        return CardLayer::InteractionState::Normal;
    if (name == QLatin1String("hover"))
        return CardLayer::InteractionState::Hover;
    if (name == QLatin1String("selected"))
        return CardLayer::InteractionState::Selected;
    if (name == QLatin1String("dragging"))
        return CardLayer::InteractionState::Dragging;
    return std::nullopt;
}

// A missing key gives an empty set and repeated ids collapse into one.
QSet<QString> idSet(const json &render, const char *key)
{
    QSet<QString> ids;
    if (render.contains(key)) {
        // A lone text would otherwise read as a list of one.
        if (!render.at(key).is_array())
            throw JsonDecodingError(QStringLiteral("render.%1: expected a list").arg(QLatin1String(key)));
        for (const json &id : render.at(key))
            ids.insert(text(id));
    }
    return ids;
}

/// The scene's root: carries the canvas transform, draws nothing.
class SnapshotContentRoot final : public QGraphicsItem
{
public:
    // An empty rectangle is enough because the children bring their own bounds and are not clipped
    // to this item.
    QRectF boundingRect() const override { return QRectF(); }
    void paint(QPainter *, const QStyleOptionGraphicsItem *, QWidget *) override {}
};

} // namespace

// Fills the options field by field, so when a later key throws, the earlier ones have already been
// changed; the caller should drop the options after an error.
void CanvasRenderOptions::readDecorations(const json &render)
{
    try {
        if (!render.is_object())
            throw JsonDecodingError(QStringLiteral("render: expected an object"));
        pendingCardIds = idSet(render, "pendingCardIds");
        searchDimmedCardIds = idSet(render, "searchDimmed");
        portCardIds = idSet(render, "ports");
        if (render.contains("cardStates")) {
            for (const auto &[id, state] : render.at("cardStates").items()) {
                const std::optional<CardLayer::InteractionState> interaction = interactionFromName(text(state));
                // A misspelled state is refused here rather than drawn as normal, which would give
                // a plausible but wrong picture.
                if (!interaction)
                    throw JsonDecodingError(QStringLiteral("render.cardStates: unknown state ") + text(state));
                cardStates.insert(QString::fromStdString(id), *interaction);
            }
        }
        if (render.contains("overlapCounts")) {
            for (const auto &[id, count] : render.at("overlapCounts").items())
                overlapCounts.insert(QString::fromStdString(id), count.get<int>());
        }
        if (render.contains("groupStates")) {
            // Group states stay texts, and the code that applies them ignores a name it does not
            // know. This list is therefore the place where a wrong name is noticed, and it must
            // match the branches in buildGroups and decorate.
            static const QStringList known{QStringLiteral("selected"), QStringLiteral("hovered"),
                                           QStringLiteral("highlighted"), QStringLiteral("dragging")};
            for (const auto &[id, state] : render.at("groupStates").items()) {
                if (!known.contains(text(state)))
                    throw JsonDecodingError(QStringLiteral("render.groupStates: unknown state ") + text(state));
                groupStates.insert(QString::fromStdString(id), text(state));
            }
        }
        selectedCardIds = idSet(render, "selection");
        selectedGroupIds = idSet(render, "selectedGroups");
        // The key may be left out, but a null is not a text and throws.
        if (render.contains("hover"))
            hoveredCardId = text(render.at("hover"));
        if (render.contains("selectedAssociation"))
            selectedAssociationId = text(render.at("selectedAssociation"));
        showAllAssociations = render.value("showAllAssociations", false);
        // Both id lists are optional inside the object; a missing one leaves its set empty.
        if (render.contains("relatedFilesPreview")) {
            const json &preview = render.at("relatedFilesPreview");
            if (!preview.is_object())
                throw JsonDecodingError(QStringLiteral("render.relatedFilesPreview: expected an object"));
            previewRefIds = idSet(preview, "refIds");
            previewRelationGroupIds = idSet(preview, "relationGroupIds");
        }
        if (render.contains("today")) {
            // A text that does not parse as a day is an error, so a bad date cannot pass for an
            // absent one.
            today = CalendarDay::fromRawValue(text(render.at("today")));
            if (!today)
                throw JsonDecodingError(QStringLiteral("render.today: not a day"));
        }
    } catch (const json::exception &error) {
        throw JsonDecodingError(QStringLiteral("render: ") + QString::fromUtf8(error.what()));
    }
}

// Appends to the relations already in the snapshot. Input that is not an object is ignored, and
// each record is appended only once it has parsed fully, though records before a failing one
// remain.
void readSnapshotRelations(const json &input, CanvasSnapshot &snapshot)
{
    if (!input.is_object())
        return;
    try {
        if (input.contains("associations")) {
            for (const json &object : input.at("associations")) {
                AssociationRecord association;
                association.id = text(object.at("id"));
                association.fromRefId = text(object.at("fromRefId"));
                association.toRefId = text(object.at("toRefId"));
                // A null label means the same as no label, whereas id and both ends must be
                // present as texts.
                if (object.contains("label") && !object.at("label").is_null())
                    association.label = text(object.at("label"));
                // A missing direction is parsed as "none" through the same check as a given one.
                const QString direction = object.contains("direction") ? text(object.at("direction")) : QStringLiteral("none");
                const std::optional<AssociationRecord::Direction> parsed = associationDirectionFromRawValue(direction);
                if (!parsed)
                    throw JsonDecodingError(QStringLiteral("associations: unknown direction ") + direction);
                association.direction = *parsed;
                association.createdBy = QStringLiteral("user");
                snapshot.associations.append(association);
            }
        }
        if (input.contains("relationGroups")) {
            for (const json &object : input.at("relationGroups")) {
                RelationGroupWithMembers relation;
                relation.group.id = text(object.at("id"));
                const QString kind = text(object.at("kind"));
                const std::optional<RelationGroupRecord::Kind> parsedKind = relationKindFromRawValue(kind);
                if (!parsedKind)
                    throw JsonDecodingError(QStringLiteral("relationGroups: unknown kind ") + kind);
                relation.group.kind = *parsedKind;
                const QString status = object.contains("status") ? text(object.at("status")) : QStringLiteral("asserted");
                const std::optional<RelationGroupRecord::Status> parsedStatus = relationStatusFromRawValue(status);
                if (!parsedStatus)
                    throw JsonDecodingError(QStringLiteral("relationGroups: unknown status ") + status);
                relation.group.status = *parsedStatus;
                // Without a natural key the group's own id stands in for it.
                relation.group.naturalKey =
                    object.contains("naturalKey") ? text(object.at("naturalKey")) : relation.group.id;
                relation.group.createdBy = QStringLiteral("engine");
                // The member list is required, even if empty: at() throws when the key is missing.
                for (const json &memberObject : object.at("members")) {
                    RelationMemberRecord member;
                    member.groupId = relation.group.id;
                    member.refId = text(memberObject.at("refId"));
                    // A member may have no role, which leaves the field unset; a role that is
                    // given must be known.
                    if (memberObject.contains("role")) {
                        const QString role = text(memberObject.at("role"));
                        member.role = relationRoleFromRawValue(role);
                        if (!member.role)
                            throw JsonDecodingError(QStringLiteral("relationGroups: unknown role ") + role);
                    }
                    relation.members.append(member);
                }
                snapshot.relationGroups.append(relation);
            }
        }
    } catch (const json::exception &error) {
        throw JsonDecodingError(QStringLiteral("relations: ") + QString::fromUtf8(error.what()));
    }
}

// Holds the ids, transitions, scale and origin but neither the pixels nor the text rectangles.
// Transitions are filled only by renderCanvasThroughView, so after renderCanvasSnapshot the list
// is empty.
json CanvasRenderResult::log() const
{
    json out = json::object();
    const auto list = [](const QStringList &ids) {
        json array = json::array();
        for (const QString &id : ids)
            array.push_back(id.toStdString());
        return array;
    };
    out["attachedCards"] = list(attachedCardIds);
    out["groups"] = list(groupIds);
    out["thumbnailRequests"] = list(thumbnailRequestRefIds);
    json transitionList = json::array();
    // Each inner pair begins with a text, so the braces build an object with id and kind, not a
    // nested array.
    for (const auto &[id, kind] : transitions)
        transitionList.push_back({{"id", id.toStdString()}, {"kind", kind.toStdString()}});
    out["transitions"] = transitionList;
    out["scale"] = scale;
    out["origin"] = pointToJson(origin);
    return out;
}

namespace {

/// Everything of one render that must outlive the scene's painting.
struct RenderScene
{
    // Declared before the driver, whose initializer takes it. Nothing in this render moves it on
    // from 0.
    std::shared_ptr<ManualMediaClock> clock = std::make_shared<ManualMediaClock>(0);
    AnimationDriver driver{clock};
    std::vector<std::unique_ptr<GroupLayer>> groups;
    std::vector<std::unique_ptr<CardLayer>> cards;
    // Members are destroyed in reverse order, so the scene goes before the layers its items paint
    // through by raw pointer. Moving it above the layer lists would leave those items with
    // dangling pointers during teardown.
    QGraphicsScene scene;
    // Owned by the scene once addItem has taken it; the layer items are its children and are
    // deleted with it.
    SnapshotContentRoot *root = new SnapshotContentRoot;
};

// Frames and counts are parallel lists: entry i of both describes lane i.
FlowBlockLayout::Result blockResult(const json &block)
{
    FlowBlockLayout::Result result;
    result.frame = rect(block.at("frame"));
    for (const json &lane : block.at("lanes")) {
        result.laneFrames.append(rect(lane.at("frame")));
        result.laneCounts.append(lane.at("count").get<int>());
    }
    return result;
}

// Creates a painted layer for each visible group and widens the content bounds by its frame. A
// group that the layout leaves out or marks hidden adds neither a layer, an id nor any extent.
void buildGroups(RenderScene &render, const CanvasSnapshot &snapshot, const json &layout,
                 const CanvasRenderOptions &options, CanvasRenderResult &result, QRectF &content)
{
    const json &groups = layout.at("groups");
    // A copy rather than a reference, since the fallback for a layout without blocks is a
    // temporary object.
    const json blocks = layout.contains("blocks") ? layout.at("blocks") : json::object();
    // Gathered over all blocks before any layer is made, because a row group can come before or
    // after its calendar in the snapshot.
    QSet<QString> calendarRows;
    for (const auto &[id, block] : blocks.items()) {
        if (block.contains("calendarRows")) {
            for (const json &row : block.at("calendarRows"))
                calendarRows.insert(text(row));
        }
    }
    // Taken by value: the collapsed and calendar row flags are changed below for drawing, and the
    // snapshot must stay as it was.
    for (GroupRecord group : snapshot.groups) {
        const std::string key = group.id.toStdString();
        if (!groups.contains(key))
            continue;
        const json &placed = groups.at(key);
        if (placed.value("hidden", false))
            continue;
        const QRectF frame = rect(placed.at("frame"));
        auto layer = std::make_unique<GroupLayer>(group.id, &render.driver);
        layer->fixedToday = options.today;
        layer->setGroupFrame(frame);
        layer->setZPosition(placed.value("z", 0.0));
        GroupLayer::ThumbnailRole role = GroupLayer::ThumbnailRole::None;
        if (placed.value("thumbnailHost", false))
            role = GroupLayer::ThumbnailRole::ThumbnailGrid;
        // Stacked wins over thumbnail host when both are set. It also marks the group collapsed,
        // so the steps below withhold the lane layout and prepare collapsed thumbnails if the kind
        // is not a block.
        if (placed.value("stacked", false)) {
            role = GroupLayer::ThumbnailRole::ThumbnailStack;
            group.collapsed = true;
        }
        group.isCalendarRow = group.isCalendarRow || calendarRows.contains(group.id);
        int cardCount = 0;
        int pending = 0;
        QList<FileRefRecord> memberRefs;
        // The count includes cards whose file reference is missing, while memberRefs does not:
        // five cards with one unknown reference give a count of 5 and four references.
        for (const CardRecord &card : snapshot.cards) {
            if (card.groupId != group.id)
                continue;
            ++cardCount;
            pending += options.pendingCardIds.contains(card.id) ? 1 : 0;
            const auto ref = snapshot.refsById.constFind(card.fileRefId);
            if (ref != snapshot.refsById.constEnd())
                memberRefs.append(*ref);
        }
        std::optional<FlowBlockLayout::Result> flowLayout;
        std::optional<QList<int>> laneCounts;
        if (blocks.contains(key)) {
            flowLayout = blockResult(blocks.at(key));
            laneCounts = flowLayout->laneCounts;
            // A calendar's counts skip the first two lanes and keep at most seven: 3, 1, 0, 2, 0,
            // 4, 0, 1, 5 becomes 0, 2, 0, 4, 0, 1, 5. The lane frames in flowLayout are not
            // shortened.
            if (group.kind == GroupRecord::Kind::Calendar && laneCounts->size() > 2)
                laneCounts = laneCounts->mid(2, 7);
        }
        // A collapsed group gets no lane layout but still receives the lane counts.
        layer->apply(group, cardCount, pending, group.collapsed ? std::nullopt : flowLayout, laneCounts, role);
        if (group.collapsed && !isBlock(group.kind)) {
            // The requests are only reported in the result, in the order the layer gives them; no
            // thumbnail is generated. The generation number has no use here because no answer will
            // arrive.
            const auto [generation, requests] = layer->prepareCollapsedThumbnails(memberRefs, {});
            for (const auto &request : requests)
                result.thumbnailRequestRefIds.append(request.ref.id);
            (void)generation;
        }
        // One state per group, so a group cannot be both selected and hovered on this path.
        const QString state = options.groupStates.value(group.id);
        if (state == QLatin1String("selected"))
            layer->setSelected(true);
        else if (state == QLatin1String("hovered"))
            layer->setHovered(true);
        else if (state == QLatin1String("highlighted"))
            layer->setHighlighted(true, true);
        else if (state == QLatin1String("dragging"))
            layer->setDragging(true, true);
        // The paint callback keeps a raw pointer, which stays valid when the unique_ptr is moved
        // into render.groups below: the move transfers ownership and leaves the layer at its
        // address.
        GroupLayer *raw = layer.get();
        auto *item = new LayerItem(raw, [raw](QPainter &painter) { raw->paint(painter); }, 40, false, render.root);
        (void)item;
        content = content.isNull() ? frame : content.united(frame);
        result.groupIds.append(group.id);
        render.groups.push_back(std::move(layer));
    }
}

// Creates a painted layer for each visible card whose file reference is known, and widens the same
// content bounds that buildGroups started.
void buildCards(RenderScene &render, const CanvasSnapshot &snapshot, const json &layout,
                const CanvasRenderOptions &options, CanvasRenderResult &result, QRectF &content)
{
    const json &cards = layout.at("cards");
    const json &groups = layout.at("groups");
    // Points into the snapshot's own list, which stays unchanged for the whole call.
    QHash<QString, const GroupRecord *> groupsById;
    for (const GroupRecord &group : snapshot.groups)
        groupsById.insert(group.id, &group);
    // Counted over all cards of the snapshot, hidden ones too: a file on two cards shows 2 on the
    // visible one even if the other is inside a closed group.
    QHash<QString, int> cardsPerRef;
    for (const CardRecord &card : snapshot.cards)
        ++cardsPerRef[card.fileRefId];
    // An association counts at both ends, so one that joins a file to itself adds 2 to that file.
    QHash<QString, int> associationsPerRef;
    for (const AssociationRecord &association : snapshot.associations) {
        ++associationsPerRef[association.fromRefId];
        ++associationsPerRef[association.toRefId];
    }
    for (const CardRecord &card : snapshot.cards) {
        const std::string key = card.id.toStdString();
        // The order of the test matters: at() would throw for a card the layout does not contain.
        if (!cards.contains(key) || cards.at(key).value("hidden", false))
            continue;
        const auto ref = snapshot.refsById.constFind(card.fileRefId);
        if (ref == snapshot.refsById.constEnd())
            continue;
        const json &placed = cards.at(key);
        const QRectF frame = rect(placed.at("frame"));
        const GroupRecord *group = card.groupId ? groupsById.value(*card.groupId) : nullptr;
        // Here this means a card sitting directly in a calendar group, not the groups flagged as
        // calendar rows in buildGroups.
        const bool calendarRow = group && group->kind == GroupRecord::Kind::Calendar;
        const bool tile = group && groups.contains(group->id.toStdString())
            && groups.at(group->id.toStdString()).value("thumbnailHost", false);
        auto layer = std::make_unique<CardLayer>(card.id, QFileInfo(ref->currentPath).fileName(), &render.driver);
        // Only a card in a calendar takes its size from the layout frame; for the others the frame
        // supplies just the position and the content bounds.
        layer->apply(*ref, card.displayMode, options.pendingCardIds.contains(card.id), calendarRow,
                     calendarRow ? std::optional<QSizeF>(frame.size()) : std::nullopt, tile, std::nullopt);
        layer->setPosition(frame.topLeft());
        layer->setZPosition(placed.value("z", 0.0));
        // A file without an entry counts as being in one space.
        layer->applySpaceCount(snapshot.spaceCountByRefId.value(ref->id, 1));
        layer->applyReferenceCount(cardsPerRef.value(ref->id));
        layer->applyAssociationCount(associationsPerRef.value(ref->id));
        layer->setOverlapCount(options.overlapCounts.value(card.id));
        layer->setSearchDimmed(options.searchDimmedCardIds.contains(card.id));
        if (options.portCardIds.contains(card.id))
            layer->setPortVisible(true);
        // The second argument asks for reduced motion, which suits a still picture drawn on a
        // clock that does not move.
        layer->setInteraction(options.cardStates.value(card.id, CardLayer::InteractionState::Normal), true);
        // Added once per attached card without removing repeats, so two visible cards of one file
        // list its reference twice.
        result.thumbnailRequestRefIds.append(ref->id);
        result.attachedCardIds.append(card.id);
        CardLayer *raw = layer.get();
        // The parent root takes ownership of the item, which is why the pointer is not kept.
        new LayerItem(raw, [raw](QPainter &painter) { raw->paint(painter); }, 40, false, render.root);
        content = content.isNull() ? frame : content.united(frame);
        render.cards.push_back(std::move(layer));
    }
}

/// The day drawer of each calendar block with a focused slot, beside the block, as the view shows it.
void paintDayDrawers(QPainter &painter, const CanvasSnapshot &snapshot, const json &layout, const QTransform &transform)
{
    const json blocks = layout.contains("blocks") ? layout.at("blocks") : json::object();
    for (const GroupRecord &group : snapshot.groups) {
        // The tests run left to right, so each optional is checked before it is read. A collapsed
        // calendar or one without a placed block shows no drawer.
        if (group.kind != GroupRecord::Kind::Calendar || group.collapsed || !group.blockConfig
            || !group.blockConfig->calendar || !group.blockConfig->calendar->focusedSlot
            || !blocks.contains(group.id.toStdString()))
            continue;
        const CalendarBlockConfiguration &config = *group.blockConfig->calendar;
        const QString slot = *config.focusedSlot;
        // The slot holds either a day or a named range. When it does not parse as a day, "earlier"
        // gets the earlier title and anything else the later one.
        const std::optional<CalendarDay> day = CalendarDay::fromRawValue(slot);
        QList<CalendarDayDrawer::Item> items;
        // Cards are taken from the snapshot in its order whether or not they have a layer of their
        // own, so the drawer can list cards that the calendar itself does not show.
        for (const CardRecord &card : snapshot.cards) {
            if (card.groupId != group.id || card.slot != slot)
                continue;
            const auto ref = snapshot.refsById.constFind(card.fileRefId);
            if (ref == snapshot.refsById.constEnd())
                continue;
            items.append({card.id, QFileInfo(ref->currentPath).fileName(), false,
                          QFileInfo(ref->currentPath).path(), false, ref->fileType});
        }
        const QString title = day ? CalendarTitles::dateTitle(*day)
                                  : (slot == QLatin1String("earlier") ? CalendarTitles::earlierTitle(config)
                                                                      : CalendarTitles::laterTitle(config));
        // A real widget, so a QApplication must exist before either render function is called on a
        // snapshot with a focused slot.
        CalendarDayDrawer drawer;
        drawer.resize(300, 420);
        drawer.apply(title, items, {}, day.has_value());
        const QRectF frame = rect(blocks.at(group.id.toStdString()).at("frame"));
        // The gap of 16 is in canvas units and shrinks with the zoom. At scale 0.5 and origin (0,
        // 0), a block with right edge 400 and top 100 puts the drawer at image point (208, 50).
        const QPointF at = transform.map(QPointF(frame.right() + 16, frame.top()));
        painter.save();
        painter.translate(at);
        // Scales the widget's fixed size as well: at 0.5 the 300 by 420 drawer covers 150 by 210
        // pixels.
        painter.scale(transform.m11(), transform.m22());
        // Passing DrawChildren alone leaves out DrawWindowBackground, which is on by default and
        // would force the widget's background into the picture.
        drawer.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        painter.restore();
    }
}

} // namespace

// Renders without a view: layers are built straight from the layout, the scene is painted once and
// everything is released on return. The options' selection, hover, association and preview fields
// have no effect on this path; card and group states do.
CanvasRenderResult renderCanvasSnapshot(const CanvasSnapshot &snapshot, const CanvasRenderOptions &options)
{
    // The size must be positive in both directions. The assertion is compiled out of release
    // builds, so callers have to keep to this themselves.
    Q_ASSERT(options.size.width() > 0 && options.size.height() > 0);
    // Held until the function returns, so layers are both built and painted under the requested
    // appearance.
    const AppearanceScope appearance(options.appearance);
    CanvasRenderResult result;
    const json layout = layoutSnapshotJson(snapshot);

    RenderScene render;
    // The scene is painted a single time, so maintaining a search index over its items would be
    // wasted work.
    render.scene.setItemIndexMethod(QGraphicsScene::NoIndex);
    render.root->setFlag(QGraphicsItem::ItemHasNoContents);
    render.scene.addItem(render.root);
    QRectF content;
    // Groups go first, which puts the references of collapsed groups ahead of the cards' in the
    // thumbnail request list.
    buildGroups(render, snapshot, layout, options, result, content);
    buildCards(render, snapshot, layout, options, result, content);

    // The canvas transform: the given zoom, or the content fitted into the image.
    constexpr double margin = 24;
    const QSizeF size = options.size;
    double scale = 1;
    if (options.scale) {
        scale = *options.scale;
    } else if (!content.isEmpty()) {
        // Fits the tighter direction and never enlarges: content of 1600 by 800 in an image of 848
        // by 648 gives the smaller of 800/1600 and 600/800, so 0.5.
        scale = qMin(1.0, qMin((size.width() - 2 * margin) / content.width(),
                               (size.height() - 2 * margin) / content.height()));
    }
    // Written as a negated comparison so that NaN is caught along with zero and negative values.
    // An image narrower than the two margins gets here: 40 minus 48 gives a negative scale.
    if (!(scale > 0) || !std::isfinite(scale))
        scale = 1;
    // The margin is divided by the scale because the origin is in canvas units. At 0.5, content
    // starting at (100, 100) gives origin (52, 52), and (100 - 52) * 0.5 is the wanted 24 pixels.
    const QPointF origin = options.origin.value_or(content.isNull() ? QPointF()
                                                                    : content.topLeft() - QPointF(margin, margin) / scale);
    QTransform transform;
    // Qt applies the later call to a point first, so the origin is subtracted in canvas units
    // before scaling. Swapping the two calls would shift the picture by an unscaled origin.
    transform.scale(scale, scale);
    transform.translate(-origin.x(), -origin.y());
    render.root->setTransform(transform);
    render.scene.setSceneRect(QRectF(QPointF(), size));
    result.scale = scale;
    result.origin = origin;

    result.image = QImage(options.size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so the fill is needed for every area that no layer
    // covers.
    result.image.fill(DesignTokens::Colors::canvasBackground().resolve(options.appearance));
    {
        // Lives in its own block so that painting has ended before the image is returned.
        QPainter painter(&result.image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The recorder is shared by all layer parts and captures the local result by reference, so
        // it must be removed before this function returns.
        LayerPart::setTextRecorder([&result](const QRectF &rect) { result.textRects.append(rect); });
        // Source and target are the same rectangle, which leaves the root's transform as the only
        // zoom.
        render.scene.render(&painter, QRectF(QPointF(), size), QRectF(QPointF(), size));
        LayerPart::setTextRecorder(nullptr);
        // Painted after the scene, so drawers lie above all layers, and after the recorder is
        // removed, so their text is not in textRects.
        paintDayDrawers(painter, snapshot, layout, transform);
    }
    return result;
}

namespace {

/// Takes requests and never answers them: an offscreen render decodes no file.
class UnansweredThumbnails final : public ThumbnailGenerator
{
public:
    // The completion is dropped without being called, so cards keep the look they have while
    // waiting for a thumbnail.
    void generate(const ThumbnailRequest &, Completion) override {}
};

const char *transitionName(CanvasView::TransitionKind kind)
{
    switch (kind) {
    case CanvasView::TransitionKind::Enter:
        return "enter";
    case CanvasView::TransitionKind::Move:
        return "move";
    case CanvasView::TransitionKind::Exit:
        return "exit";
    case CanvasView::TransitionKind::Instant:
        // Leaves the switch for the shared return below, which also gives a value outside the
        // enumeration a name.
        break;
    }
    return "instant";
}

// Applies the options' states straight to the view's layers; ids without a layer are skipped.
// CanvasSelection keeps no record of these states, so a later selection change resets only the
// cards it recorded or selects itself.
void decorate(CanvasView &view, const CanvasRenderOptions &options)
{
    for (auto it = options.cardStates.cbegin(); it != options.cardStates.cend(); ++it) {
        if (CardLayer *layer = view.cardLayer(it.key()))
            layer->setInteraction(*it, true);
    }
    for (auto it = options.overlapCounts.cbegin(); it != options.overlapCounts.cend(); ++it) {
        if (CardLayer *layer = view.cardLayer(it.key()))
            layer->setOverlapCount(*it);
    }
    for (const QString &id : options.searchDimmedCardIds) {
        if (CardLayer *layer = view.cardLayer(id))
            layer->setSearchDimmed(true);
    }
    for (const QString &id : options.portCardIds) {
        if (CardLayer *layer = view.cardLayer(id))
            layer->setPortVisible(true);
    }
    for (auto it = options.groupStates.cbegin(); it != options.groupStates.cend(); ++it) {
        GroupLayer *layer = view.groupLayer(it.key());
        if (!layer)
            continue;
        if (*it == QLatin1String("selected"))
            layer->setSelected(true);
        else if (*it == QLatin1String("hovered"))
            layer->setHovered(true);
        else if (*it == QLatin1String("highlighted"))
            layer->setHighlighted(true, true);
        else if (*it == QLatin1String("dragging"))
            layer->setDragging(true, true);
    }
}

// Replays selection and hover through the controller in the order a live canvas relies on: the
// view's state is synced, the edge options are set, then cards, groups and hover follow, and the
// edges are refreshed at the end.
void playPointerState(CanvasView &view, CanvasController &controller, const CanvasRenderOptions &options)
{
    view.setSelectedAssociationId(options.selectedAssociationId);
    controller.syncWithView();
    AssociationEdgeBoard &edges = controller.edges();
    edges.setShowAllAssociations(options.showAllAssociations);
    edges.setRelatedFilesPreview(options.previewRefIds, options.previewRelationGroupIds);
    CanvasSelection &selection = controller.selection();
    // Cards first: setting cards clears the group selection.
    selection.setSelection(options.selectedCardIds, false);
    if (!options.selectedGroupIds.isEmpty()) {
        // Stores the ids without touching any layer, so the refresh on the next line is what makes
        // them visible.
        selection.setSelectedGroupIds(options.selectedGroupIds);
        selection.refreshGroupSelectionVisual();
    }
    if (options.hoveredCardId) {
        selection.hoveredCardId = options.hoveredCardId;
        CardLayer *layer = view.cardLayer(*options.hoveredCardId);
        // A selected card keeps its selected look while hovered and does not get its port from the
        // hover. The hovered id itself is stored either way.
        if (layer && !options.selectedCardIds.contains(*options.hoveredCardId)) {
            selection.setCardInteraction(*layer, CardLayer::InteractionState::Hover);
            layer->setPortVisible(true);
        }
    }
    // Needed even after setSelection, which skips its edge hook when the card set is unchanged,
    // for example when no card is selected, and which runs before the hover is set.
    edges.refreshAssociationEdges();
}

} // namespace

// Renders through a real view and its controller, so the picture includes pointer states and
// association edges, and the result also carries transitions. The view must be sized, filled and
// given its viewport before decorations and selection are applied, because those look up layers by
// id.
CanvasRenderResult renderCanvasThroughView(const CanvasSnapshot &snapshot, const CanvasRenderOptions &options)
{
    Q_ASSERT(options.size.width() > 0 && options.size.height() > 0);
    const AppearanceScope appearance(options.appearance);
    // Declared before the view, which keeps using the pointer, so the driver is destroyed after
    // it.
    AnimationDriver driver(std::make_shared<ManualMediaClock>(0));
    const auto cache =
        std::make_shared<ThumbnailCache>(ThumbnailCache::defaultBudgetBytes, std::make_shared<UnansweredThumbnails>());
    CanvasView view(cache, &driver);
    // The render reports every thumbnail it asked for, however many.
    view.keepWholeThumbnailRequestLog();
    // The override has to be in place before refreshAppearance, and both come before the snapshot
    // creates layers.
    view.appearanceOverride = options.appearance;
    view.refreshAppearance();
    view.resize(options.size);
    view.apply(snapshot, options.pendingCardIds, {}, false);
    // A picture is drawn once: every card's layer is built now, as the logs and decorations expect.
    view.buildPendingCardLayers();

    // The given zoom, or the whole content fitted into the image.
    QRectF content;
    // Cards count through the view's spatial index, and groups are added below only when visible,
    // so a hidden group does not shrink the zoom.
    for (const QRectF &frame : view.spatialIndex().frames)
        content |= frame;
    for (const QString &id : view.groupLayerIds()) {
        const GroupLayer *layer = view.groupLayer(id);
        if (!layer->isHidden())
            content |= layer->modelFrame();
    }
    constexpr double margin = 24;
    const QSizeF size = options.size;
    double scale = options.scale.value_or(1);
    if (!options.scale && !content.isEmpty()) {
        // The same fit as in renderCanvasSnapshot: limited to 1, with the margin kept on both
        // sides.
        scale = qMin(1.0, qMin((size.width() - 2 * margin) / content.width(),
                               (size.height() - 2 * margin) / content.height()));
    }
    if (!(scale > 0) || !std::isfinite(scale))
        scale = 1;
    const QPointF origin =
        options.origin.value_or(content.isNull() ? QPointF() : content.topLeft() - QPointF(margin, margin) / scale);
    // The viewport takes its offset in pixels, hence the product. Origin (52, 52) at 0.5 becomes
    // (-26, -26), and canvas point (100, 100) lands at 50 - 26 = 24.
    view.setViewport(scale, -origin * scale);
    decorate(view, options);

    // Selection, hover and the edges as the view's own controller shows them. Cluster images render here and
    // arrive as queued calls, delivered before the picture is taken.
    CanvasController controller(view);
    // Replaced before playPointerState starts any edge work. Running the work on the spot leaves
    // only its queued delivery to wait for.
    controller.edges().clusterScheduler = [](std::function<void()> work) { work(); };
    playPointerState(view, controller, options);
    // Delivers queued calls without entering an event loop, so no window-system input can slip
    // into the picture. The number of rounds is fixed; nothing checks whether the queue has become
    // empty.
    for (int round = 0; round < 4; ++round)
        QCoreApplication::sendPostedEvents();

    CanvasRenderResult result;
    result.scale = view.viewportScale();
    // Both values are read back from the view, so the result reports the viewport actually in
    // force.
    result.origin = view.canvasPoint(QPointF());
    result.attachedCardIds = QStringList(view.attachedCardIds().cbegin(), view.attachedCardIds().cend());
    // Sorted so that the log does not depend on the order of the view's container.
    // renderCanvasSnapshot lists its ids in snapshot order instead, so the two results can differ
    // in order.
    result.attachedCardIds.sort();
    for (const QString &id : view.groupLayerIds()) {
        if (!view.groupLayer(id)->isHidden())
            result.groupIds.append(id);
    }
    result.groupIds.sort();
    result.thumbnailRequestRefIds = view.thumbnailRequestLog();
    for (const CanvasView::Transition &transition : view.transitionLog())
        result.transitions.append({transition.id, QString::fromLatin1(transitionName(transition.kind))});

    result.image = QImage(options.size, QImage::Format_ARGB32_Premultiplied);
    result.image.fill(DesignTokens::Colors::canvasBackground().resolve(options.appearance));
    {
        QPainter painter(&result.image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        LayerPart::setTextRecorder([&result](const QRectF &rect) { result.textRects.append(rect); });
        // The rectangles have equal size, so view pixels map one to one onto the image.
        view.render(&painter, QRectF(QPointF(), size), QRect(QPoint(), options.size));
        LayerPart::setTextRecorder(nullptr);
        // Repeats the viewport as a transform, because the drawers are painted onto the image and
        // not by the view. It must stay in step with the setViewport call above, or drawers would
        // sit away from their blocks.
        QTransform transform;
        transform.scale(scale, scale);
        transform.translate(-origin.x(), -origin.y());
        // The JSON layout is computed here just for the block frames; the view was filled from the
        // snapshot itself.
        paintDayDrawers(painter, snapshot, layoutSnapshotJson(snapshot), transform);
    }
    return result;
}

} // namespace zelvo
