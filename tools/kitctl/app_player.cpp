// `kitctl app play --db FILE [--space ID] [--now ISO] [--settings FILE] < script.json`: the application model and its
// main window, offscreen, on a manual clock starting at --now, with the preferences of --settings (a private empty
// file when absent, so the user's own are never read or written). --space opens that space; without it the model
// launches as the application does. Runs a JSON list of operations and prints one JSON line per operation.
//
// Widgets are named by their accessibility identifier (accessible name) or object name, in any window of the
// application (the main window, the quick preview panel, open menus). Points ("at": {"x", "y"}) are in the widget's
// coordinates and default to its centre; with "card" in place of "widget" the target is the card on the canvas and
// the point is in canvas units from the card's top left corner (default: its upper middle).
//   click {"widget" | "card", "at"?, "button"?: "left" | "right", "modifiers"?: ["ctrl", "shift", "alt"],
//          "clicks"?: 1 | 2}     pressed and released through the window system; a right click prints the context
//                                menu it opened ("menu") and closes it
//   type {"text", "widget"?}     types into the widget (else the focused one)
//   key {"key", "widget"?}       one key with its modifiers as a key sequence names it ("Ctrl+Y", "Escape", "Left")
//   hover {"widget" | "card", "at"?}
//                                moves the pointer there; prints the widget under it and the tool tip shown
//   menu {"path"?: [titles]}     the menu bar's menus with their entries (or the entries of one menu)
//   menu {"choose": [titles]}    chooses an item of the menu bar
//   menu {"widget" | "card", "at"?, "choose"?: [titles]}
//                                the context menu there: its entries, and the item chosen from it
//   command {"id", "variant"?}   runs the menu bar's item of the registered command, as choosing it does
//   widgets {"under"}            the widget and everything in it: class, name, text, tool tip, enabled, visible,
//                                opacity, frame, checked states, item rows
//   grab {"widget"?, "out"}      a PNG of the widget (the main window by default)
// The previews:
//   openQuickLook {"cards"}      opens the quick preview of the cards' files; prints the panel
//   togglePreviewIsland          shows or hides the preview island of the selected card
//   quickPreview {"key"?}        sends the key to the quick preview panel, then prints its title, position and
//                                buttons
//   mediaPlayback                the card playing in place on the canvas, and whether it plays
//   toggleMediaPlayback {"card"} plays or pauses the card's media in place, as a click on its badge does
// Space settings:
//   presentWorkspaceEditor {"space"}
//                                opens the space's settings panel (read under "sessionWindow.spaceEditor"); prints
//                                the space being edited and whether the panel shows
//   removalMessage {"space"}     the text the space's removal confirmation would show
//   search, searchOpen, searchRefresh, searchMoveFocus, goToFocusedSearchResult, idle: see app_player_search.h
// Any other operation is a `kitctl session play` operation on the open space (with its "wait" moving the manual
// clock). Every line also carries what the application handed the desktop ("opened", "revealed"; nothing is opened)
// and the dialogs and menus that waited in a loop of their own, which are closed at once ("closedWindows"); panels
// asking for folders or files answer as cancelled. The settings window belongs to the executable: the tabs it was
// asked for are listed ("settingsRequested", "" for the stored tab).
// A refused operation prints {"op", "error": {"case", "message"}} and the player goes on.

#include "tools/kitctl/app_player_desktop.h"
#include "tools/kitctl/app_player_search.h"
#include "tools/kitctl/app_player_widgets.h"
#include "tools/kitctl/kitctl.h"
#include "tools/kitctl/script_space.h"
#include "tools/kitctl/view_player.h"

#include "app/preview/document_web_view.h"
#include "app/preview/fallback_preview_view.h"
#include "app/preview/file_preview_view.h"
#include "app/preview/file_quick_preview.h"
#include "app/preview/media_preview_player.h"
#include "app/preview/preview_island.h"
#include "app/preview/preview_unavailable_view.h"
#include "app/shell/app_command_id.h"
#include "app/shell/app_menu_bar.h"
#include "app/shell/app_model.h"
#include "app/shell/launch_model.h"
#include "app/shell/main_window.h"
#include "app/window/canvas_area.h"
#include "app/window/canvas_host_view.h"
#include "app/window/compare_overlay.h"
#include "app/window/island_header.h"
#include "app/window/session_window.h"
#include "kit/base/clock.h"
#include "kit/base/named_pools.h"
#include "kit/base/preferences.h"
#include "kit/onboarding/onboarding_state.h"
#include "kit/telemetry/telemetry_preferences.h"
#include "kit/canvas_view/canvas_context_menu.h"
#include "kit/canvas_view/canvas_media_playback.h"
#include "kit/canvas_view/canvas_view.h"
#include "kit/canvas_view/card_layer.h"
#include "kit/canvas_view/media_playback_arbiter.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/coordinator/view_requests/view_requests.h"
#include "kit/shelf/shelf_store.h"
#include "kit/base/json_nesting.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSaveFile>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QWindow>

