// `kitctl agent turn|decision|scope|predicate decode|encode < TEXT`: the strict readers and the writers of what the
// model writes for the agent. `decode` reads standard input as the agent does (a turn out of a raw reply, prose and
// code fences around it; the others as JSON text) and prints the value in the form the system writes; `encode` prints
// the exact compact text the writer makes for the value read and checks that it reads back equal. Turns are only read.
// `kitctl agent predicate describe [--localization L] [--tz ZONE] < TEXT` prints {"text"}: the predicate's one-line
// description in the interface language (or L), with days in the system's time zone (or ZONE, an IANA id).
// `kitctl agent predicate admissible < TEXT` prints {"admissible": true|false}: whether a command may choose files by
// the predicate (false for an empty one or one with a leaf true for every file).
// A value the readers refuse prints {"error":{"kind","path","description"}} and exits 1.

#include "tools/kitctl/kitctl.h"

#include "kit/agent/agent_turn.h"
#include "kit/agent/file_predicate_json.h"
#include "kit/agent/predicate_localization.h"
#include "kit/agent/strict_json_error.h"
#include "kit/agent/strict_json_reader.h"
#include "kit/vocabulary/kit_localization.h"

#include <QFile>
#include <QTimeZone>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <functional>
#include <stdexcept>
#include <type_traits>

