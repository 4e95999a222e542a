#pragma once

class QString;

namespace zelvo {

/// The application's version, "major.minor.patch".
QString applicationVersion();

/// The reverse-domain identifier that names the data folder, the preference store and the log subsystem.
inline constexpr const char *kApplicationIdentifier = "ai.zelvo.app";

/// The name shown to users.
inline constexpr const char *kApplicationDisplayName = "Zelvo Rozidedor";

} // namespace zelvo
