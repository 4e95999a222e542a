/*
 * Plays scripted steps, each a JSON object, against a live canvas view in its own window and
 * answers with JSON telling what came of them. A step enters at run, which handles some operations
 * itself and offers the others to panelStep and then pointerStep; an operation none of them knows
 * comes back as nullopt. Steps that act mostly end in after, which settles the view and then
 * drains the shared logs of delegate calls, drags and files. The open menu, pointer, buttons, held
 * modifiers and clock outlive a step, so press, drag and release build on one another. Without
 * ZELVO_KITCTL_VIEW the same interface compiles to a player that refuses nothing and does nothing.
 */
#include "tools/kitctl/view_player.h"

#include "kit/commands/command_json.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/coordinator/core/canvas_history.h"
#include "kit/coordinator/selection/selection.h"

#ifdef ZELVO_KITCTL_VIEW
#include "app/window/calendar_panel_islands.h"
#include "app/window/canvas_host_view.h"
#include "kit/canvas_interaction/canvas_action_menu.h"
#include "kit/canvas_interaction/canvas_menu_vocabulary.h"
#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_view/canvas_context_menu.h"
#include "kit/canvas_view/association_edge_board.h"
#include "kit/canvas_view/association_edge_layer.h"
#include "kit/canvas_view/canvas_controller.h"
#include "kit/canvas_view/canvas_selection.h"
#include "kit/canvas_view/canvas_view.h"
#include "kit/canvas_view/canvas_viewport_state.h"
#include "kit/canvas_view/canvas_drag_session.h"
#include "kit/canvas_view/calendar_day_drawer.h"
#include "kit/canvas_view/canvas_stack_browse.h"
#include "kit/canvas_view/drawn_frames.h"
#include "kit/canvas_view/calendar_block_chrome_layer.h"
#include "kit/canvas_view/card_layer.h"
#include "kit/canvas_view/group_layer.h"
#include "kit/canvas_model/flow_block_layout.h"
#include "kit/canvas_view/stack_browse_view.h"
#include "kit/canvas_view/pointer_session.h"
#include "tools/kitctl/recording_canvas_delegate.h"

#include <QAction>
#include <QMimeData>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#endif

#include <cctype>
#include <cmath>

namespace zelvo::kitctl {

using nlohmann::json;

#ifdef ZELVO_KITCTL_VIEW

namespace {

// Ends the step by throwing. Being noreturn, it can close a function that must return a value, as
// targetArgument and keyArgument do, and code after a failed check may rely on that check.
[[noreturn]] void refuseStep(const char *errorCase, const QString &message)
{
    throw ViewStepError{errorCase, message};
}

// The fallback stands in only for a missing key. A key that is there with the wrong type is
// refused even when a fallback exists: "clicks": "2" is an error, not 1.
double viewNumber(const json &step, const char *key, std::optional<double> fallback = std::nullopt)
{
    const auto it = step.find(key);
    if (it == step.end()) {
        if (fallback)
            return *fallback;
        refuseStep("invalidArgument", QStringLiteral("\"%1\" is required").arg(QLatin1String(key)));
    }
    // The type is asked first because get<double> throws the JSON library's own exception on text
    // or null, not a ViewStepError. Infinity and NaN are refused since callers cast the result to
    // int or use it as a coordinate.
    if (!it->is_number() || !std::isfinite(it->get<double>()))
        refuseStep("invalidArgument", QStringLiteral("\"%1\" must be a finite number").arg(QLatin1String(key)));
    return it->get<double>();
}

json viewRect(const QRectF &rect)
{
    return {{"x", rect.x()}, {"y", rect.y()}, {"w", rect.width()}, {"h", rect.height()}};
}

/// Keeps the drags the canvas starts instead of handing them to the desktop; `endDrag` ends the last one.
class ViewDragRecorder final : public CanvasDragSessionStarting
{
public:
    // Drags started since the last report; after() hands them over and leaves an empty list.
    json started = json::array();
    // The canvas's callback for the end of the last drag. It is empty before the first drag and
    // once endDrag has called it, which is how endDrag knows that nothing is under way.
    std::function<void()> ended;
    // Stays after the drag has ended, so that a later drop step with "fromDrag" can still read it.
    std::shared_ptr<QMimeData> lastData;

    // Writes the request down and returns at once, with no nested event loop such as a desktop
    // drag would run. For the canvas the drag goes on until an endDrag step calls the callback
    // kept here, so steps can look at the state in between.
    void start(CanvasView &, const CanvasDragRequest &request, std::function<void()> done) override
    {
        json items = json::array();
        for (const CanvasDragItem &item : request.items) {
            // Of the image only the size is written, and null when there is none; the pixels would
            // swell the report.
            items.push_back({{"url", item.url.toString().toStdString()},
                             {"cardId", item.cardId.toStdString()},
                             {"frame", viewRect(item.frame)},
                             {"image", item.image.isNull() ? json(nullptr)
                                                           : json{{"w", item.image.width()}, {"h", item.image.height()}}}});
        }
        json drag{{"items", items}, {"group", request.groupId ? json(request.groupId->toStdString()) : json(nullptr)},
                  {"formats", json::array()}};
        // A request may come without data; "formats" then stays an empty list.
        if (request.data) {
            for (const QString &format : request.data->formats())
                drag["formats"].push_back(format.toStdString());
        }
        started.push_back(drag);
        lastData = request.data;
        ended = std::move(done);
    }
};

// Turns the variant's index into a word, so index 3 reads "marquee". The names must stand in the
// order of the variant's alternatives.
const char *viewSessionCase(const PointerSession &session)
{
    static const char *const names[] = {"idle",          "pendingCards", "draggingCards", "marquee",
                                        "pendingSelection", "draggingSelection", "panning",  "pendingGroup",
                                        "draggingGroup",    "resizingGroup",     "linkDragging"};
    // Catches an alternative added or removed without its name. It compares counts only, so a mere
    // change of order in PointerSession still compiles and must be followed by hand in the list
    // above.
    static_assert(std::variant_size_v<PointerSession> == std::size(names));
    return names[session.index()];
}

} // namespace

// Everything that lasts from one step to the next. The callbacks the constructor installs hold a
// plain pointer to this object, so the widgets that own those callbacks must go before it does.
struct ViewPlayer::Impl
{
    // Shared with the host view; after() and run read the selection and the undo stack from it.
    std::shared_ptr<SessionCoordinator> coordinator;
    // Given by the caller and run before a step's results are read. It is called without a check,
    // so it must not be empty.
    std::function<void()> settle;
    std::unique_ptr<QWidget> window;
    // A child of the window, deleted by hand in the destructor. view() relies on it, so nothing
    // may call view() before the constructor has set it.
    CanvasHostView *host = nullptr;
    /// Where the calendar day drawer shows, as the window's calendar column holds it.
    CalendarPanelHost *calendarHost = nullptr;
    // The menu the last contextMenu or actionMenu step opened, or null. menuTrigger looks its
    // items up here and closes it afterwards.
    std::unique_ptr<QMenu> menu;
    /// The folder the next folder choice answers; none cancels it.
    std::optional<QString> nextPick;
    // Paths the context menu asked to reveal, kept until after() reports and clears them; the next
    // field does the same for opened files.
    QStringList revealed;
    QStringList opened;
    // Null when the view had no delegate at construction, so each use checks it first.
    std::shared_ptr<RecordingCanvasDelegate> recorder;
    // Shared because the controller is handed the same object as its drag starter, while the steps
    // read from it what was started.
    std::shared_ptr<ViewDragRecorder> drags = std::make_shared<ViewDragRecorder>();
    /// The pointer as the script holds it: buttons down, modifiers held, where it is (view points), the event time.
    Qt::MouseButtons buttons;
    // Set by press and flags and sent along with every scripted mouse event of this struct. The
    // key, drop and panel steps take their modifiers from the step itself instead.
    Qt::KeyboardModifiers held;
    // Where mouse() last sent the pointer. drag starts here and release lets go here, which is why
    // release takes no point.
    QPointF pointer;
    // The script's own clock in milliseconds, used as the timestamp of mouse events. It only moves
    // forward: 1000 before a press, 10 between the clicks of one press step, 16 per move.
    quint64 time = 1000;

