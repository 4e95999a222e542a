#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace zelvo {

class AppModel;
class AppUpdateController;
class Preferences;
class SecretStore;
class ShelfFeatureRuntime;

/// How a settings tab asks the user for a folder. The application's chooser is a folder dialog, modal to the
/// settings window; tests answer at once.
class SettingsFolderChooser
{
public:
    virtual ~SettingsFolderChooser() = default;
    /// Asks for a folder, starting in `startFolder`; `done` runs later, on the GUI thread, with the chosen folder's
    /// path or nothing when the user cancelled. `done` is not run when `parent` goes first.
    virtual void chooseFolder(QWidget *parent, const QString &title, const QString &startFolder,
                              std::function<void(std::optional<QString>)> done) = 0;

    /// The application's chooser: a window-modal `QFileDialog` for folders.
    static std::shared_ptr<SettingsFolderChooser> fileDialog();
};

/// What the settings window builds its tabs from. Pointers are not owned; each outlives the window's tabs.
struct SettingsContext
{
    /// The application model; null when the database failed to open (the window then has no tool dock tab).
    AppModel *model = nullptr;
    /// The shelf feature's runtime; the general tab's shelf switches apply through it.
    ShelfFeatureRuntime *shelfRuntime = nullptr;
    /// The one update controller (the About tab's check, the general tab's update switches).
    AppUpdateController *updates = nullptr;
    /// The store every tab reads and writes; the standard store but in tests. Never null.
    Preferences *preferences = nullptr;
    /// Asks for folders (the import location).
    std::shared_ptr<SettingsFolderChooser> folderChooser;
    /// Shows files or folders in the file manager (`FileManagerReveal` in the application).
    std::function<void(const QStringList &paths)> reveal;
    /// The bundle values the About tab shows (`SettingsLocalization::runningBundle()` in the application).
    QVariantMap bundle;
    // AI tab
    /// The keychain of the own-key settings (the desktop keychain in the application); keys are kept in memory only
    /// when it is null.
    std::shared_ptr<SecretStore> modelSecrets;

    /// The application's context for the given model: the standard store, the shared update controller, a folder
    /// dialog, the file manager and the running bundle.
    static SettingsContext application(AppModel *model, ShelfFeatureRuntime *shelfRuntime);
};

} // namespace zelvo
