#pragma once

#include <QString>

namespace zelvo {

class Preferences;

/// The shelf's preference keys. The general settings write the first four; the panel position store writes the
/// anchor.
namespace ShelfPreferenceKeys {
/// Boolean, absent means off: the shelf panel runs and the application stays alive without windows.
inline constexpr const char *enabled = "general.shelfEnabled";
/// Boolean, absent means on: start the application at login (only while the shelf is on).
inline constexpr const char *launchAtLogin = "general.shelfLaunchAtLogin";
/// Boolean, absent means on: reveal the shelf while files or canvas cards are dragged.
inline constexpr const char *autoReveal = "general.shelfAutoReveal";
/// "move" or "copy", absent means "move": what a drag from the shelf to another application does.
inline constexpr const char *dragBehavior = "general.shelfDragBehavior";
/// JSON object with "edge", "verticalFraction" and "screenID": where the panel sits.
inline constexpr const char *panelAnchor = "general.shelfPanelAnchor";

/// A Boolean whose absent value is on: no stored value means true, otherwise the stored Boolean.
bool readDefaultOn(const Preferences &defaults, const QString &key);
} // namespace ShelfPreferenceKeys

/// Whether the login item is wanted: the shelf is on and launching at login was not switched off.
class ShelfFeaturePreferences final
{
public:
    explicit ShelfFeaturePreferences(const Preferences &defaults) : m_defaults(&defaults) {}

    bool wantsLoginItem() const;

private:
    const Preferences *m_defaults;
};

/// Whether the shelf reveals itself during drags. Read at every decision, so a changed setting needs no restart.
class ShelfAutomaticRevealPreference final
{
public:
    explicit ShelfAutomaticRevealPreference(const Preferences &defaults) : m_defaults(&defaults) {}

    bool isEnabled() const;

private:
    const Preferences *m_defaults;
};

} // namespace zelvo