#include <memory>

#include <nlohmann/json.hpp>

#include <iostream>
#include <iterator>

namespace zelvo::kitctl {

namespace {

using nlohmann::json;

const char *const kAppPlayUsage =
    "usage: kitctl app play --db FILE [--space ID] [--now ISO] [--settings FILE] < script.json\n";

/// A refused application step: reported as its own JSON line, and the script goes on.
struct AppStepError
{
    std::string errorCase;
    QString message;
};

[[noreturn]] void refuseAppStep(const char *errorCase, const QString &message)
{
    throw AppStepError{errorCase, message};
}

std::string appText(const QString &value)
{
    return value.toStdString();
}

QString stepText(const json &step, const char *name)
{
    const auto it = step.find(name);
    if (it == step.end() || !it->is_string())
        refuseAppStep("invalidArgument", QStringLiteral("\"%1\" must be a text").arg(QLatin1String(name)));
    return QString::fromStdString(it->get<std::string>());
}

QStringList stepTitles(const json &step, const char *name)
{
    QStringList titles;
    const auto it = step.find(name);
    if (it == step.end())
        return titles;
    if (!it->is_array() || it->empty())
        refuseAppStep("invalidArgument", QStringLiteral("\"%1\" must be a list of titles").arg(QLatin1String(name)));
    for (const json &title : *it) {
        if (!title.is_string())
            refuseAppStep("invalidArgument", QStringLiteral("\"%1\" must be a list of titles").arg(QLatin1String(name)));
        titles.append(QString::fromStdString(title.get<std::string>()));
    }
    return titles;
}

Qt::KeyboardModifiers stepModifiers(const json &step)
{
    Qt::KeyboardModifiers modifiers;
    if (const std::optional<QString> malformed = readStepModifiers(step, modifiers))
        refuseAppStep("invalidArgument", *malformed);
    return modifiers;
}

/// One key and its modifiers, named as a key sequence names them.
QKeyCombination stepKey(const json &step)
{
    const QString name = stepText(step, "key");
    const QKeySequence sequence = QKeySequence::fromString(name, QKeySequence::PortableText);
    if (sequence.count() != 1 || sequence[0].key() == Qt::Key_unknown)
        refuseAppStep("invalidArgument", QStringLiteral("\"key\" names one key, like \"Ctrl+Y\" or \"Escape\": %1").arg(name));
    return sequence[0];
}

/// A widget and a point in it.
struct WidgetPoint
{
    QWidget *widget = nullptr;
    QPoint at;
};

/// The state of a context menu being read while the menu's own loop runs.
struct MenuCapture
{
    bool expired = false;
    bool opened = false;
    json entries;
    std::optional<AppStepError> refusal;
};

// Command line ------------------------------------------------------------------------------------------------------

CommandSpec appPlaySpec()
{
    CommandSpec spec;
    spec.usage = QString::fromLatin1(kAppPlayUsage);
    spec.valueOptions = {QStringLiteral("space"), QStringLiteral("now"), QStringLiteral("settings")};
    return spec;
}

QDateTime startTime(const std::optional<QString> &text)
{
    if (!text)
        return ManualClock().now();
    QDateTime start = QDateTime::fromString(*text, Qt::ISODateWithMs);
    if (!start.isValid())
        start = QDateTime::fromString(*text, Qt::ISODate);
    if (!start.isValid())
        throw UsageError(QStringLiteral("--now takes a date and time like 2024-05-01T10:00:00Z, not \"%1\"").arg(*text));
    return start;
}

// The player --------------------------------------------------------------------------------------------------------

class AppPlayer
{
public:
    AppPlayer(const std::shared_ptr<DatabaseQueue> &db, Preferences &preferences, const QDateTime &start,
              const std::optional<QString> &spaceId)
        : m_clock(std::make_shared<ManualClock>(start))
        , m_desktop(std::make_shared<RecordedDesktop>())
    {
        AppModel::Services services;
        services.clock = m_clock;
        services.makeCoordinator = [clock = m_clock, desktop = m_desktop](
                                       const std::shared_ptr<DatabaseQueue> &queue, const QString &id,
                                       const QDateTime &baseline, std::optional<PreparedWorkspaceCanvas> prepared) {
            SessionCoordinator::Services space;
            space.clock = clock;
            space.systemFileActions = desktop;
            space.shelfPlacementWriter = std::make_shared<ShelfStore>();
            return SessionCoordinator::create(queue, id, baseline, std::move(space), std::move(prepared));
        };
        m_model = makeLaunchModel(db, preferences, std::move(services));
        // Panels that ask for folders or files answer as cancelled: nothing waits on a person.
        SourcePanelClient panels{.open = [this](QWidget *, SourcePanelClient::Panel, SourcePanelClient::Answer answer) {
            m_closedWindows.push_back(json{{"class", "SourcePanel"}});
            QTimer::singleShot(0, [answer = std::move(answer)] { answer({}); });
        }};
        m_window = std::make_unique<MainWindow>(nullptr, std::move(panels));
        m_window->setModel(m_model);
        // The settings window: the executable owns it, so a request for it is only reported.
        QObject::connect(m_window.get(), &MainWindow::settingsRequested, [this](const QString &tab) {
            m_settingsRequests.push_back(tab.toStdString());
        });
        if (spaceId)
            m_model->openWorkspace(*spaceId);
        m_window->show();
        m_window->activateWindow();
        // Dialogs and stray menus are closed as soon as they appear, so no step waits on them.
        m_guard.setInterval(20);
        QObject::connect(&m_guard, &QTimer::timeout, [this] { closeStrayWindows(); });
        m_guard.start();
        settle();
    }

