#pragma once

// What the registrations share: results as JSON, and the arguments of canvas edits that several areas take. Included
// only by the registrations' own files (it brings in the JSON library).

#include "kit/apply/apply_engine.h"
#include "kit/commands/argument_schema.h"
#include "kit/commands/command_arguments.h"
#include "kit/commands/command_registry.h"
#include "kit/commands/command_space.h"

#include <QSet>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace zelvo {

struct CanvasZIslandRaiseRequest;
struct CardGroupChange;
struct CardMove;

namespace command_json {

using nlohmann::json;

std::string text(const QString &value);
json optionalText(const std::optional<QString> &value);
/// An engine run's answer: {"report": {planId, done, failed, pending, finalStatus}}, or {"report": null} when
/// nothing ran.
json executionReport(const std::optional<ApplyEngine::ExecutionReport> &report);
/// The ids in the coordinator's order.
json sortedIds(const QSet<QString> &ids);
/// A recorded command's answer when its operation returns a value.
inline json withResult(json value)
{
    return json{{"result", std::move(value)}};
}
/// A recorded command's answer when its operation returns nothing.
inline json noResult()
{
    return json::object();
}

// Canvas edit arguments ---------------------------------------------------------------------------------------------

/// "moves": [{"cardId", "x", "y", "zOrder"?}]
ArgumentSpec movesArgument();
QList<CardMove> cardMoves(const CommandArguments &arguments);
/// "raise": {"groupIds"?, "cardIds"?}
ArgumentSpec raiseArgument();
std::optional<CanvasZIslandRaiseRequest> raiseRequest(const CommandArguments &arguments);
/// "groupChanges": [{"cardId", "group": id|null}]
ArgumentSpec groupChangesArgument();
QList<CardGroupChange> groupChanges(const CommandArguments &arguments);

} // namespace command_json
} // namespace zelvo
