#pragma once

#include "kit/commands/command_definition.h"

#include <QHash>
#include <QString>
#include <QStringView>

#include <nlohmann/json_fwd.hpp>

#include <vector>

namespace zelvo {

class CommandSpace;

/// Every registered command, by id. Each command is registered once, by the area that owns it.
class CommandRegistry
{
public:
    /// Adds a command; its id must be new. Fills its step policy from the canvas history's step table.
    void add(CommandSpec spec);

    /// The command with that id; null when none has it.
    const CommandSpec *find(QStringView id) const;
    /// Every command, in the order they were registered.
    const std::vector<CommandSpec> &commands() const { return m_commands; }

    /// Whether the command may run now in `space`.
    static ActionAvailability availability(const CommandSpec &command, const SessionCoordinator &space);
    /// Checks that the command may run now in `space` (`availability`), then `arguments` (a JSON object) against the
    /// command's schema, and runs it. The result is the command's, with "recorded" (and the step's "label") for a
    /// command that records a step. Before anything runs, throws `CommandUnavailableError` with the reason when the
    /// command may not run now, and `CommandArgumentError` when the arguments do not fit; otherwise what the command
    /// throws. Every caller goes through this check, whether or not it asked `availability` first: a menu built a
    /// moment ago may show a command that the space no longer allows.
    /// A command that runs as a task is waited for (the event loop turns meanwhile): the form for scripts.
    static nlohmann::json run(const CommandSpec &command, CommandSpace &space, const nlohmann::json &arguments);
    /// The form for the window: checks availability and arguments as `run` does (throwing before anything starts),
    /// then answers a task that is under way; a command that answers at once has already run when it is returned.
    static QCoro::Task<nlohmann::json> start(const CommandSpec &command, CommandSpace &space,
                                             const nlohmann::json &arguments);

private:
    /// Throws `CommandUnavailableError` when the command may not run now in the context's space. A context without
    /// a space (the application's own commands) has no space state to refuse by.
    static void requireAvailable(const CommandSpec &command, const CommandSpace &space);
    static nlohmann::json runDecoded(const CommandSpec &command, CommandSpace &space,
                                     const CommandArguments &arguments);
    static QCoro::Task<nlohmann::json> runChecked(const CommandSpec &command, CommandSpace &space,
                                                  nlohmann::json arguments);

    std::vector<CommandSpec> m_commands;
    QHash<QString, size_t> m_indexById;
};

/// The commands of an open space, every area's registered once on first use.
const CommandRegistry &spaceCommandRegistry();

} // namespace zelvo