    ~AppPlayer()
    {
        m_guard.stop();
        m_window.reset();
        m_model.reset();
        ScriptSpace::settleEvents();
    }

    json runStep(const json &step)
    {
        if (!step.is_object() || !step.contains("op") || !step.at("op").is_string())
            return json{{"op", ""},
                        {"error", {{"case", "invalidOperation"}, {"message", "each operation is an object with a text \"op\""}}}};
        const QString op = QString::fromStdString(step.at("op").get<std::string>());
        json line;
        try {
            std::optional<json> result = runApplicationStep(op, step);
            if (result) {
                settle();
                line = std::move(*result);
                line["op"] = appText(op);
            } else {
                line = runSpaceStep(op, step);
            }
        } catch (const AppStepError &error) {
            line = json{{"op", appText(op)}, {"error", {{"case", error.errorCase}, {"message", appText(error.message)}}}};
        }
        const json handed = m_desktop->take();
        for (const auto &[key, value] : handed.items())
            line[key] = value;
        if (!m_closedWindows.empty())
            line["closedWindows"] = std::exchange(m_closedWindows, json::array());
        // The settings window
        if (!m_settingsRequests.empty())
            line["settingsRequested"] = std::exchange(m_settingsRequests, json::array());
        return line;
    }

private:
    void settle()
    {
        ScriptSpace::settleEvents();
        if (m_window)
            m_window->menus()->refresh();
        ScriptSpace::settleEvents();
    }

    SessionCoordinator *coordinator() const { return m_model ? m_model->coordinator().get() : nullptr; }

    SessionCoordinator &requireSpace() const
    {
        if (!coordinator())
            refuseAppStep("noOpenSpace", QStringLiteral("no space is open"));
        return *coordinator();
    }

    CanvasView *canvasView() const
    {
        SessionWindow *session = m_window->sessionWindow();
        CanvasArea *area = session ? session->canvasArea() : nullptr;
        CanvasHostView *host = area ? area->host() : nullptr;
        return host && !host->isRetired() ? host->canvasView() : nullptr;
    }

    /// A session play step on the open space.
    json runSpaceStep(const QString &op, const json &step)
    {
        if (!coordinator())
            return json{{"op", appText(op)},
                        {"error", {{"case", "noOpenSpace"}, {"message", appText(QStringLiteral("unknown operation %1, or no space is open").arg(op))}}}};
        const std::unique_ptr<ScriptSpace> space = ScriptSpace::attach(m_model->coordinator(), m_clock);
        json line = playScriptStep(*space, step);
        settle();
        return line;
    }

    std::optional<json> runApplicationStep(const QString &op, const json &step)
    {
        if (op == u"click")
            return click(step);
        if (op == u"type")
            return type(step);
        if (op == u"key")
            return key(step);
        if (op == u"hover")
            return hover(step);
        if (op == u"menu")
            return menu(step);
        if (op == u"command")
            return command(step);
        if (op == u"widgets")
            return json{{"widgets", AppWidgets::tree(*namedWidget(stepText(step, "under")))}};
        if (op == u"grab")
            return grab(step);
        if (std::optional<json> line = workspaceStep(op, step))
            return line;
        // Search across spaces and the idle chrome.
        if (std::optional<json> line = searchPlayStep(*m_model, *m_clock, m_window.get(), [this] { settle(); }, op, step))
            return line;
        return previewStep(op, step);
    }

    // Finding widgets and points ---------------------------------------------------------------------------------

    QWidget *namedWidget(const QString &identifier) const
    {
        QWidget *widget = AppWidgets::find(identifier);
        if (!widget)
            refuseAppStep("noWidget", QStringLiteral("no widget is named %1").arg(identifier));
        return widget;
    }

    QWidget *focusedWidget() const
    {
        if (QWidget *focused = QApplication::focusWidget())
            return focused;
        if (QWidget *active = QApplication::activeWindow())
            return active;
        return m_window.get();
    }

