/*
 * Settles the address of an outside service: it picks the text, normalises it, then checks the URL
 * and its path. A refusal ends in an empty string, so callers test for empty instead of handling
 * an error. The only state kept between calls is the set of refusals already logged, guarded by a
 * mutex.
 */
#include "kit/ai_providers/service_address.h"

#include "kit/ai_providers/relay_address.h"
#include "kit/base/log.h"

#include <QMutex>
#include <QSet>
#include <QUrl>

namespace zelvo {

namespace {

void logRefusedServiceAddressOnce(const char *variable, const QUrl &url)
{
    // Shown so that a misconfigured build can be told apart, without the parts that may carry a credential.
    const QString shown = url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
    static QMutex mutex;
    static QSet<QString> logged;
    const QMutexLocker locker(&mutex);
    // The key holds the shortened address, so a changed address is logged again, while two that
    // differ only in their query count as one.
    const QString key = QLatin1String(variable) + QLatin1Char('=') + shown;
    if (logged.contains(key))
        return;
    logged.insert(key);
    qCWarning(lcModelProvider) << "service address refused (needs https, or http to loopback, and its path):"
                               << variable << shown;
}

} // namespace

bool isAcceptableServiceURL(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("https") || (scheme == QLatin1String("http") && isLoopbackHost(url.host()));
}

QString configuredServiceAddress(const char *variable, const char *buildValue,
                                 const std::function<bool(const QString &path)> &pathAcceptable)
{
    // A variable that is set but empty still overrides the build value, which leaves the service
    // unconfigured.
    QString text = qEnvironmentVariableIsSet(variable) ? qEnvironmentVariable(variable) : QString::fromUtf8(buildValue);
    text = text.trimmed();
    // Slashes go before the path is checked, so an address ending in "/v1//" is compared, and
    // returned, with "/v1".
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    if (text.isEmpty())
        return {};
    // Strict mode makes a malformed address invalid, where the default mode would try to repair
    // it.
    const QUrl url(text, QUrl::StrictMode);
    if (!isAcceptableServiceURL(url) || !pathAcceptable(url.path())) {
        logRefusedServiceAddressOnce(variable, url);
        return {};
    }
    return text;
}

} // namespace zelvo
