/*
 * Builds the identity stamped on crash reports from the application's identifier constant and
 * version, with fallbacks for absent values.
 */
#include "kit/crash_reports/app_identity.h"

#include "kit/base/version.h"

namespace zelvo {

AppIdentity AppIdentity::fromMainBundle()
{
    // The build number is the version's own: Linux packages carry no separate one.
    const QString version = applicationVersion();
    return fromInfo(QString::fromLatin1(kApplicationIdentifier), version, version);
}

AppIdentity AppIdentity::fromInfo(const std::optional<QString> &bundleId, const std::optional<QString> &version,
                                  const std::optional<QString> &build)
{
    // A missing text and an empty one count the same: version "" with build "12" gives "0" and
    // "12".
    const auto orZero = [](const std::optional<QString> &text) {
        return text && !text->isEmpty() ? *text : QStringLiteral("0");
    };
    return AppIdentity{bundleId && !bundleId->isEmpty() ? *bundleId : QString::fromLatin1(kApplicationIdentifier),
                       orZero(version), orZero(build)};
}

} // namespace zelvo
