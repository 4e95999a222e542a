/*
 * Fills the panel client with modal Qt file dialogs, where the three folder questions share one
 * helper.
 */
#include "app/shell/app_command_live_panels.h"

#include <QFileDialog>
#include <QPointer>

namespace zelvo {

namespace {

std::optional<QUrl> chooseFolder(const QPointer<QWidget> &parent)
{
    const QUrl folder = QFileDialog::getExistingDirectoryUrl(parent, QString());
    // A cancelled dialog returns an empty URL, which callers receive as no choice.
    if (folder.isEmpty())
        return std::nullopt;
    return folder;
}

} // namespace

AppCommandPanelClient liveCommandPanels(QWidget *parent)
{
    // The lambdas can outlive the widget; the guarded pointer then turns null and the dialog opens
    // without a parent.
    const QPointer<QWidget> guardedParent(parent);
    AppCommandPanelClient panels;
    panels.chooseWorkspaceSource = [guardedParent] { return chooseFolder(guardedParent); };
    panels.chooseExportRoot = [guardedParent] { return chooseFolder(guardedParent); };
    panels.chooseMoveDirectory = [guardedParent] { return chooseFolder(guardedParent); };
    panels.chooseFiles = [guardedParent] { return QFileDialog::getOpenFileUrls(guardedParent, QString()); };
    return panels;
}

} // namespace zelvo