    /// The point a step names: in a widget, or on a card of the canvas.
    WidgetPoint target(const json &step) const
    {
        const auto at = step.find("at");
        if (at != step.end() && (!at->is_object() || !(*at).contains("x") || !(*at)["x"].is_number()
                                 || !(*at).contains("y") || !(*at)["y"].is_number()))
            refuseAppStep("invalidArgument", QStringLiteral("\"at\" must be {\"x\", \"y\"}"));
        const std::optional<QPointF> point =
            at != step.end() ? std::optional(QPointF((*at)["x"].get<double>(), (*at)["y"].get<double>())) : std::nullopt;
        if (step.contains("card"))
            return cardPoint(stepText(step, "card"), point);
        QWidget *widget = namedWidget(stepText(step, "widget"));
        if (!widget->isVisible())
            refuseAppStep("hidden", QStringLiteral("%1 is not shown").arg(widget->objectName()));
        return {widget, point ? point->toPoint() : widget->rect().center()};
    }

    WidgetPoint cardPoint(const QString &cardId, const std::optional<QPointF> &offset) const
    {
        CanvasView *view = canvasView();
        if (!view)
            refuseAppStep("noCanvas", QStringLiteral("no canvas is shown"));
        CardLayer *layer = view->ensureCardLayer(cardId);
        if (!layer)
            refuseAppStep("noCard", QStringLiteral("the canvas shows no card %1").arg(cardId));
        const QRectF frame = layer->modelFrame();
        const QPointF inCard = offset.value_or(QPointF(frame.width() / 2, std::min(24.0, frame.height() / 4)));
        const QPoint at = view->viewPoint(frame.topLeft() + inCard).toPoint();
        if (!view->viewport()->rect().contains(at))
            refuseAppStep("offCanvas", QStringLiteral("card %1 is outside the visible canvas (reveal it first)").arg(cardId));
        return {view->viewport(), at};
    }

    // Pointer and keys -------------------------------------------------------------------------------------------

    json click(const json &step)
    {
        const WidgetPoint point = target(step);
        const std::string button = step.value("button", std::string("left"));
        if (button != "left" && button != "right")
            refuseAppStep("invalidArgument", QStringLiteral("\"button\" is \"left\" or \"right\""));
        const int clicks = step.value("clicks", 1);
        if (clicks != 1 && clicks != 2)
            refuseAppStep("invalidArgument", QStringLiteral("\"clicks\" is 1 or 2"));
        const Qt::KeyboardModifiers modifiers = stepModifiers(step);
        if (button == "right") {
            const json entries = captureContextMenu(point, modifiers, {});
            return json{{"menu", entries}};
        }
        QWindow *window = windowOf(point.widget);
        const QPoint inWindow = point.widget->mapTo(point.widget->window(), point.at);
        // Named before the click: what it clicks may close and delete itself.
        const QString clicked = nameUnder(point);
        if (clicks == 2)
            QTest::mouseDClick(window, Qt::LeftButton, modifiers, inWindow);
        else
            QTest::mouseClick(window, Qt::LeftButton, modifiers, inWindow);
        return json{{"widget", appText(clicked)}};
    }

    json key(const json &step)
    {
        const QKeyCombination combination = stepKey(step);
        QWidget *target = step.contains("widget") ? namedWidget(stepText(step, "widget")) : focusedWidget();
        if (step.contains("widget"))
            target->setFocus(Qt::OtherFocusReason);
        target->window()->activateWindow();
        // Named before the key: Escape or Return may close the panel it reaches.
        const QString name = target->objectName();
        QTest::keyClick(target, combination.key(), combination.keyboardModifiers());
        return json{{"widget", appText(name)}};
    }

    /// Types the text as a person does: printable ASCII key by key, any other run of characters committed at once
    /// as an input method commits what was composed.
    json type(const json &step)
    {
        QWidget *target = step.contains("widget") ? namedWidget(stepText(step, "widget")) : focusedWidget();
        target->setFocus(Qt::OtherFocusReason);
        const QString name = target->objectName();
        const QPointer<QWidget> typedInto(target);
        const QString text = stepText(step, "text");
        for (qsizetype start = 0; start < text.size() && typedInto;) {
            const auto isKey = [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7f; };
            qsizetype end = start;
            const bool keys = isKey(text.at(start));
            while (end < text.size() && isKey(text.at(end)) == keys)
                ++end;
            if (keys) {
                for (qsizetype i = start; i < end && typedInto; ++i)
                    QTest::keyClick(typedInto.data(), text.at(i).toLatin1());
            } else {
                QWidget *receiver = typedInto->focusWidget() ? typedInto->focusWidget() : typedInto.data();
                QInputMethodEvent composed;
                composed.setCommitString(text.mid(start, end - start));
                QApplication::sendEvent(receiver, &composed);
            }
            start = end;
        }
        return json{{"widget", appText(name)}};
    }

