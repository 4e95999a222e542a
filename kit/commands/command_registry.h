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
    /// Checks `arguments` (a JSON object) against the command's schema and runs it. The result is the command's,
    /// with "recorded" (and the step's "label") for a command that records a step. Throws `CommandArgumentError`
    /// before anything runs when the arguments do not fit; otherwise what the command throws.
    /// A command that runs as a task is waited for (the event loop turns meanwhile): the form for scripts.
    static nlohmann::json run(const CommandSpec &command, CommandSpace &space, const nlohmann::json &arguments);
    /// The form for the window: checks the arguments as `run` does (throwing before anything starts), then answers
    /// a task that is under way; a command that answers at once has already run when it is returned.
    static QCoro::Task<nlohmann::json> start(const CommandSpec &command, CommandSpace &space,
                                             const nlohmann::json &arguments);

private:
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
