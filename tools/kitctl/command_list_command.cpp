// `kitctl commands list --db FILE --space ID`: every command of an open space's registry, with its area, its step
// policy, its arguments (and an example of them), and whether it may run now in that space, with the reason when not.

#include "tools/kitctl/kitctl.h"
#include "tools/kitctl/script_space.h"

#include "kit/commands/command_registry.h"

#include <nlohmann/json.hpp>

namespace zelvo::kitctl {

namespace {

using nlohmann::json;

const char *const kCommandsListUsage = "usage: kitctl commands list --db FILE --space ID\n";

// The `zelvo::` prefix matters: inside this namespace a bare `CommandSpec` is the command-line
// parser's type, not the registry's.
json commandJson(const zelvo::CommandSpec &command, const SessionCoordinator &space)
{
    json step{{"recorded", command.stepPolicy.recorded}};
    if (command.stepPolicy.recorded)
        step["label"] = command.stepPolicy.label.toStdString();
    const ActionAvailability availability = CommandRegistry::availability(command, space);
    // The example is parsed so that it nests as JSON instead of appearing as a quoted string; text
    // that is not valid JSON throws and ends the listing. "reason" is always present, null when
    // there is none.
    return json{{"id", command.id.toStdString()},
                {"area", commandAreaRawValue(command.area).toStdString()},
                {"step", step},
                {"arguments", command.arguments.describe()},
                {"example", json::parse(command.arguments.example().toStdString())},
                {"available", availability.isAvailable()},
                {"reason", availability.reason() ? json(availability.reason()->toStdString()) : json(nullptr)}};
}

int listCommands(const QStringList &args)
{
    CommandSpec spec;
    spec.usage = QString::fromLatin1(kCommandsListUsage);
    spec.valueOptions = {QStringLiteral("space")};
    const Invocation invocation = parseAndOpen(args, spec);
    const std::optional<QString> spaceId = invocation.arguments.option(QStringLiteral("space"));
    // The parser accepts an empty value, so `--space ""` has to be refused here along with a
    // missing option.
    if (!spaceId || spaceId->isEmpty())
        throw UsageError(QString::fromLatin1(kCommandsListUsage));
    ScriptSpace::requireSpace(invocation.db, *spaceId);
    // Stays open through the loop below, since each command's availability is asked of this
    // space's coordinator.
    const std::unique_ptr<ScriptSpace> space = ScriptSpace::open(invocation.db, *spaceId);

    json commands = json::array();
    for (const zelvo::CommandSpec &command : spaceCommandRegistry().commands())
        commands.push_back(commandJson(command, space->coordinator()));
    printLine(json{{"space", spaceId->toStdString()}, {"commands", commands}}.dump());
    return kExitSuccess;
}

int dispatchCommands(const QStringList &args)
{
    return dispatchSubcommand("commands", kCommandsListUsage, {{QStringLiteral("list"), &listCommands}}, args);
}

// Constructed during static initialisation, which is how `dispatchCommands` gets registered;
// nothing else in this file calls it.
const Registrar commandsCommand({"commands", "lists the commands of an open space and whether each may run now",
                                 dispatchCommands});

} // namespace

} // namespace zelvo::kitctl