    CanvasView &view() const { return *host->canvasView(); }

    // Reads a canvas point and gives back view points by way of the current viewport. The same
    // argument thus lands elsewhere in the view after a setViewport, so the result should not be
    // kept across steps.
    QPointF pointArgument(const json &step, const char *key) const
    {
        const auto it = step.find(key);
        if (it == step.end() || !it->is_object())
            refuseStep("invalidArgument", QStringLiteral("\"%1\" must be {\"x\", \"y\"} on the canvas").arg(QLatin1String(key)));
        return view().viewPoint(QPointF(viewNumber(*it, "x"), viewNumber(*it, "y")));
    }

    // Lists a menu's items in order and calls itself for submenus. Title and enabled state are
    // written for every real item; the other fields appear only when they apply, so a missing
    // "checked" means the item has no check box, not that it is unchecked.
    json menuJson(const QMenu &shown) const
    {
        json items = json::array();
        for (const QAction *action : shown.actions()) {
            if (action->isSeparator()) {
                items.push_back(json{{"separator", true}});
                continue;
            }
            json item{{"title", action->text().toStdString()}, {"enabled", action->isEnabled()}};
            if (action->isCheckable())
                item["checked"] = action->isChecked();
            // QAction answers with its text when no tooltip was set, so a tooltip equal to the
            // title says nothing new and is left out.
            if (!action->toolTip().isEmpty() && action->toolTip() != action->text())
                item["tooltip"] = action->toolTip().toStdString();
            // PortableText does not vary with the platform or the language, which keeps reports
            // comparable.
            if (!action->shortcut().isEmpty())
                item["keys"] = action->shortcut().toString(QKeySequence::PortableText).toStdString();
            // A dynamic property of the action. One that was never set gives an invalid QVariant,
            // which reads false, so ordinary items need no marking.
            if (action->property("zelvoDanger").toBool())
                item["danger"] = true;
            if (action->property("zelvoSectionHeader").toBool())
                item["header"] = true;
            if (action->menu())
                item["submenu"] = menuJson(*action->menu());
            items.push_back(item);
        }
        return items;
    }

    /// What a step left behind: the selection, the canvas steps it recorded, the files revealed or opened.
    json after(qsizetype undoDepthBefore)
    {
        // Comes before any reading, so that the selection, the undo stack and the logs below
        // include work the step left pending.
        settle();
        const Selection &selection = coordinator->selection();
        json result{{"selection", command_json::sortedIds(selection.selectedCardIds())},
                    {"selectedGroupId", selection.selectedGroupId() ? json(selection.selectedGroupId()->toStdString())
                                                                     : json(nullptr)}};
        const CanvasUndoEntryList &stack = coordinator->history().canvasUndoStack();
        json steps = json::array();
        // Reports the labels of entries above the former depth: 3 before and 5 now gives entries 3
        // and 4. The min covers a step that shrank the stack, as an undo does: 5 before and 4 now
        // starts at 4 and lists nothing.
        for (qsizetype i = std::min(undoDepthBefore, stack.size()); i < stack.size(); ++i)
            steps.push_back(stack[i].label.toStdString());
        result["historySteps"] = steps;
        // The log is cleared once reported, so each file shows up in one result only. Several
        // paths are joined by line breaks, and the key is missing when there are none.
        if (!revealed.isEmpty()) {
            result["revealed"] = revealed.join(u'\n').toStdString();
            revealed.clear();
        }
        if (!opened.isEmpty()) {
            result["opened"] = opened.join(u'\n').toStdString();
            opened.clear();
        }
        // This key is always there, as an empty list when nothing was called or nothing records.
        // Taking the calls empties the recorder for the next step.
        result["delegateCalls"] = recorder ? recorder->takeCalls() : json::array();
        if (!drags->started.empty())
            result["drags"] = std::exchange(drags->started, json::array());
        return result;
    }

    /// Sends a mouse event to the viewport at a view point.
    void mouse(QEvent::Type type, QPointF at)
    {
        CanvasView &shown = view();
        // Qt's convention: the button argument names what changed, and a move changes nothing. The
        // caller sets buttons to the state after the event beforehand, so a press goes out with
        // the left button in both places and a release with it in the first only.
        QMouseEvent event(type, at, shown.viewport()->mapToGlobal(at),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, held);
        // Taken from the script's clock, so what a handler derives from event times does not
        // depend on how fast the steps run.
        event.setTimestamp(time);
        // Noted before the event goes out; the next drag or release continues from this point.
        pointer = at;
        // Delivered at once rather than queued, so the view's handlers have run when this returns.
        QApplication::sendEvent(shown.viewport(), &event);
    }

