#pragma once

#include <QString>

#include <optional>

namespace zelvo {

/// Who is reporting: the running application's identifier, version and build, written into every crash report.
struct AppIdentity
{
    QString bundleId;
    QString version;
    QString build;

    /// The running application's own identity.
    static AppIdentity fromMainBundle();
    /// The identity from what the application carries: "ai.zelvo.app" without an identifier, "0" for a version or
    /// build that is missing.
    static AppIdentity fromInfo(const std::optional<QString> &bundleId, const std::optional<QString> &version,
                                const std::optional<QString> &build);

    friend bool operator==(const AppIdentity &, const AppIdentity &) = default;
};

} // namespace zelvo
