#pragma once

#include <QString>

#include <optional>

namespace zelvo {

/// Who this build is: its name, its short version ("major.minor.patch") and its build. The running build's values
/// are generated when the build is configured; tests and tools make their own. A value may be missing, and the views
/// then show their fallbacks.
struct BundleInfo
{
    std::optional<QString> name;
    std::optional<QString> shortVersion;
    std::optional<QString> build;

    /// The running build's values; the build is missing when none was configured.
    static BundleInfo current();

    friend bool operator==(const BundleInfo &, const BundleInfo &) = default;
};

} // namespace zelvo