    // Describes the gesture in progress as the controller sees it. It only reads, without settling
    // or draining a log, so a script can ask as often as it likes; the pointer steps add the same
    // object to their own results after after() has run.
    json pointerState() const
    {
        const CanvasController &controller = *host->controller();
        const PointerSessionState &state = controller.pointerState();
        // Writes an absent id as null, so that the key is there either way.
        const auto optionalId = [](const std::optional<QString> &id) {
            return id ? json(id->toStdString()) : json(nullptr);
        };
        json guides = json::array();
        for (const QLineF &line : controller.smartGuides())
            guides.push_back({line.x1(), line.y1(), line.x2(), line.y2()});
        // The cards drawn over every card and group (those being dragged).
        QSet<QString> onTop;
        // A card that is attached but has no layer, or whose layer is not lifted, is passed over.
        for (const QString &id : view().attachedCardIds()) {
            if (const CardLayer *layer = view().cardLayer(id); layer && layer->drawingZLift() > 0)
                onTop.insert(id);
        }
        // The last gravity target is an optional within an optional. Both "none noted" and "noted
        // as no group" come out as null here. The cursor is the number of its Qt::CursorShape.
        return {{"session", viewSessionCase(state.mouseSession)},
                {"drawnOnTop", command_json::sortedIds(onTop)},
                {"guides", guides},
                {"highlight", optionalId(state.highlightedGroupId)},
                {"gravityTarget", optionalId(state.gravityLastTarget.value_or(std::nullopt))},
                {"referenceCopy", state.copyingReferences},
                {"referenceGhosts", controller.referenceGhostCount()},
                {"draggingOut", command_json::sortedIds(state.activeInternalDragCardIDs)},
                {"draggingOutGroup", optionalId(state.activeInternalDragGroupID)},
                {"cursor", int(view().viewport()->cursor().shape())}};
    }

    /// Where the view draws layers now (canvas points), which for a nested group or a card in a block is not its
    /// stored frame: every group and card layer, or those named in "groups" and "cards". A named id without a layer
    /// reads null; a hidden layer carries `"hidden": true`.
    json drawnFrames(const json &step) const
    {
        // A missing key means all ids, while an empty list means none: "cards": [] gives an empty
        // object.
        const auto namedIds = [&step](const char *key, const QStringList &all) {
            const auto it = step.find(key);
            if (it == step.end())
                return all;
            if (!it->is_array())
                refuseStep("invalidArgument", QStringLiteral("\"%1\" must be a list of ids").arg(QLatin1String(key)));
            QStringList ids;
            for (const json &id : *it) {
                if (!id.is_string())
                    refuseStep("invalidArgument", QStringLiteral("\"%1\" must be a list of ids").arg(QLatin1String(key)));
                ids.append(QString::fromStdString(id.get<std::string>()));
            }
            return ids;
        };
        // The frame is the layer's presentation frame, so during a change it is what shows at that
        // moment.
        const auto layerJson = [](const Layer *layer) {
            if (!layer)
                return json(nullptr);
            json frame = viewRect(layer->presentationFrame());
            if (layer->isHidden())
                frame["hidden"] = true;
            return frame;
        };
        const CanvasView &shown = view();
        // Taken from the snapshot and not from the layers, so a card without a layer is listed
        // too, as null. Before the first snapshot there are no cards to list by default, and ids
        // named in the step still get an answer.
        QStringList allCards;
        if (const std::optional<CanvasSnapshot> &snapshot = shown.currentSnapshot()) {
            for (const CardRecord &card : snapshot->cards)
                allCards.append(card.id);
        }
        json groups = json::object();
        for (const QString &id : namedIds("groups", shown.groupLayerIds()))
            groups[id.toStdString()] = layerJson(shown.groupLayer(id));
        json cards = json::object();
        for (const QString &id : namedIds("cards", allCards))
            cards[id.toStdString()] = layerJson(shown.cardLayer(id));
        return json{{"groups", groups}, {"cards", cards}};
    }

    /// A drop from elsewhere (or of the canvas's own last drag) at a canvas point.
    json drop(const json &step, qsizetype depth)
    {
        // Read before anything is offered to the canvas, so a bad point is refused with the canvas
        // untouched.
        const QPointF at = pointArgument(step, "at");
        QMimeData data;
        // The recorded formats are copied into a new object, which leaves the recorded drag as it
        // was and lets a script drop it more than once.
        if (step.value("fromDrag", false)) {
            if (!drags->lastData)
                refuseStep("noDrag", QStringLiteral("the canvas started no drag"));
            for (const QString &format : drags->lastData->formats())
                data.setData(format, drags->lastData->data(format));
        } else {
            const auto mime = step.find("mime");
            if (mime == step.end() || !mime->is_object())
                refuseStep("invalidArgument",
                           QStringLiteral("\"mime\" is {\"urls\"?: [...], \"data\"?: {format: text}}, or \"fromDrag\": true"));
            QList<QUrl> urls;
            for (const json &url : mime->value("urls", json::array())) {
                const QString text = QString::fromStdString(url.is_string() ? url.get<std::string>() : std::string());
                urls.append(text.startsWith(u'/') ? QUrl::fromLocalFile(text) : QUrl(text));
            }
            // Left unset without urls, so that a drop of pure data does not announce a list of
            // urls.
            if (!urls.isEmpty())
                data.setUrls(urls);
            // Held in a variable of its own because items() only refers to the object it walks
            // through, and a temporary would be gone before the loop starts. These formats are set
            // after the urls, so one given under the same format name replaces them.
            const json formats = mime->value("data", json::object());
            for (const auto &[format, value] : formats.items()) {
                if (value.is_string())
                    data.setData(QString::fromStdString(format), QByteArray::fromStdString(value.get<std::string>()));
            }
        }
        Qt::DropActions actions;
        // Without "actions" the source allows both copy and move. An empty list allows neither.
        for (const json &name : step.value("actions", json::array({"copy", "move"}))) {
            const std::string text = name.is_string() ? name.get<std::string>() : std::string();
            if (text == "copy")
                actions |= Qt::CopyAction;
            else if (text == "move")
                actions |= Qt::MoveAction;
            else
                refuseStep("invalidArgument", QStringLiteral("\"actions\" are \"copy\" and \"move\""));
        }
        const std::string source = step.value("source", std::string("other"));
        if (source != "self" && source != "other")
            refuseStep("invalidArgument", QStringLiteral("\"source\" is \"self\" or \"other\""));
        // A drag from this application names its source; one from another application has none.
        QObject *sourceObject = source == "self" ? static_cast<QObject *>(view().viewport()) : nullptr;
        CanvasController &controller = *host->controller();
        // The two halves of a drop: evaluateDrop picks the action from the data, the source, the
        // allowed actions and the modifiers, and performDrop runs only if that was not
        // IgnoreAction. "taken" is therefore false for a drop refused at either half, and "action"
        // tells which it was.
        const Qt::DropAction action = controller.evaluateDrop(data, sourceObject, actions, modifiersArgument(step));
        const bool taken = action != Qt::IgnoreAction && controller.performDrop(data, sourceObject, at);
        if (action == Qt::IgnoreAction) {
            // Refused on entry: the drag ends all the same.
            if (const auto delegate = view().delegate.lock())
                delegate->didEndExternalAppDragSession(view());
        }
        // Reported only after the refused drag has been ended above, so that the delegate call
        // this makes is part of the result.
        json result = after(depth);
        result["action"] = action == Qt::CopyAction ? "copy" : action == Qt::MoveAction ? "move" : "none";
        result["taken"] = taken;
        return result;
    }

