#pragma once

#include <nlohmann/json_fwd.hpp>

#include <QString>

namespace zelvo {

/// An application pinned to a space's dock; a space keeps a JSON list of them.
struct AppDockPinnedApplication
{
    QString bundleIdentifier;
    QString displayName;
    QString lastKnownPath;

    /// {"bundleIdentifier", "displayName", "lastKnownPath"}.
    nlohmann::json toJson() const;
    /// Throws `JsonDecodingError` unless all three keys hold text.
    static AppDockPinnedApplication fromJson(const nlohmann::json &json);

    friend bool operator==(const AppDockPinnedApplication &, const AppDockPinnedApplication &) = default;
};

size_t qHash(const AppDockPinnedApplication &application, size_t seed = 0);

} // namespace zelvo
