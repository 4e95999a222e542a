#pragma once

// Opening a space's coordinator the way the benchmarks that measure it do, without the coordinator's header: they
// reach its parts through `SpaceParts` and include the parts they use.

#include "kit/coordinator/core/prepared_workspace_canvas.h"
#include "kit/coordinator/core/space_context.h"

#include <QString>

#include <memory>
#include <optional>

namespace zelvo {

class DatabaseQueue;
class SessionCoordinator;

namespace bench {

/// The space's coordinator with the history's baseline now, over the prepared canvas when one is given; empty
/// services get the defaults.
std::shared_ptr<SessionCoordinator> openCoordinator(const std::shared_ptr<DatabaseQueue> &db, const QString &sessionId,
                                                    SpaceServices services = {},
                                                    std::optional<PreparedWorkspaceCanvas> preparedCanvas = {});

} // namespace bench
} // namespace zelvo
