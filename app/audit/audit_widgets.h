#pragma once

// The folder chooser and the collision choices of the audit dock, the selection move dialog and the history dock,
// which show the audit views' texts; the plain widgets these views share with other panels are in app/widgets.

#include "app/widgets/panel_widgets.h"

#include <QString>

#include <functional>

class QWidget;

namespace zelvo {

/// The application's chooser: a modal `QFileDialog` for one folder (not the desktop's own dialog, so that it can
/// carry the remember checkbox), allowing new folders.
FolderChooser fileDialogFolderChooser();

/// The three collision choices as checkable segments; `onChoose` gets 0 (append an index), 1 (skip) or 2 (overwrite).
QWidget *makeCollisionSegments(int selected, bool enabled, const QString &help, std::function<void(int)> onChoose,
                               QWidget *parent);

} // namespace zelvo