    json hover(const json &step)
    {
        const WidgetPoint point = target(step);
        QWidget *top = point.widget->window();
        const QPoint inWindow = point.widget->mapTo(top, point.at);
        QTest::mouseMove(windowOf(point.widget), inWindow);
        settle();
        QWidget *under = top->childAt(inWindow);
        if (!under)
            under = top;
        QHelpEvent help(QEvent::ToolTip, under->mapFrom(top, inWindow), top->mapToGlobal(inWindow));
        QApplication::sendEvent(under, &help);
        settle();
        json result{{"widget", appText(nameUnder({under, {}}))}};
        result["toolTip"] = QToolTip::isVisible() ? json(appText(QToolTip::text())) : json(nullptr);
        QToolTip::hideText();
        return result;
    }

    /// The window a widget is drawn in, shown.
    QWindow *windowOf(QWidget *widget) const
    {
        QWidget *top = widget->window();
        if (!top->windowHandle())
            refuseAppStep("hidden", QStringLiteral("%1 is not in a shown window").arg(widget->objectName()));
        return top->windowHandle();
    }

    /// The name of the widget at the point, or of its nearest named ancestor.
    static QString nameUnder(const WidgetPoint &point)
    {
        QWidget *widget = point.widget;
        if (QWidget *child = point.widget->childAt(point.at))
            widget = child;
        for (; widget; widget = widget->parentWidget()) {
            if (!widget->accessibleName().isEmpty())
                return widget->accessibleName();
            if (!widget->objectName().isEmpty() && !widget->objectName().startsWith(u"qt_"))
                return widget->objectName();
        }
        return {};
    }

    // Menus ------------------------------------------------------------------------------------------------------

    json menu(const json &step)
    {
        const QStringList choose = stepTitles(step, "choose");
        if (step.contains("widget") || step.contains("card")) {
            const json entries = captureContextMenu(target(step), stepModifiers(step), choose);
            return json{{"menu", entries}};
        }
        m_window->menus()->refresh();
        QMenuBar &bar = *m_window->menuBar();
        if (!choose.isEmpty()) {
            QAction *item = AppWidgets::findItem(bar.actions(), choose);
            if (!item || item->menu())
                refuseAppStep("noItem", QStringLiteral("the menu bar has no item %1").arg(choose.join(QStringLiteral(" › "))));
            if (!item->isEnabled())
                refuseAppStep("disabled", item->toolTip().isEmpty() ? QStringLiteral("the item is disabled") : item->toolTip());
            item->trigger();
            return json{{"chosen", appText(AppWidgets::readableTitle(item->text()))}};
        }
        const QStringList path = stepTitles(step, "path");
        if (path.isEmpty())
            return json{{"menus", AppWidgets::menuBarEntries(bar)}};
        QAction *item = AppWidgets::findItem(bar.actions(), path);
        if (!item || !item->menu())
            refuseAppStep("noItem", QStringLiteral("the menu bar has no menu %1").arg(path.join(QStringLiteral(" › "))));
        return json{{"entries", AppWidgets::menuEntries(*item->menu())}};
    }

    /// Opens the context menu at the point as a right click does and reads it while its own loop runs: chooses the
    /// item of `choose`, else closes it. Null when no menu opened.
    json captureContextMenu(const WidgetPoint &point, Qt::KeyboardModifiers modifiers, const QStringList &choose)
    {
        auto capture = std::make_shared<MenuCapture>();
        // Polled from the menu's own loop until it shows.
        QTimer poll;
        poll.setInterval(0);
        // Read at once, answered once the menu's own loop runs (a menu closed while it is still being shown would
        // leave that loop waiting for good).
        QElapsedTimer seen;
        QObject::connect(&poll, &QTimer::timeout, [capture, choose, &poll, &seen] {
            QPointer<QMenu> shown = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!shown || !shown->isVisible())
                return;
            if (!capture->opened) {
                capture->opened = true;
                capture->entries = AppWidgets::menuEntries(*shown);
                seen.start();
                return;
            }
            if (seen.elapsed() < 50)
                return;
            poll.stop();
            if (choose.isEmpty())
                QTest::keyClick(shown, Qt::Key_Escape);
            else
                chooseInMenu(*shown, choose, *capture);
        });
        poll.start();
        m_readingMenu = true;
        // The window system turns the right click into the request for a context menu.
        QWindow *window = windowOf(point.widget);
        QTest::mouseClick(window, Qt::RightButton, modifiers, point.widget->mapTo(point.widget->window(), point.at));
        m_readingMenu = false;
        poll.stop();
        capture->expired = true;
        if (capture->refusal)
            throw *capture->refusal;
        if (!choose.isEmpty() && !capture->opened)
            refuseAppStep("noMenu", QStringLiteral("no menu opened there"));
        return capture->opened ? capture->entries : json(nullptr);
    }

