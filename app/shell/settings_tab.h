#pragma once

namespace zelvo {

/// The tabs of the settings window by the identifiers stored under "settings.selectedTab". A view that wants the
/// window on a given tab stores its identifier there and then asks for the window (`AppModel::openSettings`).
namespace SettingsTab {

inline constexpr const char *storageKey = "settings.selectedTab";
inline constexpr const char *general = "general";
inline constexpr const char *toolDock = "toolDock";
inline constexpr const char *models = "models";
inline constexpr const char *about = "about";

} // namespace SettingsTab

} // namespace zelvo
