#include "kit/canvas_view/folder_picker_dialog.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QTreeView>

namespace zelvo {

void FolderPickerDialog::prepare(QFileDialog &dialog)
{
    // Qt's own dialog builds its widgets here, so the list below exists from now on.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    auto *details = dialog.findChild<QTreeView *>(QStringLiteral("treeView"));
    Q_ASSERT(details);
    if (!details)
        return;
    // The name column of the file system model is the first; size, type and date follow.
    for (int column = 1; column < details->model()->columnCount(); ++column)
        details->setColumnHidden(column, true);
    details->header()->setStretchLastSection(true);
}

} // namespace zelvo
