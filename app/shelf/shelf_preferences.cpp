/*
 * Answers the shelf's yes/no questions from the stored preferences at each call, keeping no value
 * between calls.
 */
#include "app/shelf/shelf_preferences.h"

#include "kit/base/preferences.h"

namespace zelvo {

bool ShelfPreferenceKeys::readDefaultOn(const Preferences &defaults, const QString &key)
{
    if (!defaults.contains(key))
        return true;
    return defaults.boolValue(key, true);
}

bool ShelfFeaturePreferences::wantsLoginItem() const
{
    // With nothing stored the shelf counts as off, so a stored true for launching at login does
    // not ask for a login item by itself.
    if (!m_defaults->boolValue(QString::fromLatin1(ShelfPreferenceKeys::enabled), false))
        return false;
    return ShelfPreferenceKeys::readDefaultOn(*m_defaults, QString::fromLatin1(ShelfPreferenceKeys::launchAtLogin));
}

bool ShelfAutomaticRevealPreference::isEnabled() const
{
    return ShelfPreferenceKeys::readDefaultOn(*m_defaults, QString::fromLatin1(ShelfPreferenceKeys::autoReveal));
}

} // namespace zelvo
