#pragma once

#include "kit/command_bar/command_bar_model.h"

#include <functional>
#include <memory>

namespace zelvo {

class CommandBarSpaceOperations;
class SessionCoordinator;
class UnsupportedEventLog;

/// What the wiring takes from the application besides the space.
struct CommandBarWiringServices
{
    /// Where unsupported instructions are recorded; the application's log when null.
    std::shared_ptr<const UnsupportedEventLog> unsupportedLog;
};

/// The model's operations for the open space: the agent, producing and applying through `space`, the names,
/// selection and understanding through the coordinator's parts. Every operation but `recordUnsupported` holds the
/// coordinator, so the model keeps the space alive as long as it lives.
CommandBarModel::Operations makeCommandBarOperations(std::shared_ptr<SessionCoordinator> coordinator,
                                                     std::shared_ptr<CommandBarSpaceOperations> space,
                                                     CommandBarWiringServices services = {});

/// The bar's agent, producing and applying through the space's own command controller and agent command.
std::shared_ptr<CommandBarSpaceOperations> makeSpaceCommandBarOperations(std::weak_ptr<SessionCoordinator> coordinator);

/// The name of the group with that id in the snapshot's stored order; none for an unknown id.
std::optional<QString> commandBarGroupName(const SessionCoordinator &coordinator, const QString &groupId);
/// The name of the block's stage with that id; none when the block, its configuration or the stage is missing.
std::optional<QString> commandBarStageName(const SessionCoordinator &coordinator, const QString &blockId,
                                           const QString &stageId);

} // namespace zelvo
