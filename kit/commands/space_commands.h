/*
 * Declares one registration function per area, each of which takes the registry by mutable
 * reference and returns nothing, so its whole effect is the commands it leaves in that registry.
 * The functions are independent declarations, with no order between them expressed here. A caller
 * that wants the full set goes through the last one, and a new area needs both its own declaration
 * here and a call from there.
 */
#pragma once

// The registration of each area's commands. Each area registers its own; `registerSpaceCommands` calls them all.

namespace zelvo {

// A forward declaration is enough for reference parameters, but a source file that calls `add`
// needs the complete class from its own includes.
class CommandRegistry;

void registerSpaceAreaCommands(CommandRegistry &registry);
void registerSelectionCommands(CommandRegistry &registry);
void registerCardCommands(CommandRegistry &registry);
void registerGroupCommands(CommandRegistry &registry);
void registerGroupLayoutCommands(CommandRegistry &registry);
void registerBlockCommands(CommandRegistry &registry);
void registerAssociationCommands(CommandRegistry &registry);
void registerCanvasViewCommands(CommandRegistry &registry);
void registerCanvasZoomCommands(CommandRegistry &registry);
void registerCanvasActionCommands(CommandRegistry &registry);
void registerHistoryCommands(CommandRegistry &registry);
void registerWatchingCommands(CommandRegistry &registry);
void registerRelocationCommands(CommandRegistry &registry);
void registerOrganizeCommands(CommandRegistry &registry);
void registerUnderstandingCommands(CommandRegistry &registry);
void registerWorkspaceCommands(CommandRegistry &registry);
void registerAuditCommands(CommandRegistry &registry);
void registerTransferCommands(CommandRegistry &registry);
void registerShelfCommands(CommandRegistry &registry);
void registerSelectionMoveCommands(CommandRegistry &registry);
void registerNavigationCommands(CommandRegistry &registry);
void registerDockCommands(CommandRegistry &registry);
void registerGroupAICommands(CommandRegistry &registry);
void registerToolDockCommands(CommandRegistry &registry);
void registerAgentCommands(CommandRegistry &registry);
void registerCommandResultCommands(CommandRegistry &registry);
void registerMenuRouteCommands(CommandRegistry &registry);

/// Every area's commands.
void registerSpaceCommands(CommandRegistry &registry);

} // namespace zelvo