    /// Chooses the item of `path` in an open menu as the keyboard does, so that the menu's loop answers it.
    static void chooseInMenu(QMenu &top, const QStringList &path, MenuCapture &capture)
    {
        QMenu *level = &top;
        for (qsizetype depth = 0; depth < path.size(); ++depth) {
            QAction *item = AppWidgets::findItem(level->actions(), {path[depth]});
            const bool last = depth + 1 == path.size();
            if (!item || (last && item->menu()) || (!last && !item->menu())) {
                capture.refusal = AppStepError{"noItem", QStringLiteral("the menu has no item %1").arg(path.join(QStringLiteral(" › ")))};
                top.close();
                return;
            }
            if (!item->isEnabled()) {
                capture.refusal = AppStepError{"disabled", item->toolTip().isEmpty() ? QStringLiteral("the item is disabled") : item->toolTip()};
                top.close();
                return;
            }
            level->setActiveAction(item);
            if (!last)
                level = item->menu();
        }
        QTest::keyClick(level, Qt::Key_Return);
    }

    json command(const json &step)
    {
        const QString id = stepText(step, "id");
        const QString variant = step.contains("variant") ? stepText(step, "variant") : QString();
        m_window->menus()->refresh();
        QAction *item = m_window->menus()->action(AppCommandID::registered(id, variant));
        if (!item)
            refuseAppStep("notInMenus", QStringLiteral("the menus show no item for %1").arg(id));
        if (!item->isEnabled())
            refuseAppStep("disabled", item->toolTip().isEmpty() ? QStringLiteral("the item is disabled") : item->toolTip());
        item->trigger();
        return json{{"title", appText(AppWidgets::readableTitle(item->text()))}};
    }

