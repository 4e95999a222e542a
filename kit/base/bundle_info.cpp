/*
 * Wraps the build's generated constants in a BundleInfo, turning empty ones into missing values.
 */
#include "kit/base/bundle_info.h"

#include "kit/base/bundle_info_values.h"

namespace zelvo {

namespace {

std::optional<QString> bundleInfoValue(const char *value)
{
    const QString text = QString::fromUtf8(value);
    // A null pointer ends here too, since fromUtf8 makes an empty string of it.
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

BundleInfo BundleInfo::current()
{
    return BundleInfo{bundleInfoValue(ZELVO_BUNDLE_NAME), bundleInfoValue(ZELVO_BUNDLE_SHORT_VERSION),
                      bundleInfoValue(ZELVO_BUNDLE_BUILD)};
}

} // namespace zelvo
