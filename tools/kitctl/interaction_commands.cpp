// `kitctl interaction align|shortcut < args.json`: the canvas's alignment geometry and the keys its actions show,
// computed without a window.
//   align     {"action": "alignLeft", "cards": [{"id", "x", "y", "w", "h"}, ...]}
//             -> {"action", "moves": [{"id", "x", "y"}, ...]}, only the cards that move
//   shortcut  {"actions": ["open", ...]} (every action when absent)
//             -> {"shortcuts": [{"action", "keys", "command", "option", "shift", "key"} or {"action", "keys": null}]}

#include "tools/kitctl/kitctl.h"

#include "kit/canvas_interaction/app_command_shortcut.h"
#include "kit/canvas_interaction/canvas_alignment.h"
#include "kit/canvas_interaction/canvas_menu_vocabulary.h"

#include <QKeySequence>

#include <nlohmann/json.hpp>

#include <cmath>
#include <iostream>
#include <iterator>
#include <string>

namespace zelvo::kitctl {

namespace {

using nlohmann::json;

constexpr const char *kInteractionUsage = "usage: kitctl interaction align|shortcut < args.json\n";

json readInteractionArguments()
{
    const std::string text{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    try {
        json input = json::parse(text);
        if (!input.is_object())
            throw CommandError(QStringLiteral("invalidArguments"), QStringLiteral("the arguments are not an object"));
        return input;
    } catch (const json::exception &error) {
        throw CommandError(QStringLiteral("invalidJson"), QString::fromUtf8(error.what()));
    }
}

double interactionNumber(const json &card, const char *key)
{
    const auto it = card.find(key);
    if (it == card.end() || !it->is_number() || !std::isfinite(it->get<double>()))
        throw CommandError(QStringLiteral("invalidArguments"),
                           QStringLiteral("every card needs a finite number \"%1\"").arg(QLatin1String(key)));
    return it->get<double>();
}

int align(const QStringList &args)
{
    parseArguments(args, {QStringLiteral("usage: kitctl interaction align < args.json"), {}, {}, 0, 0,
                          DatabaseUse::None});
    const json input = readInteractionArguments();
    const std::string name = input.value("action", std::string());
    const std::optional<AlignmentAction> action = alignmentActionFromName(QString::fromStdString(name));
    if (!action)
        throw CommandError(QStringLiteral("invalidArguments"),
                           QStringLiteral("unknown alignment: %1").arg(QString::fromStdString(name)));
    const auto cards = input.find("cards");
    if (cards == input.end() || !cards->is_array())
        throw CommandError(QStringLiteral("invalidArguments"), QStringLiteral("\"cards\" must be a list"));
    QList<CanvasAlignment::Frame> frames;
    for (const json &card : *cards) {
        if (!card.is_object() || !card.contains("id") || !card["id"].is_string())
            throw CommandError(QStringLiteral("invalidArguments"), QStringLiteral("every card needs a text \"id\""));
        const double w = interactionNumber(card, "w");
        const double h = interactionNumber(card, "h");
        if (w < 0 || h < 0)
            throw CommandError(QStringLiteral("invalidArguments"), QStringLiteral("sizes cannot be negative"));
        frames.append({QString::fromStdString(card["id"].get<std::string>()),
                       QRectF(interactionNumber(card, "x"), interactionNumber(card, "y"), w, h)});
    }
    json moves = json::array();
    // Fewer cards than the action needs move nothing, as the menu offers it only from that count.
    if (frames.size() >= alignmentMinimumCount(*action)) {
        for (const CanvasAlignment::Target &target : CanvasAlignment::targets(*action, frames))
            moves.push_back({{"id", target.id.toStdString()}, {"x", target.x}, {"y", target.y}});
    }
    printLine(json{{"action", name}, {"moves", moves}}.dump(2));
    return kExitSuccess;
}

json shortcutJson(CanvasActionKind kind)
{
    json row{{"action", canvasActionKindName(kind).toStdString()}};
    const std::optional<AppCommandShortcut> shortcut = AppCommandShortcut::canvasAction(kind);
    if (!shortcut) {
        row["keys"] = nullptr;
        return row;
    }
    row["keys"] = shortcut->keySequence().toString(QKeySequence::PortableText).toStdString();
    row["command"] = bool(shortcut->modifiers & AppCommandShortcut::Command);
    row["option"] = bool(shortcut->modifiers & AppCommandShortcut::Option);
    row["shift"] = bool(shortcut->modifiers & AppCommandShortcut::Shift);
    row["key"] = shortcut->isDelete() ? std::string("delete") : QString(shortcut->character).toStdString();
    return row;
}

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
            const QString wanted = name.is_string() ? QString::fromStdString(name.get<std::string>()) : QString();
            std::optional<CanvasActionKind> found;
            for (CanvasActionKind kind : allCanvasActionKinds()) {
                if (canvasActionKindName(kind) == wanted)
                    found = kind;
            }
            if (!found)
                throw CommandError(QStringLiteral("invalidArguments"),
                                   QStringLiteral("unknown canvas action: %1").arg(wanted));
            rows.push_back(shortcutJson(*found));
        }
    }
    printLine(json{{"shortcuts", rows}}.dump(2));
    return kExitSuccess;
}

int dispatchInteraction(const QStringList &args)
{
    static const Subcommands subcommands = {
        {QStringLiteral("align"), align},
        {QStringLiteral("shortcut"), shortcut},
    };
    return dispatchSubcommand("interaction", kInteractionUsage, subcommands, args);
}

const Registrar interactionCommand(
    {"interaction", "aligns card frames and lists the keys of the canvas actions", dispatchInteraction});

} // namespace

} // namespace zelvo::kitctl
