#include "tools/kitctl/view_player.h"

#include "kit/coordinator/coordinator_orderings.h"
#include "kit/coordinator/session_coordinator.h"

#ifdef ZELVO_KITCTL_VIEW
#include "app/window/canvas_host_view.h"
#include "kit/canvas_interaction/canvas_menu_vocabulary.h"
#include "kit/canvas_view/canvas_context_menu.h"
#include "kit/canvas_view/canvas_controller.h"
#include "kit/canvas_view/canvas_selection.h"
#include "kit/canvas_view/canvas_view.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#endif

#include <cctype>
#include <cmath>

namespace zelvo::kitctl {

using nlohmann::json;

#ifdef ZELVO_KITCTL_VIEW

namespace {

json viewSortedIds(const QSet<QString> &ids)
{
    json list = json::array();
    for (const QString &id : CoordinatorOrderings::sortedIdentifiers(ids))
        list.push_back(id.toStdString());
    return list;
}

[[noreturn]] void refuseStep(const char *errorCase, const QString &message)
{
    throw ViewStepError{errorCase, message};
}

double viewNumber(const json &step, const char *key, std::optional<double> fallback = std::nullopt)
{
    const auto it = step.find(key);
    if (it == step.end()) {
        if (fallback)
            return *fallback;
        refuseStep("invalidArgument", QStringLiteral("\"%1\" is required").arg(QLatin1String(key)));
    }
    if (!it->is_number() || !std::isfinite(it->get<double>()))
        refuseStep("invalidArgument", QStringLiteral("\"%1\" must be a finite number").arg(QLatin1String(key)));
    return it->get<double>();
}

} // namespace

struct ViewPlayer::Impl
{
    std::shared_ptr<SessionCoordinator> coordinator;
    std::function<void()> settle;
    std::unique_ptr<QWidget> window;
    CanvasHostView *host = nullptr;
    std::unique_ptr<QMenu> menu;
    /// The folder the next folder choice answers; none cancels it.
    std::optional<QString> nextPick;
    QStringList revealed;
    QStringList opened;

    CanvasView &view() const { return *host->canvasView(); }

    QPointF pointArgument(const json &step, const char *key) const
    {
        const auto it = step.find(key);
        if (it == step.end() || !it->is_object())
            refuseStep("invalidArgument", QStringLiteral("\"%1\" must be {\"x\", \"y\"} on the canvas").arg(QLatin1String(key)));
        return view().viewPoint(QPointF(viewNumber(*it, "x"), viewNumber(*it, "y")));
    }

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
            if (!action->toolTip().isEmpty() && action->toolTip() != action->text())
                item["tooltip"] = action->toolTip().toStdString();
            if (!action->shortcut().isEmpty())
                item["keys"] = action->shortcut().toString(QKeySequence::PortableText).toStdString();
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
        settle();
        const Selection &selection = coordinator->selection();
        json result{{"selection", viewSortedIds(selection.selectedCardIds())},
                    {"selectedGroupId", selection.selectedGroupId() ? json(selection.selectedGroupId()->toStdString())
                                                                     : json(nullptr)}};
        const CanvasUndoEntryList &stack = coordinator->history().canvasUndoStack();
        json steps = json::array();
        for (qsizetype i = std::min(undoDepthBefore, stack.size()); i < stack.size(); ++i)
            steps.push_back(stack[i].label.toStdString());
        result["historySteps"] = steps;
        if (!revealed.isEmpty()) {
            result["revealed"] = revealed.join(u'\n').toStdString();
            revealed.clear();
        }
        if (!opened.isEmpty()) {
            result["opened"] = opened.join(u'\n').toStdString();
            opened.clear();
        }
        return result;
    }

    QAction *findItem(const json &path) const
    {
        if (!menu)
            refuseStep("noMenu", QStringLiteral("no menu is open: run contextMenu first"));
        if (!path.is_array() || path.empty())
            refuseStep("invalidArgument", QStringLiteral("\"path\" must be a list of titles"));
        const QMenu *level = menu.get();
        QAction *found = nullptr;
        for (const json &title : path) {
            if (!level || !title.is_string())
                refuseStep("noItem", QStringLiteral("the path leaves the menu"));
            found = nullptr;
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

    static Qt::KeyboardModifiers modifiersArgument(const json &step)
    {
        Qt::KeyboardModifiers modifiers;
        const auto it = step.find("modifiers");
        if (it == step.end())
            return modifiers;
        if (!it->is_array())
            refuseStep("invalidArgument", QStringLiteral("\"modifiers\" must be a list"));
        for (const json &name : *it) {
            const std::string text = name.is_string() ? name.get<std::string>() : std::string();
            if (text == "ctrl")
                modifiers |= Qt::ControlModifier;
            else if (text == "shift")
                modifiers |= Qt::ShiftModifier;
            else if (text == "alt")
                modifiers |= Qt::AltModifier;
            else
                refuseStep("invalidArgument", QStringLiteral("modifiers are \"ctrl\", \"shift\" and \"alt\""));
        }
        return modifiers;
    }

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
        if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0])))
            return QChar(QLatin1Char(name[0])).toUpper().unicode();
        refuseStep("invalidArgument",
                   QStringLiteral("\"key\" is a letter, a digit, Space, Return, Escape, Delete or Backspace"));
    }
};