    // Finds what an action menu is to be about. Malformed JSON is refused, but an empty optional
    // from CanvasActionMenu is passed on, and actionMenu then answers with a null menu instead of
    // an error.
    std::optional<CanvasMenuTarget> targetArgument(const json &step) const
    {
        const auto it = step.find("target");
        const std::optional<CanvasSnapshot> &snapshot = view().currentSnapshot();
        if (it == step.end())
            refuseStep("invalidArgument", QStringLiteral("\"target\" is \"canvas\", {\"card\"}, {\"cards\"} or {\"group\"}"));
        // Each branch below dereferences the snapshot, so this check has to stay ahead of them.
        if (!snapshot)
            refuseStep("noSnapshot", QStringLiteral("the view shows no snapshot yet"));
        if (it->is_string() && it->get<std::string>() == "canvas")
            return CanvasActionMenu::canvasTarget(*snapshot);
        // The forms are tried in turn and the first that fits wins: an object with both "card" and
        // "group" names the card.
        if (it->is_object() && it->contains("card") && (*it)["card"].is_string())
            return CanvasActionMenu::singleCardTarget(QString::fromStdString((*it)["card"].get<std::string>()), *snapshot);
        if (it->is_object() && it->contains("group") && (*it)["group"].is_string())
            return CanvasActionMenu::groupTarget(QString::fromStdString((*it)["group"].get<std::string>()), *snapshot);
        if (it->is_object() && it->contains("cards") && (*it)["cards"].is_array()) {
            // A set, so an id given twice counts once.
            QSet<QString> ids;
            for (const json &id : (*it)["cards"]) {
                if (!id.is_string())
                    refuseStep("invalidArgument", QStringLiteral("\"cards\" must be a list of card ids"));
                ids.insert(QString::fromStdString(id.get<std::string>()));
            }
            return CanvasActionMenu::multiCardTarget(ids, *snapshot);
        }
        refuseStep("invalidArgument", QStringLiteral("\"target\" is \"canvas\", {\"card\"}, {\"cards\"} or {\"group\"}"));
    }

    // Follows the titles down the open menu, one level each: of two titles the first is sought in
    // the menu and the second in that item's submenu. The action returned belongs to the menu and
    // is gone once the menu is replaced or reset.
    QAction *findItem(const json &path) const
    {
        if (!menu)
            refuseStep("noMenu", QStringLiteral("no menu is open: run contextMenu first"));
        if (!path.is_array() || path.empty())
            refuseStep("invalidArgument", QStringLiteral("\"path\" must be a list of titles"));
        const QMenu *level = menu.get();
        QAction *found = nullptr;
        for (const json &title : path) {
            // level is null when the item found before has no submenu, so a path that goes on past
            // a plain item stops here.
            if (!level || !title.is_string())
                refuseStep("noItem", QStringLiteral("the path leaves the menu"));
            found = nullptr;
            // Titles must match the action's text exactly, as menuJson reports it. The loop runs
            // to its end, so of several items with the same title the last is taken.
            for (QAction *action : level->actions()) {
                if (action->text() == QString::fromStdString(title.get<std::string>()))
                    found = action;
            }
            if (!found)
                refuseStep("noItem", QStringLiteral("no item %1").arg(QString::fromStdString(title.get<std::string>())));
            level = found->menu();
        }
        return found;
    }

    // Turns the message from readStepModifiers into a refused step.
    static Qt::KeyboardModifiers modifiersArgument(const json &step)
    {
        Qt::KeyboardModifiers modifiers;
        if (const std::optional<QString> malformed = readStepModifiers(step, modifiers))
            refuseStep("invalidArgument", *malformed);
        return modifiers;
    }

