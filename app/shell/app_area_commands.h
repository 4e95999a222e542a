#pragma once

#include "app/shell/app_command_state.h"
#include "kit/commands/command_space.h"

#include <nlohmann/json.hpp>

#include <QString>

#include <optional>

namespace zelvo {

class AppCommandHost;
class CommandRegistry;

// The canvas actions that items of the selection carry out: which action a target of each kind takes, and the
// registered space command that carries it out where one does.

/// A registered command with its arguments, as a canvas action of a target runs it.
struct RegisteredCall
{
    QString commandId;
    nlohmann::json arguments;
};

/// The canvas action an item takes for a target of this kind; none when the target has none.
using KindMapping = std::optional<CanvasActionKind> (*)(CanvasMenuTarget::Kind);
/// The registered command that carries out a canvas action for a target; none when the action has none. Which command
/// it is follows from the action alone: the target gives only its arguments.
using RegisteredAction = std::optional<RegisteredCall> (*)(CanvasActionKind, const CanvasMenuTarget &);

/// Opening and revealing take one card.
std::optional<CanvasActionKind> openActionKind(CanvasMenuTarget::Kind target);
std::optional<CanvasActionKind> revealActionKind(CanvasMenuTarget::Kind target);
/// Removing takes the selected cards, or the selected group.
std::optional<CanvasActionKind> removeActionKind(CanvasMenuTarget::Kind target);
/// Previewing and comparing take selected cards.
std::optional<CanvasActionKind> previewActionKind(CanvasMenuTarget::Kind target);
std::optional<CanvasActionKind> compareActionKind(CanvasMenuTarget::Kind target);

/// Trashing takes the selected cards' files, or the selected group's members.
std::optional<CanvasActionKind> trashActionKind(CanvasMenuTarget::Kind target);

/// The cards an export of `scope` covers in the live state: "all" (none: every card of the space), "selection" or
/// "group"; nothing when there is nothing to export (no open space, an archived one, or an empty scope).
std::optional<std::optional<QSet<QString>>> exportScopeCards(const AppCommandState &state, const QString &scope);

/// Removing cards from the space, or asking to remove a group (it waits for confirmation).
std::optional<RegisteredCall> removeCall(CanvasActionKind kind, const CanvasMenuTarget &target);
/// Switching the target's cards to preview, or back.
std::optional<RegisteredCall> previewCall(CanvasActionKind kind, const CanvasMenuTarget &target);
/// Comparing the target's cards side by side.
std::optional<RegisteredCall> compareCall(CanvasActionKind kind, const CanvasMenuTarget &target);

/// Moving the selected cards' files, or the selected group's members, into a folder; the caller adds the folder as
/// the argument "directory".
std::optional<RegisteredCall> moveToDirectoryCall(CanvasActionKind kind, const CanvasMenuTarget &target);
/// Moving to a folder takes the selected cards, or the selected group's members.
std::optional<CanvasActionKind> moveToDirectoryKind(CanvasMenuTarget::Kind target);

/// The ids as a JSON array.
nlohmann::json jsonIds(const QStringList &ids);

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

/// Whether `host` has what the application's command `commandId` needs (its model, window, tray, links or the
/// space command that carries it out); an item naming a command its host does not offer is disabled. A command the
/// application does not carry out yet is offered by no host.
bool appCommandOffered(const QString &commandId, const AppCommandHost &host);

/// Runs the application command `commandId` with `arguments` (a JSON object) against `host` and `state`, and
/// answers its result: `{"ran": true}`, `{"ran": false}` when the state refused it, or `{"ran": false, "missing":
/// …}` when the state allowed it but the host lacks what it needs ("model", "window", "tray", "desktop") or the
/// application does not carry it out yet ("operation").
nlohmann::json runAppCommand(const QString &commandId, AppCommandHost &host, const AppCommandState &state,
                   const nlohmann::json &arguments);

} // namespace zelvo
