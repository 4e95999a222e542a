// `kitctl interaction align|shortcut|snap|gravity|dock|transfer-mode|stack-layout|stack-drop < args.json`: the canvas's alignment geometry,
// the keys its actions show and the rules of dragging (snapping, group gravity, docking, transfer modes), computed
// without a window. Rectangles are {"x", "y", "w", "h"}.
//   align     {"action": "alignLeft", "cards": [{"id", "x", "y", "w", "h"}, ...]}
//             -> {"action", "moves": [{"id", "x", "y"}, ...]}, only the cards that move
//   shortcut  {"actions": ["open", ...]} (every action when absent)
//             -> {"shortcuts": [{"action", "keys", "command", "option", "shift", "key"} or {"action", "keys": null}]}
//   snap      {"moving": rect, "visible": rect, "zoom", "devicePixelRatio"? (absent: no window), "modifiers"? ["shift"],
//              "dragged"? [card ids], "cards": [{"id", rect..., "hidden"?, "animating"?, "liftedOrPulled"?,
//              "shown"? rect}], "groups": [{"id", rect... (stored), "layer"? rect, "hit"? rect, "thumbnails"?,
//              "hidden"?, "inSnapshot"?}]}
//             -> {"threshold", "suspended", "candidates": [{"id", "kind", "frame"}], "offset": {"dx", "dy"},
//                 "guides": [{"axis", "coordinate", "start", "end"}]}
//   gravity   {"zoom", "groups": [{"id", rect..., "parentId"?, "kind"?, "sessionId"?, "hidden"?}] back to front,
//              "element": {"id", rect...}, "home"?, "draggedCards"?, "draggedGroups"?, "sourceGroup"?,
//              "centers"? [[x, y], ...] (the element moved to each in turn; default its own centre)}
//             -> {"steps": [{"center", "target", "engaged", "escaped", "candidates": [{"id", "reach"}],
//                 "pull": {"dx", "dy"}, "bump": {"group", "side", "position", "span", "amplitude"} or null,
//                 "highlight"}]}
//   dock      {"element": rect, "target": rect, "home"?: false, "thumbnails"?, "collapsed"?, "plain"?: true,
//              "obstacles"?: [rect]}
//             -> {"dx", "dy", "frame": rect}
//   transfer-mode {"actions": ["copy", "move", "link"], "modifiers"?: ["ctrl", "shift", "alt"]}
//             -> {"mode": "move" | "copy" | null, "operation": "move" | "copy" | "none"}
//   stack-layout {"count", "width", "visible"? rect (grid coordinates), "point"? {"x", "y"} (grid coordinates),
//              "anchor"? rect, "bounds"? rect, "topInset"? 14, "leftInset"? 14, "obstacles"? [rect]}
//             -> {"columns", "gridHeight", "preferredHeight", "visibleRange"? {"start", "end"}, "index"? (null in a
//                 gap), "frame"? rect (with "anchor" and "bounds": where the panel goes)}
//   stack-drop {"source", "hit"? group id, "copy"?, "groups": [{"id", "parentId"?, "kind"?}]}
//             -> {"kind": "move" | "copy" | "rejected" | "sameGroup", "target": group id or null}

#include "tools/kitctl/kitctl.h"

#include "kit/canvas_interaction/app_command_shortcut.h"
#include "kit/canvas_interaction/canvas_alignment.h"
#include "kit/canvas_interaction/canvas_drag_mime.h"
#include "kit/canvas_interaction/canvas_menu_vocabulary.h"
#include "kit/canvas_interaction/canvas_snapping.h"
#include "kit/canvas_interaction/group_gravity.h"
#include "kit/canvas_interaction/stack_browse_layout.h"
#include "kit/base/json_nesting.h"

#include <QKeySequence>

#include <nlohmann/json.hpp>

#include <cmath>
#include <iostream>
#include <iterator>
#include <string>

