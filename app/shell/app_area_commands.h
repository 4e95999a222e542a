#pragma once

#include "app/shell/app_command_state.h"
#include "kit/commands/command_space.h"

#include <nlohmann/json_fwd.hpp>

namespace zelvo {

class AppCommandHost;
class CommandRegistry;

/// What the application's own commands run against: the menus' host and the state read when the command was
/// chosen. It carries no open space: these commands work with or without one, and ask the host for what they do.
class AppCommandContext final : public CommandSpace
{
public:
    AppCommandContext(AppCommandHost &host, AppCommandState state) : m_host(host), m_state(std::move(state)) {}

    AppCommandHost &host() const { return m_host; }
    const AppCommandState &state() const { return m_state; }

    /// The context an application command was given; asserts that it is one.
    static const AppCommandContext &of(const CommandSpace &space);

private:
    AppCommandHost &m_host;
    AppCommandState m_state;
};

/// The application's own commands (the "app" area), registered once; their ids never name a space command.
const CommandRegistry &appCommandRegistry();

/// Runs the application command `commandId` with `arguments` (a JSON object) against the host and its state now.
void runAppCommand(const QString &commandId, AppCommandHost &host, const AppCommandState &state,
                   const nlohmann::json &arguments);

} // namespace zelvo
