#pragma once

#include <QString>

namespace zelvo {

/// The prefix of the preference domains in which our analytics client keeps its settings.
inline constexpr const char *kUsageAnalyticsSuitePrefix = "ai.zelvo.analytics.";

/// The name of the preference domain in which the analytics client keeps its settings for an application id: the
/// prefix followed by the last 12 of the 64 lower-case hexadecimal digits of the SHA-256 of the id's UTF-8 bytes.
QString usageAnalyticsSuiteName(const QString &appId);

} // namespace zelvo