namespace zelvo::kitctl {

namespace {

using nlohmann::json;

// Names the same eight actions as the table in dispatchInteraction. The two are separate texts, so
// an action added to one must be added to the other by hand.
constexpr const char *kInteractionUsage =
    "usage: kitctl interaction align|shortcut|snap|gravity|dock|transfer-mode|stack-layout|stack-drop < args.json\n";

// Reads stdin to its end, so a caller must close the pipe before the command goes on. Text that
// doesn't parse is reported as invalidJson, while JSON of the wrong shape is reported as
// invalidArguments, which lets a script tell the two apart.
json readInteractionArguments()
{
    const std::string text{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    // The nesting is checked on the raw text, before parse builds a tree of values from it.
    if (!jsonNestingWithin(text))
        throw CommandError(QStringLiteral("invalidArguments"), jsonNestingRefusal());
    try {
        json input = json::parse(text);
        // The readers below look up keys in the returned value, so a list or a bare number at the
        // top level is refused here once instead of in each action.
        if (!input.is_object())
            throw CommandError(QStringLiteral("invalidArguments"), QStringLiteral("the arguments are not an object"));
        return input;
    } catch (const json::exception &error) {
        throw CommandError(QStringLiteral("invalidJson"), QString::fromUtf8(error.what()));
    }
}

// Takes integers as well as fractions, since is_number covers both, and returns them as double. On
// a value that isn't an object, find gives end(), so a list or null passed as the holder is
// refused in the same way as a missing key. Ranges are left to the callers: signs, zero and whole
// numbers are checked there.
double interactionNumber(const json &card, const char *key)
{
    const auto it = card.find(key);
    if (it == card.end() || !it->is_number() || !std::isfinite(it->get<double>()))
        throw CommandError(QStringLiteral("invalidArguments"),
                           QStringLiteral("every card needs a finite number \"%1\"").arg(QLatin1String(key)));
    return it->get<double>();
}

// Turns the cards into frames in the order given, asks CanvasAlignment::targets where they go and
// prints the targets it returns. The whole input is validated before anything is printed, so one
// bad card fails the call without a partial answer on stdout.
int align(const QStringList &args)
{
    // The command line goes through parseArguments before stdin is read, so a refusal there
    // doesn't wait for input. DatabaseUse::None fits because the geometry comes entirely from the
    // JSON.
    parseArguments(args, {QStringLiteral("usage: kitctl interaction align < args.json"), {}, {}, 0, 0,
                          DatabaseUse::None});
    const json input = readInteractionArguments();
    const std::string name = input.value("action", std::string());
    // The name is looked up before the cards are read, so with both an unknown action and bad
    // cards the error is about the action.
    const std::optional<AlignmentAction> action = alignmentActionFromName(QString::fromStdString(name));
    if (!action)
        throw CommandError(QStringLiteral("invalidArguments"),
                           QStringLiteral("unknown alignment: %1").arg(QString::fromStdString(name)));
    const auto cards = input.find("cards");
    if (cards == input.end() || !cards->is_array())
        throw CommandError(QStringLiteral("invalidArguments"), QStringLiteral("\"cards\" must be a list"));
    QList<CanvasAlignment::Frame> frames;
    for (const json &card : *cards) {
        // The order of the tests matters: operator[] on a const json requires the key to exist, so
        // contains must come before card["id"].
        if (!card.is_object() || !card.contains("id") || !card["id"].is_string())
            throw CommandError(QStringLiteral("invalidArguments"), QStringLiteral("every card needs a text \"id\""));
        const double w = interactionNumber(card, "w");
        const double h = interactionNumber(card, "h");
        // A width or height of exactly 0 passes; only negative sizes are refused. The position has
        // no such limit, since x and y may lie on either side of the origin.
        if (w < 0 || h < 0)
            throw CommandError(QStringLiteral("invalidArguments"), QStringLiteral("sizes cannot be negative"));
        frames.append({QString::fromStdString(card["id"].get<std::string>()),
                       QRectF(interactionNumber(card, "x"), interactionNumber(card, "y"), w, h)});
    }
    // Starting from json::array() makes an answer without moves print as [] and not as null, so a
    // reader can loop over it without a special case.
    json moves = json::array();
    // Fewer cards than the action needs move nothing, as the menu offers it only from that count.
    if (frames.size() >= alignmentMinimumCount(*action)) {
        for (const CanvasAlignment::Target &target : CanvasAlignment::targets(*action, frames))
            moves.push_back({{"id", target.id.toStdString()}, {"x", target.x}, {"y", target.y}});
    }
    printLine(json{{"action", name}, {"moves", moves}}.dump(2));
    return kExitSuccess;
}

// Builds one row for an action. An action without a shortcut gets only "action" and a null "keys",
// so a reader must test "keys" before it looks for "command", "option", "shift" or "key", which
// are absent in that row.
json shortcutJson(CanvasActionKind kind)
{
    json row{{"action", canvasActionKindName(kind).toStdString()}};
    const std::optional<AppCommandShortcut> shortcut = AppCommandShortcut::canvasAction(kind);
    if (!shortcut) {
        row["keys"] = nullptr;
        return row;
    }
    // PortableText gives the same spelling on each platform, where NativeText would follow the
    // system's own symbols and language. That keeps the output comparable between machines.
    row["keys"] = shortcut->keySequence().toString(QKeySequence::PortableText).toStdString();
    // The mask test is turned into a bool so that the JSON holds true or false and not the bit's
    // number.
    row["command"] = bool(shortcut->modifiers & AppCommandShortcut::Command);
    row["option"] = bool(shortcut->modifiers & AppCommandShortcut::Option);
    row["shift"] = bool(shortcut->modifiers & AppCommandShortcut::Shift);
    // Delete is written as the word "delete" and its character is left out of the answer. Both
    // branches are std::string because the conditional needs one common type.
    row["key"] = shortcut->isDelete() ? std::string("delete") : QString(shortcut->character).toStdString();
    return row;
}

// Lists the requested actions in the order asked, repeats included, or the whole set in the order
// of allCanvasActionKinds when "actions" is absent. Stdin is still read in that case, so the
// smallest input is {} and not an empty stream. An empty list is different from an absent one and
// gives no rows.
int shortcut(const QStringList &args)
{
    parseArguments(args, {QStringLiteral("usage: kitctl interaction shortcut < args.json"), {}, {}, 0, 0,
                          DatabaseUse::None});
    const json input = readInteractionArguments();
    json rows = json::array();
    const auto actions = input.find("actions");
    if (actions == input.end()) {
        for (CanvasActionKind kind : allCanvasActionKinds())
            rows.push_back(shortcutJson(kind));
    } else {
        if (!actions->is_array())
            throw CommandError(QStringLiteral("invalidArguments"), QStringLiteral("\"actions\" must be a list"));
        for (const json &name : *actions) {
            // An entry that isn't a text is looked up as an empty name, so it goes through the
            // same search and the same refusal as an unknown name.
            const QString wanted = name.is_string() ? QString::fromStdString(name.get<std::string>()) : QString();
            std::optional<CanvasActionKind> found;
            // The name is matched by walking the kinds and comparing canvasActionKindName, the
            // function shortcutJson prints with, so a name taken from the output can be used as
            // input again.
            for (CanvasActionKind kind : allCanvasActionKinds()) {
                if (canvasActionKindName(kind) == wanted)
                    found = kind;
            }
            // One unknown name fails the whole call, because the rows gathered so far are printed
            // only after the loop.
            if (!found)
                throw CommandError(QStringLiteral("invalidArguments"),
                                   QStringLiteral("unknown canvas action: %1").arg(wanted));
            rows.push_back(shortcutJson(*found));
        }
    }
    printLine(json{{"shortcuts", rows}}.dump(2));
    return kExitSuccess;
}

// ---- The rules of dragging.

QRectF interactionRect(const json &object, const char *what)
{
    if (!object.is_object())
        throw CommandError(QStringLiteral("invalidArguments"),
                           QStringLiteral("\"%1\" must be a rectangle").arg(QLatin1String(what)));
    const double w = interactionNumber(object, "w");
    const double h = interactionNumber(object, "h");
    // Refusing negative sizes keeps left <= right and top <= bottom in the QRectF, which the code
    // using its edges can then rely on. Zero sizes pass.
    if (w < 0 || h < 0)
        throw CommandError(QStringLiteral("invalidArguments"), QStringLiteral("sizes cannot be negative"));
    return {interactionNumber(object, "x"), interactionNumber(object, "y"), w, h};
}

// For rectangles an action can't do without. A null counts as present here and is refused by
// interactionRect as not being a rectangle, whereas interactionOptionalRect takes null as absent.
QRectF interactionRectAt(const json &input, const char *key)
{
    const auto it = input.find(key);
    if (it == input.end())
        throw CommandError(QStringLiteral("invalidArguments"),
                           QStringLiteral("\"%1\" is missing").arg(QLatin1String(key)));
    return interactionRect(*it, key);
}

// Only a missing key or null gives an empty result. A rectangle that is present but malformed
// still throws, so a typing error in an optional field isn't silently dropped.
std::optional<QRectF> interactionOptionalRect(const json &input, const char *key)
{
    const auto it = input.find(key);
    if (it == input.end() || it->is_null())
        return std::nullopt;
    return interactionRect(*it, key);
}

// Writes the shape interactionRect reads, so a frame from one answer can be pasted into the next
// input.
json interactionRectJson(const QRectF &r)
{
    return {{"x", r.x()}, {"y", r.y()}, {"w", r.width()}, {"h", r.height()}};
}

// Null is not taken as absent here, unlike in the optional rectangle and text readers: it is
// refused together with numbers such as 0 and 1. The fallback applies only when the key is
// missing.
bool interactionFlag(const json &input, const char *key, bool fallback = false)
{
    const auto it = input.find(key);
    if (it == input.end())
        return fallback;
    if (!it->is_boolean())
        throw CommandError(QStringLiteral("invalidArguments"),
                           QStringLiteral("\"%1\" must be true or false").arg(QLatin1String(key)));
    return it->get<bool>();
}

// Accepts an empty text and doesn't look for duplicates, so unique ids are up to the caller's
// input.
QString interactionId(const json &object)
{
    if (!object.is_object() || !object.contains("id") || !object["id"].is_string())
        throw CommandError(QStringLiteral("invalidArguments"), QStringLiteral("every item needs a text \"id\""));
    return QString::fromStdString(object["id"].get<std::string>());
}

// Keeps "no value" apart from an empty text: a missing key or null gives nullopt, while "" gives a
// present but empty QString.
std::optional<QString> interactionOptionalText(const json &input, const char *key)
{
    const auto it = input.find(key);
    if (it == input.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw CommandError(QStringLiteral("invalidArguments"),
                           QStringLiteral("\"%1\" must be a text").arg(QLatin1String(key)));
    return QString::fromStdString(it->get<std::string>());
}

// Returns a reference into input without copying the list, so input must outlive the loop over it.
// The callers here pass their own local object, or a row of it, and not a temporary.
const json &interactionList(const json &input, const char *key)
{
    // Static because the function returns a reference: a local list would be gone by the time the
    // caller iterates over it.
    static const json empty = json::array();
    const auto it = input.find(key);
    if (it == input.end())
        return empty;
    if (!it->is_array())
        throw CommandError(QStringLiteral("invalidArguments"),
                           QStringLiteral("\"%1\" must be a list").arg(QLatin1String(key)));
    return *it;
}

// A repeated id collapses into one entry and the order is lost, which is enough for the membership
// tests these sets are used for.
QSet<QString> interactionIdSet(const json &input, const char *key)
{
    QSet<QString> ids;
    for (const json &id : interactionList(input, key)) {
        if (!id.is_string())
            throw CommandError(QStringLiteral("invalidArguments"),
                               QStringLiteral("\"%1\" must be a list of texts").arg(QLatin1String(key)));
        ids.insert(QString::fromStdString(id.get<std::string>()));
    }
    return ids;
}

// Combines the named keys with a bitwise or, so order and repeats make no difference: ["shift",
// "alt", "shift"] equals ["shift", "alt"]. An absent or empty list means no key is held.
Qt::KeyboardModifiers interactionModifiers(const json &input)
{
    Qt::KeyboardModifiers modifiers;
    for (const json &name : interactionList(input, "modifiers")) {
        // An entry that isn't a text becomes "", which matches no branch and so reaches the
        // refusal. The message uses dump() on the entry itself, which can also show a number or an
        // object.
        const std::string key = name.is_string() ? name.get<std::string>() : std::string();
        if (key == "shift")
            modifiers |= Qt::ShiftModifier;
        else if (key == "ctrl")
            modifiers |= Qt::ControlModifier;
        else if (key == "alt")
            modifiers |= Qt::AltModifier;
        else if (key == "meta")
            modifiers |= Qt::MetaModifier;
        else
            throw CommandError(QStringLiteral("invalidArguments"),
                               QStringLiteral("unknown modifier: %1").arg(QString::fromStdString(name.dump())));
    }
    return modifiers;
}

double interactionZoom(const json &input)
{
    const double zoom = interactionNumber(input, "zoom");
    // Zero is refused along with negative values. Written as a negated comparison, the test would
    // also catch a NaN, for which zoom > 0 is false.
    if (!(zoom > 0))
        throw CommandError(QStringLiteral("invalidArguments"), QStringLiteral("\"zoom\" must be above 0"));
    return zoom;
}

// Runs one snapping step: it gathers the candidates from the cards and groups, decides whether the
// held keys suspend snapping, and measures the moving rectangle against the candidates. The
// threshold and candidates are worked out and printed even when snapping is suspended, so the
// answer still shows what could have been snapped to.
int snap(const QStringList &args)
{
    parseArguments(args, {QStringLiteral("usage: kitctl interaction snap < args.json"), {}, {}, 0, 0,
                          DatabaseUse::None});
    const json input = readInteractionArguments();
    const QRectF moving = interactionRectAt(input, "moving");
    const QRectF visible = interactionRectAt(input, "visible");
    const double zoom = interactionZoom(input);
    // Stays empty for a missing or null ratio and is passed on like that, so the choice of a
    // threshold without a window is left to screenThreshold. The contains test must come first, as
    // operator[] on a const json needs an existing key.
    std::optional<double> ratio;
    if (input.contains("devicePixelRatio") && !input["devicePixelRatio"].is_null())
        ratio = interactionNumber(input, "devicePixelRatio");

    // What a card drag gathers when it starts: the shown cards and groups in view, the dragged cards left out.
    QList<CanvasSnapping::CardSource> cards;
    for (const json &card : interactionList(input, "cards")) {
        const QRectF frame = interactionRect(card, "cards");
        // The fields are filled by position and three bools stand side by side, so swapping two of
        // them would still compile. The order is hidden, animating, liftedOrPulled, then the
        // stored frame and the optional shown one.
        cards.append({interactionId(card), interactionFlag(card, "hidden"), interactionFlag(card, "animating"),
                      interactionFlag(card, "liftedOrPulled"), frame, interactionOptionalRect(card, "shown")});
    }
    QList<CanvasSnapping::GroupSource> groups;
    for (const json &group : interactionList(input, "groups")) {
        const QRectF stored = interactionRect(group, "groups");
        // The rectangles fall back in a chain: "layer" to the stored frame, and "hit" to whatever
        // layer became. A group with a stored width of 100 and a layer width of 120 but no "hit"
        // is therefore hit over 120, not 100.
        const QRectF layer = interactionOptionalRect(group, "layer").value_or(stored);
        // Filled by position like the cards: hidden, inSnapshot, thumbnails, then layer, stored
        // and hit. A group counts as being in the snapshot unless the input says otherwise, while
        // the other two flags default to false.
        groups.append({interactionId(group), interactionFlag(group, "hidden"),
                       interactionFlag(group, "inSnapshot", true), interactionFlag(group, "thumbnails"), layer, stored,
                       interactionOptionalRect(group, "hit").value_or(layer)});
    }
    const QList<CanvasSnapCandidate> candidates =
        CanvasSnapping::candidates(cards, groups, visible, interactionIdSet(input, "dragged"));

    const bool suspended = CanvasSnapping::isSuspended(interactionModifiers(input));
    const double threshold = CanvasSnapping::screenThreshold(ratio);
    // When suspended, a default result takes the place of the call to snap, so the code that
    // prints the offset and guides works the same in both cases.
    const CanvasSnapResult result =
        suspended ? CanvasSnapResult{} : CanvasSnapping::snap(moving, candidates, threshold, zoom);

    json candidateRows = json::array();
    for (const CanvasSnapCandidate &candidate : candidates)
        candidateRows.push_back({{"id", candidate.id.toStdString()},
                                 {"kind", candidate.kind == CanvasSnapCandidate::Kind::Card ? "card" : "group"},
                                 {"frame", interactionRectJson(candidate.frame)}});
    json guides = json::array();
    for (const CanvasSmartGuide &guide : result.guides)
        guides.push_back({{"axis", guide.axis == CanvasSmartGuide::Axis::Vertical ? "vertical" : "horizontal"},
                          {"coordinate", guide.coordinate},
                          {"start", guide.start},
                          {"end", guide.end}});
    printLine(json{{"threshold", threshold},
                   {"suspended", suspended},
                   {"candidates", candidateRows},
                   {"offset", {{"dx", result.offset.x()}, {"dy", result.offset.y()}}},
                   {"guides", guides}}
                  .dump(2));
    return kExitSuccess;
}

// A missing "kind" means plain, so simple inputs can leave it out. An unknown text is refused
// instead of being treated as plain, since the kind goes into the GroupRecord that the rules are
// given.
GroupRecord::Kind interactionGroupKind(const json &group)
{
    const std::string kind = group.value("kind", std::string("plain"));
    if (kind == "plain")
        return GroupRecord::Kind::Plain;
    if (kind == "flow")
        return GroupRecord::Kind::Flow;
    if (kind == "calendar")
        return GroupRecord::Kind::Calendar;
    throw CommandError(QStringLiteral("invalidArguments"),
                       QStringLiteral("unknown group kind: %1").arg(QString::fromStdString(kind)));
}

// The switch has no default, so a compiler that checks enum switches can point out a side added
// later. The return after it covers a value outside the listed ones.
const char *interactionSideName(GroupGravity::Side side)
{
    switch (side) {
    case GroupGravity::Side::MinX:
        return "minX";
    case GroupGravity::Side::MaxX:
        return "maxX";
    case GroupGravity::Side::MinY:
        return "minY";
    case GroupGravity::Side::MaxY:
        return "maxY";
    }
    return "";
}

// Both branches are made json explicitly, because a std::string and nullptr have no common type
// for the conditional. Callers get null for "no group" and can tell it from an empty id.
json interactionOptionalTextJson(const std::optional<QString> &text)
{
    return text ? json(text->toStdString()) : json(nullptr);
}

// Plays a drag without a window. It builds the group records and a scene whose callbacks answer
// from them, then runs gather, pull and highlight for each centre and records one step for each.
// The callbacks and scene.groups refer to the local groups, hidden and query, so these must stay
// alive, and the list of groups unchanged, until the last step is done.
int gravity(const QStringList &args)
{
    parseArguments(args, {QStringLiteral("usage: kitctl interaction gravity < args.json"), {}, {}, 0, 0,
                          DatabaseUse::None});
    const json input = readInteractionArguments();
    const double zoom = interactionZoom(input);

    // The groups, back to front; the front-most shown group that is not dragged is hit.
    QList<GroupRecord> groups;
    // Kept beside the records, which still include the hidden groups. scene.groups thus sees the
    // full list, and the callbacks below do the filtering.
    QSet<QString> hidden;
    for (const json &row : interactionList(input, "groups")) {
        const QRectF frame = interactionRect(row, "groups");
        GroupRecord group;
        group.id = interactionId(row);
        group.sessionId = interactionOptionalText(row, "sessionId").value_or(QStringLiteral("space"));
        group.parentId = interactionOptionalText(row, "parentId");
        group.kind = interactionGroupKind(row);
        group.x = frame.x();
        group.y = frame.y();
        group.w = frame.width();
        group.h = frame.height();
        if (interactionFlag(row, "hidden"))
            hidden.insert(group.id);
        groups.append(group);
    }
    // A missing element becomes a null value, which interactionId then refuses for having no text
    // id. Binding the conditional's result to a const reference keeps it alive to the end of the
    // function.
    const json &elementRow = input.contains("element") ? input["element"] : json();
    const QString elementId = interactionId(elementRow);
    const QRectF element = interactionRect(elementRow, "element");

    GroupGravity::Query query;
    query.elementId = elementId;
    query.home = interactionOptionalText(input, "home");
    query.draggedCardIds = interactionIdSet(input, "draggedCards");
    query.draggedGroupIds = interactionIdSet(input, "draggedGroups");
    query.sourceGroup = interactionOptionalText(input, "sourceGroup");
    // Searches from the back of the stack, so if an id is repeated the back-most row answers. An
    // unknown id gives nullopt.
    const auto frameOf = [&groups](const QString &id) -> std::optional<QRectF> {
        for (const GroupRecord &group : groups) {
            if (group.id == id)
                return QRectF(group.x, group.y, group.w, group.h);
        }
        return std::nullopt;
    };
    GroupGravity::Scene scene;
    scene.groups = &groups;
    scene.scale = zoom;
    // Walks the list in reverse because the input is ordered back to front, so the first match is
    // the front-most. Dragged groups are skipped, otherwise a group under the pointer would be
    // found as its own target. QRectF::contains counts the edges: with x = 0 and w = 100, a point
    // at x = 100 is still inside, if y fits too.
    scene.groupAt = [&](QPointF point) -> std::optional<QString> {
        for (auto it = groups.crbegin(); it != groups.crend(); ++it) {
            if (hidden.contains(it->id) || query.draggedGroupIds.contains(it->id))
                continue;
            if (QRectF(it->x, it->y, it->w, it->h).contains(point))
                return it->id;
        }
        return std::nullopt;
    };
    // Only hidden groups lose their frame here. A dragged group keeps its frame although groupAt
    // skips it.
    scene.shownFrame = [&](const QString &id) -> std::optional<QRectF> {
        return hidden.contains(id) ? std::nullopt : frameOf(id);
    };

    QList<QPointF> centers;
    for (const json &point : interactionList(input, "centers")) {
        // The size is checked before the two elements are read, since indexing a const json list
        // past its end is undefined.
        if (!point.is_array() || point.size() != 2 || !point[0].is_number() || !point[1].is_number())
            throw CommandError(QStringLiteral("invalidArguments"), QStringLiteral("every centre is [x, y]"));
        centers.append(QPointF(point[0].get<double>(), point[1].get<double>()));
    }
    // Covers both a missing and an empty list. The single step then leaves the element where it
    // is, because the translation from its own centre is zero.
    if (centers.isEmpty())
        centers.append(element.center());

    // One drag step per centre; the escape carries from step to step as in a drag.
    QSet<QString> escaped;
    json steps = json::array();
    for (const QPointF &center : centers) {
        query.center = center;
        // Each frame is moved from the original element and not from the previous step, so shifts
        // don't add up. An element at x = 10 with w = 100 has its centre at x = 60; moved to a
        // centre of 160, it shifts by 100 and its frame starts at x = 110.
        const QRectF frame = element.translated(center - element.center());
        // Gather must come before pull, which takes the step it returns. Both read query.center as
        // set at the top of the loop. The set of escapes is declared outside the loop, and a fresh
        // one for each centre would make the steps independent of each other.
        const GroupGravity::Step step = GroupGravity::gather(scene, query, escaped);
        const GroupGravity::Pull pull = GroupGravity::pull(scene, step, query, frame);
        json candidates = json::array();
        for (const GroupGravity::ReachedCandidate &candidate : step.candidates)
            candidates.push_back({{"id", candidate.id.toStdString()}, {"reach", candidate.reach}});
        // Stays null unless the pull reports a bump, so the key is present in each step and a
        // reader tests its value, not its presence.
        json bump = nullptr;
        if (pull.bump)
            bump = {{"group", interactionOptionalTextJson(pull.bumpGroup)},
                    {"side", interactionSideName(pull.bump->side)},
                    {"position", pull.bump->position},
                    {"span", pull.bump->span},
                    {"amplitude", pull.bump->amplitude}};
        const GroupGravity::Highlight highlight = GroupGravity::highlight(step.target, groups, {}, center);
        // Holds one key naming what is lit: "group" if the highlight has a group, otherwise
        // "block". The group is tested first, so it wins if both are set. With neither, the value
        // stays null.
        json lit = nullptr;
        if (highlight.group)
            lit = {{"group", highlight.group->toStdString()}};
        else if (highlight.block)
            lit = {{"block", highlight.block->toStdString()}};
        // The centre is two numbers in braces and becomes a JSON list, while pairs that start with
        // a text, such as "dx" and "dy", become an object. The escape is read after gather has
        // run, so it shows the state at the end of this step.
        steps.push_back({{"center", {center.x(), center.y()}},
                         {"target", interactionOptionalTextJson(step.target)},
                         {"engaged", step.engaged},
                         {"escaped", escaped.contains(elementId)},
                         {"candidates", candidates},
                         {"pull", {{"dx", pull.offset.x()}, {"dy", pull.offset.y()}}},
                         {"bump", bump},
                         {"highlight", lit}});
    }
    printLine(json{{"steps", steps}}.dump(2));
    return kExitSuccess;
}

// Computes the correction for an element dropped at its given place and prints both the correction
// and the resulting frame. For an element at x = 40, a correction of dx = -6 gives a frame at x =
// 34 of unchanged size.
int dock(const QStringList &args)
{
    parseArguments(args, {QStringLiteral("usage: kitctl interaction dock < args.json"), {}, {}, 0, 0,
                          DatabaseUse::None});
    const json input = readInteractionArguments();
    const QRectF element = interactionRectAt(input, "element");
    GroupGravity::DropScene scene;
    // Read as optional, so a missing or null target isn't an error: the scene then has no target
    // frame and dropAdjustment decides what that means.
    scene.targetFrame = interactionOptionalRect(input, "target");
    scene.targetIsPlain = interactionFlag(input, "plain", true);
    scene.targetCollapsed = interactionFlag(input, "collapsed");
    scene.targetShowsThumbnails = interactionFlag(input, "thumbnails");
    for (const json &obstacle : interactionList(input, "obstacles"))
        scene.obstacles.append(interactionRect(obstacle, "obstacles"));
    const QPointF correction = GroupGravity::dropAdjustment(element, interactionFlag(input, "home"), scene);
    printLine(json{{"dx", correction.x()},
                   {"dy", correction.y()},
                   {"frame", interactionRectJson(element.translated(correction))}}
                  .dump(2));
    return kExitSuccess;
}

// Maps the actions a drag source offers and the held keys to a transfer mode, then maps that mode
// to the Qt action. The operation is derived from the mode alone, so the modifiers have their
// effect only through transferMode.
int transferMode(const QStringList &args)
{
    parseArguments(args, {QStringLiteral("usage: kitctl interaction transfer-mode < args.json"), {}, {}, 0, 0,
                          DatabaseUse::None});
    const json input = readInteractionArguments();
    // Checked separately because interactionList would turn a missing key into an empty list. An
    // explicit [] is accepted and stands for a source that offers no action.
    if (!input.contains("actions"))
        throw CommandError(QStringLiteral("invalidArguments"), QStringLiteral("\"actions\" is missing"));
    Qt::DropActions actions;
    for (const json &name : interactionList(input, "actions")) {
        const std::string action = name.is_string() ? name.get<std::string>() : std::string();
        if (action == "copy")
            actions |= Qt::CopyAction;
        else if (action == "move")
            actions |= Qt::MoveAction;
        else if (action == "link")
            actions |= Qt::LinkAction;
        else
            throw CommandError(QStringLiteral("invalidArguments"),
                               QStringLiteral("unknown drop action: %1").arg(QString::fromStdString(name.dump())));
    }
    const std::optional<ShelfTransferMode> mode = CanvasDragMime::transferMode(actions, interactionModifiers(input));
    const Qt::DropAction operation = CanvasDragMime::operation(mode);
    // Null means that transferMode chose no mode. The operation is still printed then, as
    // operation takes the empty optional too.
    json modeJson = nullptr;
    if (mode)
        modeJson = *mode == ShelfTransferMode::Move ? "move" : "copy";
    printLine(json{{"mode", modeJson},
                   {"operation", operation == Qt::MoveAction   ? "move"
                                 : operation == Qt::CopyAction ? "copy"
                                                               : "none"}}
                  .dump(2));
    return kExitSuccess;
}

// Answers several questions about one stack in a single call. The column and height figures are
// printed each time, while "visibleRange", "index" and "frame" appear only if their inputs are
// given, so a reader must check for those keys.
int stackLayout(const QStringList &args)
{
    parseArguments(args, {QStringLiteral("usage: kitctl interaction stack-layout < args.json"), {}, {}, 0, 0,
                          DatabaseUse::None});
    const json input = readInteractionArguments();
    const double countValue = interactionNumber(input, "count");
    // The limits are tested on the double before the cast, as converting a double that doesn't fit
    // into an int is undefined. 2.5 is refused because its floor is 2, whereas 3.0 is accepted as
    // 3.
    if (countValue < 0 || countValue > 1e7 || countValue != std::floor(countValue))
        throw CommandError(QStringLiteral("invalidArguments"), QStringLiteral("\"count\" is a whole number from 0"));
    const int count = int(countValue);
    // These columns follow the given "width" and are used for the heights, the visible range and
    // the index. The panel frame further down works out its own columns.
    const int columns = StackBrowseLayout::columns(interactionNumber(input, "width"));
    json result{{"columns", columns},
                {"gridHeight", StackBrowseLayout::gridHeight(count, columns)},
                {"preferredHeight", StackBrowseLayout::preferredHeight(count, columns)}};
    if (const std::optional<QRectF> visible = interactionOptionalRect(input, "visible")) {
        const StackBrowseLayout::IndexRange range = StackBrowseLayout::visibleRange(*visible, columns, count);
        result["visibleRange"] = {{"start", range.start}, {"end", range.end}};
    }
    // Only a missing key skips this part. A null point, unlike a null rectangle, is refused,
    // because interactionNumber finds no "x" in it.
    if (const auto point = input.find("point"); point != input.end()) {
        const std::optional<int> index = StackBrowseLayout::index(
            QPointF(interactionNumber(*point, "x"), interactionNumber(*point, "y")), columns, count);
        result["index"] = index ? json(*index) : json(nullptr);
    }
    const std::optional<QRectF> anchor = interactionOptionalRect(input, "anchor");
    const std::optional<QRectF> bounds = interactionOptionalRect(input, "bounds");
    // Both rectangles are needed to place the panel. With just one, the answer has no "frame" and
    // no error is raised, and the insets and obstacles aren't read at all.
    if (anchor && bounds) {
        QList<QRectF> obstacles;
        for (const json &row : interactionList(input, "obstacles"))
            obstacles.append(interactionRect(row, "obstacles"));
        const double topInset = input.contains("topInset") ? interactionNumber(input, "topInset") : 14;
        const double leftInset = input.contains("leftInset") ? interactionNumber(input, "leftInset") : 14;
        const QRectF frame = StackBrowseLayout::frame(*anchor, *bounds, topInset, leftInset, obstacles,
                                                      [count](double width) {
                                                          return StackBrowseLayout::preferredHeight(
                                                              count, StackBrowseLayout::columns(width));
                                                      });
        result["frame"] = interactionRectJson(frame);
    }
    printLine(result.dump(2));
    return kExitSuccess;
}

// Decides what dropping an item from the source group does. The hit group is named by its id and
// not found from a point, so the records need only id, parent and kind, and their frames are left
// unset.
int stackDrop(const QStringList &args)
{
    parseArguments(args, {QStringLiteral("usage: kitctl interaction stack-drop < args.json"), {}, {}, 0, 0,
                          DatabaseUse::None});
    const json input = readInteractionArguments();
    const std::optional<QString> source = interactionOptionalText(input, "source");
    // Only a missing or null source is refused; whether the id belongs to one of the listed groups
    // isn't checked here.
    if (!source)
        throw CommandError(QStringLiteral("invalidArguments"), QStringLiteral("\"source\" is missing"));
    QList<GroupRecord> groups;
    for (const json &row : interactionList(input, "groups")) {
        GroupRecord group;
        group.id = interactionId(row);
        group.parentId = interactionOptionalText(row, "parentId");
        group.kind = interactionGroupKind(row);
        groups.append(group);
    }
    // An absent "hit" is passed on as nullopt, a drop over no group, and is left to resolve to
    // judge.
    const StackBrowseDropDecision decision = StackBrowseDropDecision::resolve(
        *source, interactionOptionalText(input, "hit"), groups, interactionFlag(input, "copy"));
    // Starts as "rejected" so that the text is set even for a kind outside the four cases.
    const char *kind = "rejected";
    switch (decision.kind) {
    case StackBrowseDropDecision::Kind::Move: kind = "move"; break;
    case StackBrowseDropDecision::Kind::Copy: kind = "copy"; break;
    case StackBrowseDropDecision::Kind::Rejected: kind = "rejected"; break;
    case StackBrowseDropDecision::Kind::SameGroup: kind = "sameGroup"; break;
    }
    printLine(json{{"kind", kind}, {"target", interactionOptionalTextJson(decision.targetGroupId)}}.dump(2));
    return kExitSuccess;
}

// Picks the handler by the first word after "interaction". The handlers share one signature,
// taking the arguments and returning the exit code, which is what lets them sit in one table.
int dispatchInteraction(const QStringList &args)
{
    // Static, so the table is built on the first call and then kept for the rest of the run.
    static const Subcommands subcommands = {
        {QStringLiteral("align"), align},
        {QStringLiteral("shortcut"), shortcut},
        {QStringLiteral("snap"), snap},
        {QStringLiteral("gravity"), gravity},
        {QStringLiteral("dock"), dock},
        {QStringLiteral("transfer-mode"), transferMode},
        {QStringLiteral("stack-layout"), stackLayout},
        {QStringLiteral("stack-drop"), stackDrop},
    };
    return dispatchSubcommand("interaction", kInteractionUsage, subcommands, args);
}

// A namespace-scope object whose constructor runs at program start, which is how the command gets
// registered. No other code here refers to it, so it may look unused, but without it
// dispatchInteraction would have no caller.
const Registrar interactionCommand(
    {"interaction", "aligns card frames, lists the keys of the canvas actions and runs the rules of dragging",
     dispatchInteraction});

} // namespace

} // namespace zelvo::kitctl
