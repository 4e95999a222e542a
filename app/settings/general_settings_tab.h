#pragma once

#include "app/settings/settings_context.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

class QAbstractButton;
class QComboBox;
class QLabel;
class QScrollArea;

namespace zelvo {

class AppUpdateController;
class Preferences;
class SettingsInfoRow;
class SettingsToggle;
class ShelfFeatureRuntime;

/// The first tab of the settings window: reopening the last space at start, where imported files go (the embedded
/// import settings), the shelf with its login item and drag behaviour, update checks and the two telemetry consents.
///
/// Every control is written through at once: it shows the stored value, or its default while the key is absent (the
/// default is never written back), writes its key on each change by the user, and shows a change made elsewhere in
/// the same store at once. The shelf switch and the launch-at-login wish also make the shelf runtime reconcile the
/// login item; showing the tab reads the login item's status again. The login item is an XDG autostart entry,
/// which needs nobody's approval, so the tab offers no way to the system's login-item settings. GUI thread only.
class GeneralSettingsTab final : public QWidget
{
    Q_OBJECT
public:
    using UrlOpener = std::function<bool(const QUrl &)>;

    /// The object names of the controls, for tests and the rendered snapshots.
    static constexpr const char *restoreLastWorkspaceName = "settings.general.restoreLastWorkspace";
    static constexpr const char *externalImportName = "settings.general.externalImport";
    static constexpr const char *shelfEnabledName = "settings.shelf.enabled";
    static constexpr const char *shelfEnabledHintName = "settings.shelf.enabledHint";
    static constexpr const char *shelfLaunchAtLoginName = "settings.shelf.launchAtLogin";
    static constexpr const char *shelfLaunchAtLoginHintName = "settings.shelf.launchAtLoginHint";
    static constexpr const char *shelfLoginStatusName = "settings.shelf.loginStatus";
    static constexpr const char *shelfLoginErrorName = "settings.shelf.loginError";
    static constexpr const char *shelfDragRowName = "settings.shelf.dragRow";
    static constexpr const char *shelfDragBehaviorName = "settings.shelf.dragBehavior";
    static constexpr const char *shelfAutoRevealName = "settings.shelf.autoReveal";
    static constexpr const char *shelfAutoRevealHintName = "settings.shelf.autoRevealHint";
    static constexpr const char *updatesAutomaticName = "settings.updates.automatic";
    static constexpr const char *updatesAutomaticHintName = "settings.updates.automaticHint";
    static constexpr const char *updatesInstallColumnName = "settings.updates.installColumn";
    static constexpr const char *updatesInstallName = "settings.updates.install";
    static constexpr const char *privacyCrashName = "settings.privacy.crash";
    static constexpr const char *privacyUsageName = "settings.privacy.usage";
    static constexpr const char *privacyPolicyName = "settings.privacy.policy";

    GeneralSettingsTab(const SettingsContext &context, QWidget *parent = nullptr);
    ~GeneralSettingsTab() override;

    /// Opens the privacy page; the desktop's browser unless set.
    void setUrlOpener(UrlOpener openUrl);

    /// The text of the update section's first footnote, with the maker's web domain.
    static QString automaticChecksFootnote();
    /// The same footnote in a build without an update feed (the build constant ZELVO_UPDATE_FEED_URL left empty).
    static QString noUpdateSourceFootnote();
    /// The text of the privacy section's footnote on usage statistics, with the analytics service's name.
    static QString usageStatisticsFootnote();

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct Controls;

    QWidget *buildLaunchSection(QWidget *parent);
    QWidget *buildShelfSection(QWidget *parent);
    QWidget *buildUpdatesSection(QWidget *parent);
    QWidget *buildPrivacySection(QWidget *parent);
    void connectStores();

    /// Shows what the stores, the updater and the login item hold now, without writing anything.
    void syncFromStores();
    /// Whether the updater has a feed to ask; false without an updater.
    bool hasUpdateSource() const;
    void syncShelf();
    void syncLoginItem();
    void syncUpdates();
    void syncConsents();
    void generalKeyChanged(const QString &key);
    void consentKeyChanged(const QString &key);

    void userToggledShelfEnabled(bool on);
    void userToggledLaunchAtLogin(bool on);
    void userChoseDragBehavior(int index);
    void openPrivacyPolicy();

    /// The store of the five general keys: the shelf runtime's, else the context's.
    Preferences &generalStore() const;
    /// The store of the two consents: the context's (the standard one in the application).
    Preferences &consentStore() const;

    SettingsContext m_context;
    QPointer<ShelfFeatureRuntime> m_shelfRuntime;
    QPointer<AppUpdateController> m_updates;
    UrlOpener m_openUrl;
    std::unique_ptr<Controls> m_controls;
};

} // namespace zelvo