namespace zelvo::kitctl {

namespace {

using nlohmann::json;

const char *agentShapeKindName(StrictJsonError::Kind kind)
{
    switch (kind) {
    case StrictJsonError::Kind::DataCorrupted: return "dataCorrupted";
    case StrictJsonError::Kind::TypeMismatch: return "typeMismatch";
    case StrictJsonError::Kind::KeyNotFound: return "keyNotFound";
    case StrictJsonError::Kind::Malformed: return "malformed";
    }
    return "dataCorrupted";
}

QByteArray agentShapeInput()
{
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the standard input");
    return input.readAll();
}

/// A turn in the grammar the model writes it in.
json agentShapeTurnJson(const AgentTurn &turn)
{
    if (const AgentTurn::ToolCall *call = turn.toolCallValue()) {
        json payload = json::object();
        payload["toolId"] = call->toolId.toStdString();
        payload["params"] = call->params.json.toJson();
        return json{{"tool_call", std::move(payload)}};
    }
    const FinalTurn &ending = *turn.finalValue();
    if (const RouterDecision *decision = ending.decisionValue())
        return json{{"final", decision->toJson()}};
    json answer = json::object();
    answer["message"] = ending.answerValue()->message.toStdString();
    return json{{"final", json{{"answer", std::move(answer)}}}};
}

/// One value type: how its text is read, how it is written, and whether two values are equal.
struct AgentShape
{
    const char *name;
    /// Reads the input text and writes the value read; `encode` is the same write, read back and compared.
    std::function<json(const QByteArray &)> decode;
    std::function<bool(const json &)> readsBackEqual;
    /// Reads the input text and describes the value; empty for the shapes that have no description.
    std::function<QString(const QByteArray &, const PredicateLocalization::Context &)> describe = {};
    /// Reads the input text and tells whether a command may choose files by it; empty but for predicates.
    std::function<bool(const QByteArray &)> admissible = {};
};

template <typename Value>
AgentShape agentShapeOf(const char *name, std::function<Value(const QByteArray &)> read,
                        std::function<json(const Value &)> write)
{
    auto written = [read, write](const QByteArray &text) { return write(read(text)); };
    auto readsBack = [read, write](const json &form) {
        const Value value = read(QByteArray::fromStdString(form.dump()));
        return write(value) == form;
    };
    AgentShape shape{name, written, readsBack};
    if constexpr (std::is_same_v<Value, FilePredicate>) {
        shape.describe = [read](const QByteArray &text, const PredicateLocalization::Context &context) {
            return localizedDescription(read(text), context);
        };
        shape.admissible = [read](const QByteArray &text) { return read(text).isRouterAdmissible(); };
    }
    return shape;
}

/// The rendering context of `describe`: the options' localization and zone, or the interface's and the system's.
PredicateLocalization::Context agentShapeDescribeContext(const ParsedArguments &arguments, const QString &usage)
{
    const QString localization =
        arguments.option(QStringLiteral("localization")).value_or(KitLocalization::currentLocalization());
    QTimeZone zone = QTimeZone::systemTimeZone();
    if (const std::optional<QString> id = arguments.option(QStringLiteral("tz"))) {
        zone = QTimeZone(id->toUtf8());
        if (!zone.isValid())
            throw UsageError(QStringLiteral("unknown time zone \"%1\"\n%2").arg(*id, usage));
    }
    return PredicateLocalization::Context::forLocalization(localization, zone);
}

int runAgentShape(const AgentShape &shape, const QStringList &args)
{
    CommandSpec spec;
    spec.usage = shape.describe
                     ? QStringLiteral("usage: kitctl agent %1 decode|encode|describe|admissible [--localization L] "
                                      "[--tz ZONE] < TEXT")
                           .arg(QLatin1String(shape.name))
                     : QStringLiteral("usage: kitctl agent %1 decode|encode < TEXT").arg(QLatin1String(shape.name));
    if (shape.describe)
        spec.valueOptions = {QStringLiteral("localization"), QStringLiteral("tz")};
    spec.minPositional = 1;
    spec.maxPositional = 1;
    spec.database = DatabaseUse::None;
    const ParsedArguments arguments = parseArguments(args, spec);
    const QString mode = arguments.positional.first();
    const bool turn = QLatin1String(shape.name) == QLatin1String("turn");
    const bool describing = shape.describe && mode == QLatin1String("describe");
    const bool judging = shape.admissible && mode == QLatin1String("admissible");
    if (!describing && !judging && mode != QLatin1String("decode") && (mode != QLatin1String("encode") || turn)) {
        throw UsageError(turn ? QStringLiteral("usage: kitctl agent turn decode < REPLY (turns are only read)")
                              : spec.usage);
    }
    const std::optional<PredicateLocalization::Context> context =
        describing ? std::optional(agentShapeDescribeContext(arguments, spec.usage)) : std::nullopt;
    const QByteArray input = agentShapeInput();
    try {
        if (context) {
            printLine(json{{"text", shape.describe(input, *context).toStdString()}}.dump());
            return kExitSuccess;
        }
        if (judging) {
            printLine(json{{"admissible", shape.admissible(input)}}.dump());
            return kExitSuccess;
        }
        const json form = shape.decode(input);
        if (mode == QLatin1String("decode")) {
            printLine(form.dump());
            return kExitSuccess;
        }
        if (!shape.readsBackEqual(form))
            throw std::runtime_error("the written form does not read back to an equal value");
        printLine(json{{"text", form.dump()}}.dump());
        return kExitSuccess;
    } catch (const StrictJsonError &error) {
        json detail = json::object();
        detail["kind"] = agentShapeKindName(error.kind());
        detail["path"] = error.path().toStdString();
        detail["description"] = error.description().toStdString();
        printError(json{{"error", std::move(detail)}});
        return kExitFailure;
    }
}

AgentShape agentShapeNamed(const char *name)
{
    const QLatin1String wanted(name);
    if (wanted == QLatin1String("turn")) {
        return agentShapeOf<AgentTurn>(
            name, [](const QByteArray &text) { return AgentTurn::decode(QString::fromUtf8(text)); }, agentShapeTurnJson);
    }
    if (wanted == QLatin1String("decision")) {
        return agentShapeOf<RouterDecision>(
            name, [](const QByteArray &text) { return RouterDecision::fromJson(StrictJsonReader::parse(text)); },
            [](const RouterDecision &decision) { return decision.toJson(); });
    }
    if (wanted == QLatin1String("scope")) {
        return agentShapeOf<ScopeSpec>(
            name, [](const QByteArray &text) { return ScopeSpec::fromJson(StrictJsonReader::parse(text)); },
            [](const ScopeSpec &scope) { return scope.toJson(); });
    }
    Q_ASSERT(wanted == QLatin1String("predicate"));
    return agentShapeOf<FilePredicate>(
        name, [](const QByteArray &text) { return FilePredicateJson::decodeText(text); },
        [](const FilePredicate &predicate) { return FilePredicateJson::encode(predicate); });
}

const SubcommandRegistrar agentTurnCommand("agent", "turn",
                                           [](const QStringList &args) {
                                               return runAgentShape(agentShapeNamed("turn"), args);
                                           });
const SubcommandRegistrar agentDecisionCommand("agent", "decision", [](const QStringList &args) {
    return runAgentShape(agentShapeNamed("decision"), args);
});
const SubcommandRegistrar agentScopeCommand("agent", "scope", [](const QStringList &args) {
    return runAgentShape(agentShapeNamed("scope"), args);
});
const SubcommandRegistrar agentPredicateCommand("agent", "predicate", [](const QStringList &args) {
    return runAgentShape(agentShapeNamed("predicate"), args);
});

} // namespace

} // namespace zelvo::kitctl
