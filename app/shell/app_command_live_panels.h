#pragma once

#include "app/shell/app_command_panel_client.h"

class QWidget;

namespace zelvo {

/// The panel client of the running application: modal file dialogs over `parent`, without a title or prompt of
/// their own. Folders only for a space's source, an export root and a move's destination; several files for adding files.
AppCommandPanelClient liveCommandPanels(QWidget *parent);

} // namespace zelvo
