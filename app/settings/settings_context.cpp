/*
 * Supplies the settings tabs with the application's real services and with a folder dialog that
 * answers through a callback. `application` gathers shared objects by address and passes the
 * caller's two pointers on unchecked, so a null model stays null. The chooser opens its dialog and
 * returns; the answer comes when the dialog finishes.
 */
#include "app/settings/settings_context.h"

#include "app/window/desktop_handoff.h"
#include "kit/ai_providers/client/builtin_ai_consent_center.h"
#include "kit/ai_providers/client/secret_store.h"
#include "kit/base/preferences.h"
#include "kit/updates/app_update_controller.h"
#include "kit/vocabulary/settings_localization.h"

#include <QFileDialog>
#include <QPointer>

namespace zelvo {

namespace {

class SettingsFileDialogFolderChooser final : public SettingsFolderChooser
{
public:
    void chooseFolder(QWidget *parent, const QString &title, const QString &startFolder,
                      std::function<void(std::optional<QString>)> done) override
    {
        // The dialog is a child of `parent` and also the context of the connection below, so if
        // the parent is destroyed first, the callback goes with it.
        auto *dialog = new QFileDialog(parent, title, startFolder);
        dialog->setObjectName(QStringLiteral("settingsFolderDialog"));
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly, true);
        dialog->setWindowModality(Qt::WindowModal);
        // The dialog deletes itself once closed, so nobody has to keep the pointer.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(dialog, &QFileDialog::finished, dialog,
                         [dialog, done = std::move(done)](int result) {
                             // The dialog can name a folder even after a cancel, for instance the
                             // one being displayed, so the result code is checked before the path
                             // is used.
                             const QStringList chosen = dialog->selectedFiles();
                             if (!done)
                                 return;
                             if (result == QDialog::Accepted && !chosen.isEmpty())
                                 done(chosen.first());
                             else
                                 done(std::nullopt);
                         });
        // `open()` returns at once, unlike `exec()`, so the caller must not expect an answer when
        // `chooseFolder` returns.
        dialog->open();
    }
};

} // namespace

std::shared_ptr<SettingsFolderChooser> SettingsFolderChooser::fileDialog()
{
    return std::make_shared<SettingsFileDialogFolderChooser>();
}

SettingsContext SettingsContext::application(AppModel *model, ShelfFeatureRuntime *shelfRuntime)
{
    SettingsContext context;
    context.model = model;
    context.shelfRuntime = shelfRuntime;
    context.updates = &AppUpdateController::shared();
    context.preferences = &Preferences::standard();
    context.folderChooser = SettingsFolderChooser::fileDialog();
    // Asked from the settings window, which is then the active one: a file manager that does not answer is said there.
    context.reveal = [](const QStringList &paths) { DesktopHandoff::reveal(paths, nullptr); };
    context.bundle = SettingsLocalization::runningBundle();
    context.consentCenter = &BuiltinAIConsentCenter::shared();
    context.modelSecrets = KeychainSecretStore::standard();
    return context;
}

} // namespace zelvo
