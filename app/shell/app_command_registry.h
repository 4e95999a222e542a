#pragma once

#include "app/shell/app_command_descriptor.h"
#include "app/shell/app_command_panel_client.h"

#include <QList>

#include <memory>

namespace zelvo {

class AppCommandHost;

/// Builds the menus' commands from the application's state: one ordered list of descriptors per menu. A command is
/// enabled only when its rule holds and the host offers its operation, so nothing enabled does nothing.
class AppCommandRegistry final
{
public:
    /// A registry without host is the application without a model: what needs no model still works.
    explicit AppCommandRegistry(std::shared_ptr<AppCommandHost> host, AppCommandPanelClient panels = {});

    /// The menu's commands ordered by section, then order, then the position their builder gave them.
    QList<AppCommandDescriptor> commands(AppCommandMenu menu) const;
    /// The commands of each of `menus` (in that order), all built from one reading of the host's state: what a
    /// whole menu bar shows at one moment.
    QList<QList<AppCommandDescriptor>> commands(const QList<AppCommandMenu> &menus) const;

    /// The ordering of `commands`: a stable sort by section and order. Children keep their order.
    static QList<AppCommandDescriptor> ordered(QList<AppCommandDescriptor> descriptors);

private:
    std::shared_ptr<AppCommandHost> m_host;
    AppCommandPanelClient m_panels;
};

} // namespace zelvo
