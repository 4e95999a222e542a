/*
 * Turns values into the JSON that commands answer with, and holds both halves of the shared edit
 * arguments: the schema a command declares and the function that decodes it. The two halves are
 * tied only by field names written out in each, so a field renamed in one must be renamed in the
 * other. The decoders report no errors of their own and count on the schema check having run.
 */
#include "kit/commands/command_json.h"

#include "kit/database/plan_record.h"

#include "kit/canvas_model/canvas_z_island_raise_request.h"
#include "kit/canvas_model/card_move.h"
#include "kit/coordinator/core/canvas_edit_types.h"
#include "kit/coordinator/core/coordinator_orderings.h"

namespace zelvo {

namespace command_json {

json executionReport(const std::optional<ApplyEngine::ExecutionReport> &report)
{
    if (!report)
        return json{{"report", nullptr}};
    return json{{"report",
                 {{"planId", text(report->planId)},
                  {"done", report->done},
                  {"failed", report->failed},
                  {"pending", report->pending},
                  {"finalStatus", text(planStatusRawValue(report->finalStatus))}}}};
}

std::string text(const QString &value)
{
    return value.toStdString();
}

json optionalText(const std::optional<QString> &value)
{
    // An empty string stays "" and only a missing value becomes null, so the two remain distinct
    // for the caller.
    return value ? json(text(*value)) : json(nullptr);
}

json sortedIds(const QSet<QString> &ids)
{
    json list = json::array();
    // A QSet has no fixed iteration order; sorting keeps the answer the same from one run to the
    // next.
    for (const QString &id : CoordinatorOrderings::sortedIdentifiers(ids))
        list.push_back(text(id));
    return list;
}

ArgumentSpec movesArgument()
{
    const ArgumentSchema move({requiredArgument("cardId", ArgumentType::Text),
                               requiredArgument("x", ArgumentType::Number),
                               requiredArgument("y", ArgumentType::Number),
                               optionalArgument("zOrder", ArgumentType::Number)},
                              R"({"cardId": "c1", "x": 40, "y": 60})");
    return optionalArgument("moves", ArgumentType::Objects).withFields(move);
}

QList<CardMove> cardMoves(const CommandArguments &arguments)
{
    QList<CardMove> moves;
    for (const CommandArguments &move : arguments.objects("moves")) {
        // A missing "zOrder" becomes 0, so the edit cannot tell it from a 0 that was given. The
        // schema takes any number and the cast cuts the fraction: 2.7 becomes 2.
        moves.append({move.text("cardId"), move.number("x"), move.number("y"),
                      move.contains("zOrder") ? qint64(move.number("zOrder")) : 0});
    }
    return moves;
}

ArgumentSpec raiseArgument()
{
    return optionalArgument("raise", ArgumentType::Object)
        .withFields(ArgumentSchema({optionalArgument("groupIds", ArgumentType::Ids),
                                    optionalArgument("cardIds", ArgumentType::Ids)},
                                   R"({"cardIds": ["c1"]})"));
}

std::optional<CanvasZIslandRaiseRequest> raiseRequest(const CommandArguments &arguments)
{
    // An absent "raise" gives no request, while {} gives a request with two empty sets.
    if (!arguments.contains("raise"))
        return std::nullopt;
    const CommandArguments raise = arguments.object("raise");
    CanvasZIslandRaiseRequest request;
    request.groupIds = raise.idSet("groupIds");
    request.cardIds = raise.idSet("cardIds");
    return request;
}

ArgumentSpec groupChangesArgument()
{
    // "group" is required but may be null, so an entry always states its target. An entry that
    // leaves it out is refused instead of being read as null.
    return optionalArgument("groupChanges", ArgumentType::Objects)
        .withFields(ArgumentSchema({requiredArgument("cardId", ArgumentType::Text),
                                    requiredArgument("group", ArgumentType::Text).orNull()},
                                   R"({"cardId": "c1", "group": null})"));
}

QList<CardGroupChange> groupChanges(const CommandArguments &arguments)
{
    QList<CardGroupChange> changes;
    // {"cardId": "c1", "group": null} becomes c1 with nullopt. Entries keep their order, and
    // repeated cards are not merged.
    for (const CommandArguments &change : arguments.objects("groupChanges"))
        changes.append({change.text("cardId"), change.optionalText("group")});
    return changes;
}

} // namespace command_json

} // namespace zelvo
