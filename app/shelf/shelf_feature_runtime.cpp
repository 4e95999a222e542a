/*
 * Caches the shelf's two switches and passes their changes outward. `start` and later calls of
 * `applyPreferences` share one path: read the store, update the cached values with a signal for
 * each that moved, reconcile the login item, then call the application's callback. The constructor
 * has already read the store, so a first start signals only what changed since construction.
 */
#include "app/shelf/shelf_feature_runtime.h"

#include "app/shelf/shelf_login_item_controller.h"
#include "app/shelf/shelf_preferences.h"
#include "kit/base/preferences.h"

namespace zelvo {

ShelfFeatureRuntime::ShelfFeatureRuntime(Preferences &defaults, ShelfLoginItemController &loginItems, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_loginItems(loginItems)
    , m_isEnabled(readEnabled(defaults))
    , m_launchAtLogin(readLaunchAtLogin(defaults))
{
}

ShelfFeatureRuntime::~ShelfFeatureRuntime() = default;

bool ShelfFeatureRuntime::readEnabled(const Preferences &defaults)
{
    return defaults.boolValue(QString::fromLatin1(ShelfPreferenceKeys::enabled), false);
}

bool ShelfFeatureRuntime::readLaunchAtLogin(const Preferences &defaults)
{
    return ShelfPreferenceKeys::readDefaultOn(defaults, QString::fromLatin1(ShelfPreferenceKeys::launchAtLogin));
}

void ShelfFeatureRuntime::start()
{
    if (m_started)
        return;
    m_started = true;
    applyPreferences();
}

void ShelfFeatureRuntime::applyPreferences()
{
    // `setEnabled` overwrites the member, so the old value is kept for the comparison below. The
    // callback comes last and finds both cached values and the login item already brought up to
    // date.
    const bool wasEnabled = m_isEnabled;
    setEnabled(readEnabled(m_defaults));
    setLaunchAtLogin(readLaunchAtLogin(m_defaults));
    m_loginItems.reconcile(ShelfFeaturePreferences(m_defaults).wantsLoginItem());
    if (m_isEnabled != wasEnabled && onFeatureEnabledChanged)
        onFeatureEnabledChanged(m_isEnabled);
}

void ShelfFeatureRuntime::setEnabled(bool enabled)
{
    if (enabled == m_isEnabled)
        return;
    m_isEnabled = enabled;
    Q_EMIT isEnabledChanged(enabled);
}

void ShelfFeatureRuntime::setLaunchAtLogin(bool launchAtLogin)
{
    if (launchAtLogin == m_launchAtLogin)
        return;
    m_launchAtLogin = launchAtLogin;
    Q_EMIT launchAtLoginChanged(launchAtLogin);
}

} // namespace zelvo