    // Gives the Qt key code for a name. Names of more than one character must be spelled as in the
    // table, capitals included.
    static int keyArgument(const json &step)
    {
        const std::string name = step.value("key", std::string());
        static const std::pair<const char *, int> named[] = {
            {"Space", Qt::Key_Space},   {"Return", Qt::Key_Return},       {"Escape", Qt::Key_Escape},
            {"Delete", Qt::Key_Delete}, {"Backspace", Qt::Key_Backspace},
        };
        for (const auto &[key, code] : named) {
            if (name == key)
                return code;
        }
        // Qt's codes for letters and digits are the Unicode values of the capital letter or the
        // digit, so "a" and "A" both give 65, which is Qt::Key_A. The cast is needed because
        // isalnum is undefined for a negative char.
        if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0])))
            return QChar(QLatin1Char(name[0])).toUpper().unicode();
        refuseStep("invalidArgument",
                   QStringLiteral("\"key\" is a letter, a digit, Space, Return, Escape, Delete or Backspace"));
    }

    // Checks only that the value is text. Whether such an id exists is for the caller to find out.
    static QString idArgument(const json &step, const char *key)
    {
        const auto it = step.find(key);
        if (it == step.end() || !it->is_string())
            refuseStep("invalidArgument", QStringLiteral("\"%1\" must be an id").arg(QLatin1String(key)));
        return QString::fromStdString(it->get<std::string>());
    }

    // Describes the browse panel. When it is closed the answer has "presentation" alone, as null;
    // when it is open the other keys are there too, even if no presentation has been noted.
    json stackBrowseState()
    {
        CanvasStackBrowse &browse = view().stackBrowse();
        if (!browse.isOpen())
            return {{"presentation", nullptr}};
        // The panel and, below, the session are dereferenced without a check, which relies on the
        // isOpen test above.
        StackBrowseView &panel = *browse.panel();
        json path = json::array();
        for (const QString &id : browse.session()->path)
            path.push_back(id.toStdString());
        json items = json::array();
        for (const StackBrowseView::Item &item : panel.items())
            items.push_back({{"id", item.id.toStdString()},
                             {"kind", item.kind == StackBrowseView::Item::Kind::Group ? "group" : "card"},
                             {"name", item.name.toStdString()}});
        const StackBrowseView::Header &header = panel.header();
        const std::optional<StackBrowsePresentation> &presentation = browse.lastPresentation();
        return {{"presentation", presentation ? json{{"groupId", presentation->groupId.toStdString()},
                                                     {"frame", viewRect(presentation->frame)}}
                                              : json(nullptr)},
                {"path", path},
                {"header", {{"title", header.title.toStdString()},
                            {"count", header.count},
                            {"parentTitle", header.parentTitle ? json(header.parentTitle->toStdString()) : json(nullptr)}}},
                {"items", items},
                {"selection", command_json::sortedIds(panel.selectedIds())}};
    }

    // Finds the tile named by "item" among those the panel shows now; a tile one level deeper must
    // first be reached with "into". Callers copy the result before they act on the panel.
    const StackBrowseView::Item &stackBrowseItem(const json &step)
    {
        CanvasStackBrowse &browse = view().stackBrowse();
        if (!browse.isOpen())
            refuseStep("notBrowsing", QStringLiteral("no stack is browsed"));
        const QString id = idArgument(step, "item");
        for (const StackBrowseView::Item &item : browse.panel()->items()) {
            if (item.id == id)
                return item;
        }
        refuseStep("noItem", QStringLiteral("the panel shows no item %1").arg(id));
    }

    // Describes the day drawer, or gives a null block when it is hidden or belongs to no group.
    json drawerState()
    {
        CalendarDayDrawer &drawer = *view().calendarDrawer();
        if (drawer.isHidden() || !view().calendarDrawerGroupId())
            return {{"block", nullptr}};
        // Rows are told by their place in the drawer. "itemIds" goes through sortedIds, so its
        // order need not match the rows and the two lists should not be paired by index.
        json items = json::array();
        const QList<QWidget *> rows = drawer.rows();
        for (int i = 0; i < rows.size(); ++i)
            items.push_back({{"row", i}, {"selected", drawer.rowSelected(i)}});
        return {{"block", view().calendarDrawerGroupId()->toStdString()},
                {"title", drawer.heading()->text().toStdString()},
                {"itemIds", command_json::sortedIds(view().calendarDrawerItemIds())},
                {"rows", items}};
    }

    // Builds the item as the drawer's callbacks expect it, from an id the drawer must list at
    // present.
    CalendarDayDrawer::Item drawerItem(const json &step)
    {
        CanvasView &shown = view();
        if (shown.calendarDrawer()->isHidden() || !shown.calendarDrawerGroupId())
            refuseStep("noDrawer", QStringLiteral("no calendar day is focused"));
        CalendarDayDrawer::Item item;
        item.id = idArgument(step, "item");
        if (!shown.calendarDrawerItemIds().contains(item.id))
            refuseStep("noItem", QStringLiteral("the drawer lists no item %1").arg(item.id));
        const std::optional<CanvasSnapshot> &snapshot = shown.currentSnapshot();
        // An id is a group's if the snapshot has a group with it, and counts as a card's
        // otherwise, also when there is no snapshot.
        item.isGroup = snapshot && std::any_of(snapshot->groups.cbegin(), snapshot->groups.cend(),
                                               [&](const GroupRecord &group) { return group.id == item.id; });
        return item;
    }

    /// The window point over a canvas point given as `key`.
    QPointF windowPointArgument(const json &step, const char *key) const
    {
        const QPointF at = pointArgument(step, key);
        // mapTo works on whole pixels here, so the point is rounded: (10.6, 4.2) goes on as (11,
        // 4).
        return QPointF(view().viewport()->mapTo(view().window(), at.toPoint()));
    }

    /// The stack browse panel's and the calendar drawer's steps.
    std::optional<json> panelStep(const QString &op, const json &step, qsizetype depth)
    {
        CanvasView &shown = view();
        if (op == u"stackBrowse") {
            CanvasStackBrowse &browse = shown.stackBrowse();
            // The first key found decides, in the order open, close, into, back. For "close" its
            // presence is enough: "close": false closes as well, with false passed on as the
            // argument, whereas "back" must be true.
            if (step.contains("open"))
                browse.open(idArgument(step, "open"));
            else if (step.contains("close"))
                browse.close(step.value("close", false));
            else if (step.contains("into"))
                browse.navigateInto(idArgument(step, "into"));
            else if (step.value("back", false))
                browse.navigateBack();
            else
                refuseStep("invalidArgument",
                           QStringLiteral("one of \"open\", \"close\", \"into\" or \"back\" is required"));
            // after() settles the view, so the panel is described only once the change has gone
            // through.
            json result = after(depth);
            result["stackBrowse"] = stackBrowseState();
            return result;
        }
        // Reads without settling and leaves the logs alone; calls recorded so far wait for the
        // next step that reports them.
        if (op == u"stackBrowseState")
            return stackBrowseState();
        if (op == u"stackBrowseClick") {
            // A copy, so the item stays whole whatever activate does to the panel's own list.
            const StackBrowseView::Item item = stackBrowseItem(step);
            const int clicks = int(viewNumber(step, "clicks", 1.0));
            if (clicks < 1 || clicks > 2)
                refuseStep("invalidArgument", QStringLiteral("\"clicks\" is 1 or 2"));
            shown.stackBrowse().activate(item, modifiersArgument(step));
            json result = after(depth);
            result["stackBrowse"] = stackBrowseState();
            return result;
        }
        if (op == u"stackBrowseDrag") {
            const StackBrowseView::Item item = stackBrowseItem(step);
            // Checked before the drag begins, so refusing a group tile leaves no half-started drag
            // behind.
            if (item.kind != StackBrowseView::Item::Kind::Card)
                refuseStep("invalidArgument", QStringLiteral("only card tiles are dragged out"));
            StackBrowseView *panel = shown.stackBrowse().panel();
            // A fixed 96 by 96 rect is passed, whatever size the tile has on screen. The report
            // from after() then lists a drag if the canvas started one.
            shown.stackBrowse().beginDrag(item, panel->grid(), QRectF(0, 0, 96, 96));
            return after(depth);
        }
        if (op == u"drawer")
            return drawerState();
        if (op == u"drawerSelect") {
            const CalendarDayDrawer::Item item = drawerItem(step);
            // The drawer's callback is called directly; no mouse event is sent to the row.
            shown.calendarDrawer()->onSelect(item, modifiersArgument(step));
            json result = after(depth);
            result["drawer"] = drawerState();
            return result;
        }
        if (op == u"drawerDrag") {
            const CalendarDayDrawer::Item item = drawerItem(step);
            // A drag over the canvas has a point and one away from it has none, so leaving out
            // "at" moves the item off the canvas. The callback takes the point in window
            // coordinates because the drawer lies outside the canvas view.
            const std::optional<QPointF> at =
                step.contains("at") ? std::optional<QPointF>(windowPointArgument(step, "at")) : std::nullopt;
            shown.calendarDrawer()->onDrag(item, at, modifiersArgument(step));
            // Gathered before after() settles the view, so this is the highlight just as the drag
            // call left it. Groups without a highlighted lane are left out.
            json lanes = json::object();
            for (const QString &id : shown.groupLayerIds()) {
                if (GroupLayer *layer = shown.groupLayer(id); layer && layer->calendarChrome().highlighted())
                    lanes[id.toStdString()] = *layer->calendarChrome().highlighted();
            }
            json result = after(depth);
            result["highlightedLanes"] = lanes;
            result["cursor"] = int(shown.calendarDrawer()->cursor().shape());
            return result;
        }
        if (op == u"drawerDrop") {
            const CalendarDayDrawer::Item item = drawerItem(step);
            // Both arguments are read before the callback runs, so a missing or bad "at" refuses
            // the step with nothing dropped.
            shown.calendarDrawer()->onDrop(item, windowPointArgument(step, "at"), modifiersArgument(step));
            // Closes the drag with the call that a drawerDrag without "at" makes.
            shown.calendarDrawer()->onDrag(item, std::nullopt, {});
            return after(depth);
        }
        // Answers from the snapshot by working out the block's layout, not from drawn layers, and
        // so changes nothing. An unknown id and a group without a flow layout are refused with
        // different cases, so a script can tell them apart.
        if (op == u"blockLanes") {
            const QString blockId = idArgument(step, "block");
            const std::optional<CanvasSnapshot> &snapshot = shown.currentSnapshot();
            if (!snapshot)
                refuseStep("noSnapshot", QStringLiteral("the view shows no snapshot yet"));
            for (const GroupRecord &group : snapshot->groups) {
                if (group.id != blockId)
                    continue;
                const std::optional<FlowBlockLayout::Result> layout = DrawnFrames::flowLayoutResult(group, *snapshot);
                if (!layout)
                    refuseStep("notABlock", QStringLiteral("%1 is not an open block").arg(blockId));
                json lanes = json::array();
                for (const QRectF &lane : layout->laneFrames)
                    lanes.push_back(viewRect(lane));
                return json{{"lanes", lanes}};
            }
            refuseStep("noGroup", QStringLiteral("no group %1").arg(blockId));
        }
        // Not a panel step; run goes on to pointerStep.
        return std::nullopt;
    }

    /// The steps that press, move and release the pointer, change the held keys, and end or drop a drag.
    std::optional<json> pointerStep(const QString &op, const json &step, qsizetype depth)
    {
        if (op == u"press") {
            const QPointF at = pointArgument(step, "at");
            held = Impl::modifiersArgument(step);
            const int clicks = int(viewNumber(step, "clicks", 1.0));
            if (clicks < 1 || clicks > 3)
                refuseStep("invalidArgument", QStringLiteral("\"clicks\" is 1, 2 or 3"));
            // A full second passes before the press, longer than the usual double-click interval,
            // while the clicks within one step are 10 ms apart. With "clicks" 3 and the clock at
            // 1000 the presses carry 2000, 2010 and 2020.
            time += 1000;
            for (int i = 1; i < clicks; ++i) {
                // buttons must change before each call, since mouse() sends it as the state after
                // the event.
                buttons = Qt::LeftButton;
                mouse(QEvent::MouseButtonPress, at);
                buttons = Qt::NoButton;
                mouse(QEvent::MouseButtonRelease, at);
                time += 10;
            }
            // The last press gets no release, so the button stays down for the drag, flags and
            // release steps that follow.
            buttons = Qt::LeftButton;
            mouse(QEvent::MouseButtonPress, at);
            json result = after(depth);
            result["pointer"] = pointerState();
            return result;
        }
        if (op == u"drag") {
            const QPointF to = pointArgument(step, "to");
            const int steps = int(viewNumber(step, "steps", 2.0));
            // Also keeps the division below from meeting a zero.
            if (steps < 1 || steps > 1000)
                refuseStep("invalidArgument", QStringLiteral("\"steps\" is 1 to 1000"));
            // Copied once, because mouse() changes pointer with every move and the points below
            // are all measured from the start.
            const QPointF from = pointer;
            for (int i = 1; i <= steps; ++i) {
                time += 16;
                // Evenly spaced points that end on the target: from (0, 0) to (100, 40) in 2 steps
                // sends (50, 20) and (100, 40). The buttons go along as they are, so without a
                // press before it this is a plain move.
                mouse(QEvent::MouseMove, from + (to - from) * (double(i) / steps));
            }
            json result = after(depth);
            result["pointer"] = pointerState();
            return result;
        }
        // Lets go where the pointer is. The held modifiers stay as they are until the next press
        // or flags step.
        if (op == u"release") {
            buttons = Qt::NoButton;
            mouse(QEvent::MouseButtonRelease, pointer);
            json result = after(depth);
            result["pointer"] = pointerState();
            return result;
        }
        if (op == u"flags") {
            // Kept so that only real changes are sent: going from shift to ctrl and shift sends
            // one press of Control and nothing for Shift.
            const Qt::KeyboardModifiers before = held;
            held = Impl::modifiersArgument(step);
            // As the keyboard tells the view: one key event per modifier that changed.
            for (const auto &[flag, key] : {std::pair{Qt::ShiftModifier, Qt::Key_Shift}, std::pair{Qt::ControlModifier, Qt::Key_Control},
                                            std::pair{Qt::AltModifier, Qt::Key_Alt}}) {
                if ((before & flag) == (held & flag))
                    continue;
                // Press and release alike carry the modifiers as they are after the whole change,
                // not after this one key.
                QKeyEvent event((held & flag) ? QEvent::KeyPress : QEvent::KeyRelease, key, held);
                QApplication::sendEvent(&view(), &event);
            }
            // With the button down the pointer reports the new flags where it is, as the desktop does.
            if (buttons & Qt::LeftButton) {
                time += 16;
                mouse(QEvent::MouseMove, pointer);
            }
            json result = after(depth);
            result["pointer"] = pointerState();
            return result;
        }
        if (op == u"pointerState")
            return pointerState();
        if (op == u"frames")
            return drawnFrames(step);
        if (op == u"endDrag") {
            // Ends the drag the canvas itself started through ViewDragRecorder; the pointer's own
            // drag ends with release.
            if (!drags->ended)
                refuseStep("noDrag", QStringLiteral("no drag out of the canvas is under way"));
            // The callback is taken out before it is called. A second endDrag is then refused, and
            // a drag started from within the callback keeps its own.
            std::exchange(drags->ended, {})();
            json result = after(depth);
            result["pointer"] = pointerState();
            return result;
        }
        if (op == u"drop")
            return drop(step, depth);
        // No step of this player; run passes the empty answer to its caller.
        return std::nullopt;
    }
};

