/*
 * Derives the settings domain's name from a hash, so equal ids share a name and the id's text
 * stays out of it.
 */
#include "kit/telemetry/usage_analytics_suite.h"

#include <QCryptographicHash>

namespace zelvo {

QString usageAnalyticsSuiteName(const QString &appId)
{
    const QByteArray digits = QCryptographicHash::hash(appId.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QString::fromLatin1(kUsageAnalyticsSuitePrefix) + QString::fromLatin1(digits.right(12));
}

} // namespace zelvo