ViewPlayer::ViewPlayer(std::shared_ptr<SessionCoordinator> coordinator, QSize size, std::function<void()> settle)
    : d(std::make_unique<Impl>())
{
    d->coordinator = std::move(coordinator);
    d->settle = std::move(settle);
    d->window = std::make_unique<QWidget>();
    d->window->resize(size);
    d->host = new CanvasHostView(d->coordinator, nullptr, {}, nullptr, d->window.get());
    d->host->setGeometry(QRect(QPoint(), size));
    // Nothing leaves the run: folders are chosen by the script, files are revealed and opened only on paper.
    Impl *impl = d.get();
    d->host->contextMenu()->pickFolder = [impl] { return impl->nextPick; };
    d->host->contextMenu()->revealFiles = [impl](const QStringList &paths) { impl->revealed += paths; };
    d->host->contextMenu()->openFile = [impl](const QString &path) {
        impl->opened.append(path);
        return true;
    };
    d->window->show();
    d->settle();
}

ViewPlayer::~ViewPlayer()
{
    d->menu.reset();
    delete d->host;
    d->window.reset();
}

bool ViewPlayer::available()
{
    return true;
}

std::optional<json> ViewPlayer::run(const QString &op, const json &step)
{
    CanvasView &view = d->view();
    const qsizetype depth = d->coordinator->history().canvasUndoStack().size();
    if (op == u"setViewport") {
        const double scale = viewNumber(step, "scale", view.viewportScale());
        if (scale <= 0)
            refuseStep("invalidArgument", QStringLiteral("\"scale\" must be above 0"));
        // x and y: the canvas point at the view's top left corner.
        view.setViewport(scale, -QPointF(viewNumber(step, "x"), viewNumber(step, "y")) * scale);
        d->settle();
        const QRectF visible = view.visibleCanvasRect();
        return json{{"scale", view.viewportScale()},
                    {"visible", {{"x", visible.x()}, {"y", visible.y()}, {"w", visible.width()}, {"h", visible.height()}}}};
    }
    if (op == u"contextMenu") {
        const QPointF at = d->pointArgument(step, "at");
        d->menu = d->host->contextMenu()->menuAt(at);
        json result = d->after(depth);
        result["menu"] = d->menu ? d->menuJson(*d->menu) : json(nullptr);
        return result;
    }
    if (op == u"menuTrigger") {
        QAction *item = d->findItem(step.value("path", json()));
        if (item->menu())
            refuseStep("noItem", QStringLiteral("the path ends on a submenu"));
        if (!item->isEnabled())
            refuseStep("disabled", item->toolTip().isEmpty() ? QStringLiteral("the item is disabled") : item->toolTip());
        const auto pick = step.find("pick");
        d->nextPick = pick != step.end() && pick->is_string() ? std::optional(QString::fromStdString(pick->get<std::string>()))
                                                              : std::nullopt;
        // As the menu's own run does once the user chose: the item's box decides.
        d->host->contextMenu()->trigger(*item);
        d->menu.reset();
        return d->after(depth);
    }
    if (op == u"key") {
        const int key = Impl::keyArgument(step);
        const bool release = step.value("release", false);
        const bool repeat = step.value("repeat", false);
        QKeyEvent event(release ? QEvent::KeyRelease : QEvent::KeyPress, key, Impl::modifiersArgument(step),
                        key == Qt::Key_Space ? QStringLiteral(" ") : QString(), repeat);
        QApplication::sendEvent(&view, &event);
        json result = d->after(depth);
        result["accepted"] = event.isAccepted();
        return result;
    }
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
    if (op == u"align") {
        const std::optional<AlignmentAction> action =
            alignmentActionFromName(QString::fromStdString(step.value("action", std::string())));
        if (!action)
            refuseStep("invalidArgument", QStringLiteral("unknown alignment"));
        const auto cards = step.find("cards");
        if (cards == step.end() || !cards->is_array())
            refuseStep("invalidArgument", QStringLiteral("\"cards\" must be a list of card ids"));
        QSet<QString> ids;
        for (const json &id : *cards) {
            if (!id.is_string())
                refuseStep("invalidArgument", QStringLiteral("\"cards\" must be a list of card ids"));
            ids.insert(QString::fromStdString(id.get<std::string>()));
        }
        d->host->contextMenu()->performAlign(*action, ids);
        return d->after(depth);
    }
    return std::nullopt;
}

#else

struct ViewPlayer::Impl
{
};

ViewPlayer::ViewPlayer(std::shared_ptr<SessionCoordinator>, QSize, std::function<void()>) {}
ViewPlayer::~ViewPlayer() = default;

bool ViewPlayer::available()
{
    return false;
}

std::optional<json> ViewPlayer::run(const QString &, const json &)
{
    return std::nullopt;
}

#endif

} // namespace zelvo::kitctl
