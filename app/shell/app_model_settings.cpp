/*
 * Stores a non-empty settings tab in the preferences before signalling the request; an empty tab
 * leaves the stored one alone.
 */
#include "app/shell/app_model.h"

#include "app/shell/settings_tab.h"
#include "kit/base/preferences.h"

namespace zelvo {

void AppModel::openSettings(const QString &tab)
{
    assertGuiThread();
    if (!tab.isEmpty())
        m_defaults.setValue(QString::fromLatin1(SettingsTab::storageKey), tab);
    Q_EMIT settingsRequested();
}

} // namespace zelvo
