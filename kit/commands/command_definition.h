#pragma once

// One user operation as every caller sees it: its id, its area, what it takes, whether it records a history step,
// the canvas action it carries out and how the menus name it, when it may run, and how it runs.

#include "kit/commands/argument_schema.h"
#include "kit/coordinator/core/action_availability.h"

#include <QString>
#include <QStringView>

#include <nlohmann/json_fwd.hpp>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace zelvo {

class CommandArguments;
class CommandSpace;
class SessionCoordinator;
/// Declared with the canvas history's step table.
enum class CanvasStep;
/// Declared with the canvas menus' vocabulary.
enum class CanvasActionKind;

/// The feature area that owns a command.
enum class CommandArea { Space, Selection, Cards, Groups, GroupLayout, Blocks, Associations, CanvasView, History,
                         Watching, Workspaces, App };

QString commandAreaRawValue(CommandArea area);
std::optional<CommandArea> commandAreaFromRawValue(QStringView text);

/// Whether a command records a step on the canvas history, and under which label.
struct CommandStepPolicy
{
    bool recorded = false;
    /// The label of the step's row: catalog keys or label functions, alternatives separated by "|".
    QString label;

    friend bool operator==(const CommandStepPolicy &, const CommandStepPolicy &) = default;
};

struct CommandSpec
{
    using Availability = std::function<ActionAvailability(const SessionCoordinator &space)>;
    /// Runs the command with checked arguments and answers its result as a JSON object.
    using Run = std::function<nlohmann::json(CommandSpace &space, const CommandArguments &arguments)>;
    /// Starts the command and answers its result once its work is done; for commands whose work takes long (moving
    /// files). The arguments live until the task ends.
    using RunTask = std::function<QCoro::Task<nlohmann::json>(CommandSpace &space, const CommandArguments &arguments)>;

    QString id;
    CommandArea area = CommandArea::Space;
    ArgumentSchema arguments;
    /// The canvas history step the command runs; none when it runs none. The registry reads the step's policy from
    /// the canvas history's step table.
    std::optional<CanvasStep> step;
    /// Set by the registry from the step's row; never written by a registration.
    CommandStepPolicy stepPolicy;
    /// The canvas action whose items (the context menu's, the island's, the menu bar's) run this command; none for a
    /// command no such item offers.
    std::optional<CanvasActionKind> actionKind;
    /// The menus' title of the command (a catalog key), and its shortcut in portable text ("Ctrl+Alt+G"); empty
    /// when no menu names it or it has no key.
    QString menuLabel;
    QString shortcut;
    /// Whether the command may run now, with the reason when not. Empty: a command that records a step needs a
    /// space that accepts changes; any other is always available.
    Availability availability;
    /// How the command runs: `run` answers at once; `runTask` starts work that the caller awaits or waits for.
    /// Exactly one is set.
    Run run;
    RunTask runTask;
};

} // namespace zelvo