// Builds the window with the canvas host and the calendar column, puts the recorders in place and
// only then shows it, so nothing the view does on screen goes by unrecorded. On return the view
// has settled once and the log is empty.
ViewPlayer::ViewPlayer(std::shared_ptr<SessionCoordinator> coordinator, QSize size, std::function<void()> settle)
    : d(std::make_unique<Impl>())
{
    d->coordinator = std::move(coordinator);
    d->settle = std::move(settle);
    d->window = std::make_unique<QWidget>();
    d->window->resize(size);
    // Uses d->coordinator, as the parameter of that name has been moved from by now.
    d->host = new CanvasHostView(d->coordinator, nullptr, {}, nullptr, d->window.get());
    d->host->setGeometry(QRect(QPoint(), size));
    // The day drawer lives outside the canvas, at the trailing edge as in the window.
    d->calendarHost = new CalendarPanelHost(d->window.get());
    // 14 from the top and right edges and 330 wide. A window of 1200 by 900 puts it at x 856 with
    // height 738; one lower than 162 gives height 0 instead of a negative one.
    d->calendarHost->setGeometry(size.width() - 14 - 330, 14, 330, std::max(size.height() - 162, 0));
    d->calendarHost->setCoordinator(d->coordinator.get());
    // Nothing leaves the run: folders are chosen by the script, files are revealed and opened only on paper.
    Impl *impl = d.get();
    // Answers with whatever the current menuTrigger step put in nextPick; an empty one reads as a
    // cancelled choice.
    d->host->contextMenu()->pickFolder = [impl] { return impl->nextPick; };
    d->host->contextMenu()->revealFiles = [impl](const QStringList &paths) { impl->revealed += paths; };
    // True tells the menu that the file was opened, so it carries on as after a success.
    d->host->contextMenu()->openFile = [impl](const QString &path) {
        impl->opened.append(path);
        return true;
    };
    // Every call the view makes on its delegate is written down on its way through.
    CanvasView &shown = d->view();
    // The view holds its delegate weakly, as lock() shows. The recorder therefore needs the owner
    // it gets in d->recorder, or it would be gone at once; it is given the former delegate to pass
    // the calls on to.
    if (const std::shared_ptr<CanvasViewDelegate> inner = shown.delegate.lock()) {
        d->recorder = std::make_shared<RecordingCanvasDelegate>(inner);
        shown.delegate = d->recorder;
    }
    d->host->controller()->setDragSessionStarter(d->drags);
    d->window->show();
    d->settle();
    // Drops the calls made while the view first came up, so the first step reports only its own.
    if (d->recorder)
        d->recorder->takeCalls();
}

