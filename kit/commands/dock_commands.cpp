// The inspector and the right dock of the open space, which give way to the audit dock, and what the space may begin
// now.

#include "kit/commands/command_json.h"
#include "kit/commands/space_commands.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/coordinator/docks/docks.h"
#include "kit/coordinator/editing/card_editing.h"
#include "kit/coordinator/view_requests/view_requests.h"

namespace zelvo {

using namespace command_json;

namespace {

const char *rightDockName(RightDock dock)
{
    // There is no default label, so the compiler can warn when a new dock has no case. `None`
    // leaves the switch and shares the final return with a value outside the enumeration.
    switch (dock) {
    case RightDock::Outline: return "outline";
    case RightDock::History: return "history";
    case RightDock::None: break;
    }
    return "none";
}

// Puts the chosen right dock beside the effective one, and does the same for the inspector, so a
// caller can see when they differ. The dock commands share this answer, which lets a script read
// the outcome of an operation without a second call.
json docksState(const SessionCoordinator &coordinator)
{
    return json{{"rightDock", rightDockName(coordinator.viewRequests().rightDock())},
                {"effectiveRightDock", rightDockName(coordinator.effectiveRightDock())},
                {"inspectorOpen", coordinator.docks().inspectorOpen()},
                {"effectiveInspectorOpen", coordinator.docks().effectiveInspectorOpen()},
                {"canToggleDocks", coordinator.docks().canToggleDocks()},
                {"inspectorToggleDisabledReason", optionalText(coordinator.docks().inspectorToggleDisabledReason())},
                {"previewIslandOpen", coordinator.viewRequests().previewIslandOpen()}};
}

// Takes a plain function pointer, so an operation can be a lambda only if it captures nothing; the
// coordinator is passed in at each run. The spec names no step and no availability check, so the
// answer carries no "recorded" entry.
CommandSpec dockCommand(const char *id, void (*operation)(SessionCoordinator &))
{
    return {
        .id = QString::fromLatin1(id),
        .area = CommandArea::Space,
        .run = [operation](CommandSpace &space, const CommandArguments &) {
            // A null operation makes a command that only reads.
            if (operation)
                operation(space.coordinator());
            // Read after the operation, so the answer shows the state it left behind. For example,
            // "docks.closeInspector" reports "inspectorOpen" as it stands once the close call has
            // returned.
            return docksState(space.coordinator());
        },
    };
}

} // namespace

void registerDockCommands(CommandRegistry &registry)
{
    // The one entry without an operation: it queries the docks and changes nothing.
    registry.add(dockCommand("docks", nullptr));
    registry.add(dockCommand("docks.toggleInspector", [](SessionCoordinator &c) { c.docks().toggleInspector(); }));
    registry.add(dockCommand("docks.closeInspector", [](SessionCoordinator &c) { c.docks().closeInspector(); }));
    registry.add(dockCommand("docks.toggleOutline", [](SessionCoordinator &c) { c.toggleOutline(); }));
    registry.add(dockCommand("docks.toggleHistory", [](SessionCoordinator &c) { c.toggleHistory(); }));
    registry.add(dockCommand("docks.closeRightDock", [](SessionCoordinator &c) { c.viewRequests().closeRightDock(); }));

    // Whether each flow may begin now, and the reasons the surfaces show while it may not.
    registry.add({
        .id = "availability",
        .area = CommandArea::Space,
        .run = [](CommandSpace &space, const CommandArguments &) {
            // The const reference limits this command to queries.
            const SessionCoordinator &c = space.coordinator();
            // Each flag is asked of the space on its own and holds for this moment only. A true
            // value reserves nothing: a command started later goes through the registry's
            // availability check again.
            return json{{"hasActionInFlight", c.hasActionInFlight()},
                        {"canBeginCrossSpaceTransfer", c.canBeginCrossSpaceTransfer()},
                        {"canBeginRename", c.canBeginRename()},
                        {"canBeginGroupSmartRename", c.canBeginGroupSmartRename()},
                        {"canBeginSmartOrganize", c.canBeginSmartOrganize()},
                        {"canBeginRelocate", c.canBeginRelocate()},
                        {"canvasViewAllowsOrderChanges", c.viewRequests().canvasViewAllowsOrderChanges()},
                        {"sharedActionBusyReason", optionalText(c.sharedActionBusyReason())},
                        {"canvasActionBusyReason", optionalText(c.canvasActionBusyReason())},
                        {"newFileBlockedReason", optionalText(c.cardEditing().newFileBlockedReason())}};
        },
    });
}

} // namespace zelvo