    json grab(const json &step)
    {
        QWidget *widget = step.contains("widget") ? namedWidget(stepText(step, "widget")) : m_window.get();
        const QString path = stepText(step, "out");
        const QImage image = widget->grab().toImage();
        QSaveFile file(path);
        if (image.isNull() || !file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit())
            refuseAppStep("unwritable", QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
        return json{{"out", appText(path)}, {"width", image.width()}, {"height", image.height()}};
    }

    // Space settings -----------------------------------------------------------------------------------------------

    std::optional<json> workspaceStep(const QString &op, const json &step)
    {
        if (op == u"presentWorkspaceEditor") {
            m_model->presentWorkspaceEditor(stepText(step, "space"));
            settle();
            const std::optional<QString> editing = m_model->editingWorkspaceID();
            const QWidget *slot = AppWidgets::find(QStringLiteral("sessionWindow.spaceEditor"));
            const QWidget *panel = slot ? slot->findChild<QWidget *>(QStringLiteral("workspaceEditPanel")) : nullptr;
            return json{{"editing", editing ? json(appText(*editing)) : json(nullptr)},
                        {"panelShown", panel && panel->isVisible()}};
        }
        if (op == u"removalMessage") {
            const QString message = QCoro::waitFor(m_model->removalMessage(stepText(step, "space")));
            return json{{"removalMessage", appText(message)}};
        }
        return std::nullopt;
    }

    // Previews ---------------------------------------------------------------------------------------------------

    std::optional<json> previewStep(const QString &op, const json &step)
    {
        if (op == u"openQuickLook") {
            const QStringList listed = stepCardIds(step);
            requireSpace().viewRequests().openQuickLook(QSet<QString>(listed.begin(), listed.end()));
            settle();
            return json{{"quickPreview", quickPreviewJson()}};
        }
        if (op == u"quickPreview") {
            if (step.contains("key")) {
                const QKeyCombination combination = stepKey(step);
                FileQuickPreview *binding = quickPreviewBinding();
                QWidget *panel = binding ? binding->controller().panel() : nullptr;
                if (!panel)
                    refuseAppStep("noPanel", QStringLiteral("the quick preview panel is not open"));
                QTest::keyClick(panel, combination.key(), combination.keyboardModifiers());
                settle();
            }
            return json{{"quickPreview", quickPreviewJson()}};
        }
        if (op == u"togglePreviewIsland") {
            requireSpace().viewRequests().togglePreviewIsland();
            settle();
            waitForPreviewsDrawn();
            return previewIslandJson();
        }
        if (op == u"compare") {
            // With cards, compares them; without, reads the overlay back.
            if (step.contains("cards"))
                requireSpace().viewRequests().requestCompare(stepCardIds(step));
            settle();
            waitForPreviewsDrawn();
            return json{{"compare", compareJson()}};
        }
        if (op == u"mediaPlayback")
            return json{{"mediaPlayback", mediaPlaybackJson()}};
        if (op == u"toggleMediaPlayback") {
            const QString cardId = stepText(step, "card");
            CanvasView *view = canvasView();
            if (!view)
                refuseAppStep("noCanvas", QStringLiteral("no canvas is shown"));
            view->toggleMediaPlayback(cardId);
            settle();
            return json{{"mediaPlayback", mediaPlaybackJson()}};
        }
        return std::nullopt;
    }

    /// The card ids a step lists under "cards", in order.
    static QStringList stepCardIds(const json &step)
    {
        const auto cards = step.find("cards");
        if (cards == step.end() || !cards->is_array())
            refuseAppStep("invalidArgument", QStringLiteral("\"cards\" must be a list of card ids"));
        QStringList ids;
        for (const json &id : *cards) {
            if (!id.is_string())
                refuseAppStep("invalidArgument", QStringLiteral("\"cards\" must be a list of card ids"));
            ids.append(QString::fromStdString(id.get<std::string>()));
        }
        return ids;
    }

    /// Lets the previews of the window read their files and draw, for at most ten seconds.
    void waitForPreviewsDrawn()
    {
        QElapsedTimer waited;
        waited.start();
        const auto pending = [this] {
            const QList<FilePreviewView *> previews = m_window->findChildren<FilePreviewView *>();
            return std::any_of(previews.begin(), previews.end(),
                               [](const FilePreviewView *preview) { return preview->isVisible() && !preview->isDrawn(); });
        };
        while (pending() && waited.elapsed() < 10000)
            QTest::qWait(20);
        settle();
    }

    static json rectJson(const QRect &rect) { return json::array({rect.x(), rect.y(), rect.width(), rect.height()}); }

    /// Where a preview's content area lies and where its picture is drawn, in `frame`'s coordinates.
    static json previewPictureJson(QWidget *content, const QWidget *frame)
    {
        json picture{{"content", rectJson(QRect(content->mapTo(frame, QPoint(0, 0)), content->size()))},
                     {"drawn", nullptr}};
        const auto *preview = qobject_cast<FilePreviewView *>(content);
        const FallbackPreviewView *fallback = preview ? preview->embed()->fallbackView() : nullptr;
        if (fallback && fallback->showsPicture()) {
            const QRect drawn = fallback->pictureRect();
            picture["drawn"] = rectJson(QRect(fallback->mapTo(frame, drawn.topLeft()), drawn.size()));
        }
        return picture;
    }

    json compareJson() const
    {
        SessionWindow *session = m_window->sessionWindow();
        CanvasArea *area = session ? session->canvasArea() : nullptr;
        CompareOverlay *overlay = area ? area->compareOverlay() : nullptr;
        if (!overlay || !overlay->isVisible())
            return nullptr;
        json tiles = json::array();
        for (const QList<CompareTile *> &row : overlay->rows()) {
            for (CompareTile *tile : row) {
                json line{{"name", appText(tile->name())}, {"size", json::array({tile->width(), tile->height()})}};
                if (tile->content())
                    line.update(previewPictureJson(tile->content(), tile));
                tiles.push_back(line);
            }
        }
        return json{{"tiles", tiles}};
    }

    FileQuickPreview *quickPreviewBinding() const { return m_window->findChild<FileQuickPreview *>(); }

    json quickPreviewJson() const
    {
        const SessionCoordinator *space = coordinator();
        const std::optional<QUrl> url = space ? space->viewRequests().previewURL() : std::nullopt;
        json state{{"previewURL", url ? json(appText(url->toLocalFile())) : json(nullptr)}};
        FileQuickPreview *binding = quickPreviewBinding();
        QWidget *panel = binding ? binding->controller().panel() : nullptr;
        if (!panel || !panel->isVisible()) {
            state["panel"] = nullptr;
            return state;
        }
        QuickPreviewController &controller = binding->controller();
        json buttons = json::array();
        for (const QToolButton *button : {controller.previousButton(), controller.nextButton()}) {
            if (button)
                buttons.push_back(json{{"toolTip", appText(button->toolTip())}, {"enabled", button->isEnabled()}});
        }
        state["panel"] = json{{"title", appText(panel->windowTitle())},
                              {"position", controller.pageLabel() ? appText(controller.pageLabel()->text()) : ""},
                              {"buttons", buttons},
                              {"size", {panel->width(), panel->height()}}};
        return state;
    }

    json previewIslandJson() const
    {
        const ViewRequests &requests = requireSpace().viewRequests();
        const std::optional<FileRefRecord> ref = requests.previewIslandRef();
        json state{{"previewIslandAvailable", requests.previewIslandAvailable()},
                   {"previewIslandVisible", requests.previewIslandVisible()},
                   {"previewIslandRef", ref ? json(appText(ref->id)) : json(nullptr)}};
        const auto *island = qobject_cast<PreviewIsland *>(AppWidgets::find(QString::fromLatin1(PreviewIsland::identifier)));
        if (island && island->isVisible()) {
            state["island"] = json{{"title", island->header() ? appText(island->header()->title()) : ""},
                                   {"unavailable", island->unavailable() && island->unavailable()->isVisible()},
                                   {"width", island->width()}};
            if (island->preview())
                state["island"].update(previewPictureJson(island->preview(), island));
        } else {
            state["island"] = nullptr;
        }
        return state;
    }

    json mediaPlaybackJson() const
    {
        CanvasView *view = canvasView();
        const CanvasMediaPlayback *playback = view ? view->mediaPlayback() : nullptr;
        if (!playback)
            return json{{"card", nullptr}, {"playing", false}};
        const MediaPlaybackArbiter &arbiter = view->mediaArbiter ? *view->mediaArbiter : MediaPlaybackArbiter::shared();
        const std::optional<QString> &card = playback->hostedCardId();
        return json{{"card", card ? json(appText(*card)) : json(nullptr)},
                    {"playing", playback->isPlaying()},
                    {"picture", playback->pictureItem() != nullptr},
                    {"holdsPlayback", arbiter.currentParticipant() == playback}};
    }

    // Stray windows ----------------------------------------------------------------------------------------------

    /// Closes what holds a loop of its own (a dialog's or a menu's `exec`), which would wait for a person for good;
    /// a window that waits without one (a sheet opened with `open`) stays for the script to answer.
    void closeStrayWindows()
    {
        if (QThread::currentThread()->loopLevel() == 0)
            return;
        if (QWidget *modal = QApplication::activeModalWidget()) {
            m_closedWindows.push_back(strayJson(*modal));
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();
            else
                modal->close();
        }
        if (m_readingMenu)
            return;
        if (QWidget *popup = QApplication::activePopupWidget()) {
            m_closedWindows.push_back(strayJson(*popup));
            popup->close();
        }
    }

    static json strayJson(const QWidget &window)
    {
        json stray{{"class", window.metaObject()->className()}};
        if (!window.objectName().isEmpty())
            stray["name"] = appText(window.objectName());
        if (!window.windowTitle().isEmpty())
            stray["title"] = appText(window.windowTitle());
        return stray;
    }

    std::shared_ptr<ManualClock> m_clock;
    std::shared_ptr<RecordedDesktop> m_desktop;
    std::shared_ptr<AppModel> m_model;
    std::unique_ptr<MainWindow> m_window;
    QTimer m_guard;
    bool m_readingMenu = false;
    json m_closedWindows = json::array();
    /// The settings window: the tabs it was asked for since the last line ("" for the stored one).
    json m_settingsRequests = json::array();
};

int appPlay(const QStringList &args)
{
    const Invocation invocation = parseAndOpen(args, appPlaySpec());
    const std::optional<QString> spaceId = invocation.arguments.option(QStringLiteral("space"));
    if (spaceId && spaceId->isEmpty())
        throw UsageError(QString::fromLatin1(kAppPlayUsage));
    if (spaceId)
        ScriptSpace::requireSpace(invocation.db, *spaceId);
    const QDateTime start = startTime(invocation.arguments.option(QStringLiteral("now")));

    const std::string input{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    if (!jsonNestingWithin(input))
        throw UsageError(QStringLiteral("the script on standard input: ") + jsonNestingRefusal());
    const json script = json::parse(input, nullptr, false);
    if (script.is_discarded() || !script.is_array())
        throw UsageError(QStringLiteral("the script on standard input must be a JSON list of operations"));

    // The user's own preferences are never touched unless named: the played store stands for the application's
    // own for the rest of the process, so the views that read the standard store (the details panel's sections,
    // the import folder) read and write it too.
    QTemporaryDir privateSettings;
    const std::optional<QString> settingsPath = invocation.arguments.option(QStringLiteral("settings"));
    if (!settingsPath && !privateSettings.isValid())
        throw CommandError(QStringLiteral("unwritableFile"), QStringLiteral("cannot make a private settings folder"));
    const auto preferences =
        std::make_shared<Preferences>(settingsPath.value_or(privateSettings.filePath(QStringLiteral("settings.conf"))));
    Preferences::setStandardForTesting(preferences);
    // The private preferences start past the first-run welcome, so the window is seen as a returning user sees it;
    // named ones are taken as they are.
    if (!settingsPath)
        preferences->setValue(QString::fromLatin1(OnboardingState::welcomeSeenKey), true);
    // The consent card came after the scripts: a store that never answered it is taken as having declined both, so
    // that the card does not lie over the window a script drives. A script that wants the card stores the key false.
    const QString promptKey = QString::fromLatin1(TelemetryPreferences::consentPromptSeenKey);
    if (!preferences->contains(promptKey))
        preferences->setValue(promptKey, true);

    {
        AppPlayer player(invocation.db, *preferences, start, spaceId);
        for (const json &step : script) {
            printLine(player.runStep(step).dump());
            // Each line as soon as it is known: a step that never ends shows where the script stopped.
            std::fflush(stdout);
        }
    }
    // Written out while the private folder still stands; nothing writes the store after the window has gone.
    preferences->sync();
    return kExitSuccess;
}

void prepareAppPlay()
{
    DocumentWebView::prepareApplication();
    MediaPreviewPlayer::prepareApplication();
}

int appDispatch(const QStringList &args)
{
    return dispatchSubcommand("app", kAppPlayUsage, {{QStringLiteral("play"), &appPlay}}, args);
}

const Registrar appCommand({"app", "plays a script against the application's main window, offscreen", appDispatch,
                            true, &prepareAppPlay});

} // namespace

} // namespace zelvo::kitctl