// The widgets go by hand while the rest of Impl is still whole. Left to the members' own order,
// the recorders and logs would be destroyed before the window and its children, whose callbacks
// and pointers refer to them. Deleting a child takes it off its parent, so the window does not
// delete it again.
ViewPlayer::~ViewPlayer()
{
    d->menu.reset();
    delete d->calendarHost;
    delete d->host;
    d->window.reset();
}

bool ViewPlayer::available()
{
    return true;
}

// Carries out one step. A result means it was done, nullopt means the operation is unknown, and a
// step that cannot be done leaves as a thrown ViewStepError.
std::optional<json> ViewPlayer::run(const QString &op, const json &step)
{
    CanvasView &view = d->view();
    // Taken before the step acts; after() compares it with the later depth to name the history
    // entries the step added.
    const qsizetype depth = d->coordinator->history().canvasUndoStack().size();
    if (op == u"setViewport") {
        // Without "scale" the present one is kept, while x and y are required. The offset given to
        // the view is in view points, so x 100 and y 50 at scale 2 become (-200, -100).
        const double scale = viewNumber(step, "scale", view.viewportScale());
        // Refused rather than clamped, so that a script sees the scale it asked for or an error.
        if (scale < CanvasViewportState::minimumScale || scale > CanvasViewportState::maximumScale) {
            refuseStep("invalidArgument", QStringLiteral("\"scale\" must be between %1 and %2")
                                              .arg(CanvasViewportState::minimumScale)
                                              .arg(CanvasViewportState::maximumScale));
        }
        // x and y: the canvas point at the view's top left corner.
        view.setViewport(scale, -QPointF(viewNumber(step, "x"), viewNumber(step, "y")) * scale);
        d->settle();
        const QRectF visible = view.visibleCanvasRect();
        // A viewport set by the script is no news of the steps after it.
        if (d->recorder)
            d->recorder->takeCalls();
        return json{{"scale", view.viewportScale()},
                    {"visible", viewRect(visible)}};
    }
    if (op == u"contextMenu") {
        const QPointF at = d->pointArgument(step, "at");
        // Replaces a menu left open by an earlier step. Where menuAt gives none, the result has a
        // null menu and a following menuTrigger is refused.
        d->menu = d->host->contextMenu()->menuAt(at);
        json result = d->after(depth);
        result["menu"] = d->menu ? d->menuJson(*d->menu) : json(nullptr);
        return result;
    }
    if (op == u"menuTrigger") {
        // A missing "path" arrives as null and is refused as not being a list.
        QAction *item = d->findItem(step.value("path", json()));
        if (item->menu())
            refuseStep("noItem", QStringLiteral("the path ends on a submenu"));
        // The tooltip serves as the message where there is one, since it can say why the item is
        // off.
        if (!item->isEnabled())
            refuseStep("disabled", item->toolTip().isEmpty() ? QStringLiteral("the item is disabled") : item->toolTip());
        const auto pick = step.find("pick");
        // Set anew by each trigger, so a folder chosen for an earlier item is never used again;
        // without "pick" a folder choice is cancelled.
        d->nextPick = pick != step.end() && pick->is_string() ? std::optional(QString::fromStdString(pick->get<std::string>()))
                                                              : std::nullopt;
        // As the menu's own run does once the user chose: the item's box decides.
        d->host->contextMenu()->trigger(*item);
        // Only now, because item belongs to this menu and had to live through the trigger.
        d->menu.reset();
        return d->after(depth);
    }
    if (op == u"key") {
        const int key = Impl::keyArgument(step);
        const bool release = step.value("release", false);
        const bool repeat = step.value("repeat", false);
        // Space carries its text as a typed space does; the other keys go without text. The
        // modifiers are those of this step, so ones set by a flags step have to be named again
        // here.
        QKeyEvent event(release ? QEvent::KeyRelease : QEvent::KeyPress, key, Impl::modifiersArgument(step),
                        key == Qt::Key_Space ? QStringLiteral(" ") : QString(), repeat);
        QApplication::sendEvent(&view, &event);
        json result = d->after(depth);
        // Reads false when the key was ignored, which is how Qt marks a key that nobody handled.
        result["accepted"] = event.isAccepted();
        return result;
    }
    // Moves over the canvas with no button and no modifiers, outside the scripted pointer: a later
    // drag still starts where the last scripted event was. It does not go through after(), so
    // delegate calls made meanwhile stay recorded until a later step takes them.
    if (op == u"hover") {
        const QPointF at = d->pointArgument(step, "at");
        QMouseEvent event(QEvent::MouseMove, at, view.viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &event);
        CanvasController &controller = *d->host->controller();
        const std::optional<QString> &hovered = controller.selection().hoveredCardId;
        return json{{"toolTip", controller.hoverToolTip().toStdString()},
                    {"port", controller.portCardId() ? json(controller.portCardId()->toStdString()) : json(nullptr)},
                    {"hover", hovered ? json(hovered->toStdString()) : json(nullptr)},
                    {"tileNameTag", controller.tileNameTagCardId() ? json(controller.tileNameTagCardId()->toStdString())
                                                                   : json(nullptr)},
                    {"cursor", int(view.viewport()->cursor().shape())}};
    }
    if (op == u"edges") {
        // What the canvas draws between cards now: the links shown and, per relation group, its visible edges.
        d->settle();
        CanvasController &controller = *d->host->controller();
        controller.syncWithView();
        const AssociationEdgeBoard &edges = controller.edges();
        json links = json::array();
        const std::optional<CanvasSnapshot> &snapshot = view.currentSnapshot();
        if (snapshot) {
            for (const AssociationRecord &association : snapshot->associations) {
                // An association without a layer, or with a hidden one, is not drawn and so not
                // listed.
                const AssociationEdgeLayer *layer = edges.edgeLayer(association.id);
                if (layer && !layer->isHidden())
                    links.push_back(association.id.toStdString());
            }
        }
        // Groups whose edges are not visible are left out, not listed as empty.
        json clusters = json::object();
        for (auto it = edges.assertedClusterBuilds().cbegin(); it != edges.assertedClusterBuilds().cend(); ++it) {
            if (it->visible)
                clusters[it.key().toStdString()] = command_json::sortedIds(it->visibleEdgeIds);
        }
        return json{{"showAll", edges.showAllAssociations()},
                    {"links", links},
                    {"clusters", clusters},
                    {"peers", command_json::sortedIds(edges.peerHighlightedCardIds())}};
    }
    // Aligns the named cards without any menu, so an open one stays as it is for a later
    // menuTrigger.
    if (op == u"align") {
        const std::optional<AlignmentAction> action =
            alignmentActionFromName(QString::fromStdString(step.value("action", std::string())));
        if (!action)
            refuseStep("invalidArgument", QStringLiteral("unknown alignment"));
        const auto cards = step.find("cards");
        if (cards == step.end() || !cards->is_array())
            refuseStep("invalidArgument", QStringLiteral("\"cards\" must be a list of card ids"));
        // Repeated ids fold into one. They are not checked against the snapshot here.
        QSet<QString> ids;
        for (const json &id : *cards) {
            if (!id.is_string())
                refuseStep("invalidArgument", QStringLiteral("\"cards\" must be a list of card ids"));
            ids.insert(QString::fromStdString(id.get<std::string>()));
        }
        d->host->contextMenu()->performAlign(*action, ids);
        return d->after(depth);
    }
    // Opens a menu for a named target instead of a point, and leaves it for menuTrigger just as
    // contextMenu does.
    if (op == u"actionMenu") {
        const std::optional<CanvasMenuTarget> target = d->targetArgument(step);
        const std::string context = step.value("context", std::string("menu"));
        // No target means no menu. The "destination" menu exists for groups alone, so a card or
        // the canvas gives a null menu there and not an error.
        if (context == "menu")
            d->menu = target ? d->host->contextMenu()->buildActionMenu(*target) : nullptr;
        else if (context == "destination")
            d->menu = target && target->kind == CanvasMenuTarget::Kind::Group
                          ? d->host->contextMenu()->groupDestinationMenu(target->groupId)
                          : nullptr;
        else
            refuseStep("invalidArgument", QStringLiteral("\"context\" is \"menu\" or \"destination\""));
        json result = d->after(depth);
        result["menu"] = d->menu ? d->menuJson(*d->menu) : json(nullptr);
        return result;
    }
    // An empty answer means only that the operation is not a panel step, so the pointer steps are
    // asked last and their answer, empty or not, is final.
    if (std::optional<json> result = d->panelStep(op, step, depth))
        return result;
    return d->pointerStep(op, step, depth);
}

