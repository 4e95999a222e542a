#pragma once

#include <QObject>

#include <functional>

namespace zelvo {

class Preferences;
class ShelfLoginItemController;

/// Mirrors the shelf's two feature preferences ("general.shelfEnabled", "general.shelfLaunchAtLogin"), keeps the
/// login item in line with them and tells the application when the feature was switched. Lives as long as the
/// application; GUI thread only.
class ShelfFeatureRuntime final : public QObject
{
    Q_OBJECT
public:
    /// Reads both preferences; installs no callback and leaves the login item alone.
    ShelfFeatureRuntime(Preferences &defaults, ShelfLoginItemController &loginItems, QObject *parent = nullptr);
    ~ShelfFeatureRuntime() override;

    bool isEnabled() const { return m_isEnabled; }
    /// Absent reads as true.
    bool launchAtLogin() const { return m_launchAtLogin; }
    bool isStarted() const { return m_started; }
    ShelfLoginItemController &loginItems() const { return m_loginItems; }
    /// The store of the shelf's general preferences ("general.*"); the settings bind their switches to it.
    Preferences &defaults() const { return m_defaults; }

    /// Told the new value when `applyPreferences` finds the feature switched. The application delegate installs it
    /// before `start`.
    std::function<void(bool enabled)> onFeatureEnabledChanged;

    /// The first call applies the preferences; later calls do nothing.
    void start();
    /// Reads both preferences again, reconciles the login item (wanted only while the shelf is on and launch at
    /// login is on) and reports a switch of the feature. The settings call it whenever either toggle changes.
    void applyPreferences();

Q_SIGNALS:
    void isEnabledChanged(bool enabled);
    void launchAtLoginChanged(bool launchAtLogin);

private:
    static bool readEnabled(const Preferences &defaults);
    static bool readLaunchAtLogin(const Preferences &defaults);
    void setEnabled(bool enabled);
    void setLaunchAtLogin(bool launchAtLogin);

    Preferences &m_defaults;
    ShelfLoginItemController &m_loginItems;
    bool m_isEnabled = false;
    bool m_launchAtLogin = true;
    bool m_started = false;
};

} // namespace zelvo