#else

// Empty, yet it has to be defined before the destructor below, which needs the complete type to
// delete what d owns.
struct ViewPlayer::Impl
{
};

// Takes the same arguments and drops them; no window is made.
ViewPlayer::ViewPlayer(std::shared_ptr<SessionCoordinator>, QSize, std::function<void()>) {}
ViewPlayer::~ViewPlayer() = default;

bool ViewPlayer::available()
{
    return false;
}

// Gives the same answer as an unknown operation does in the full build, so callers tell the two
// cases apart through available().
std::optional<json> ViewPlayer::run(const QString &, const json &)
{
    return std::nullopt;
}

#endif

// Compiled in both builds. The result is the error message and nullopt is success, the reverse of
// what an optional often means. On an error modifiers may hold part of the list: ["shift", "x"]
// fails with Shift already set, so it should be used only after nullopt.
std::optional<QString> readStepModifiers(const json &step, Qt::KeyboardModifiers &modifiers)
{
    // Cleared first, so a step without "modifiers" means none held rather than whatever the caller
    // had there.
    modifiers = {};
    const auto it = step.find("modifiers");
    if (it == step.end())
        return std::nullopt;
    if (!it->is_array())
        return QStringLiteral("\"modifiers\" must be a list");
    for (const json &name : *it) {
        // An entry that is not text matches no name and gets the same message as an unknown one.
        const std::string text = name.is_string() ? name.get<std::string>() : std::string();
        if (text == "ctrl")
            modifiers |= Qt::ControlModifier;
        else if (text == "shift")
            modifiers |= Qt::ShiftModifier;
        else if (text == "alt")
            modifiers |= Qt::AltModifier;
        else
            return QStringLiteral("modifiers are \"ctrl\", \"shift\" and \"alt\"");
    }
    return std::nullopt;
}

} // namespace zelvo::kitctl
