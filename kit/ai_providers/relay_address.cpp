#include "kit/ai_providers/relay_address.h"

#include "kit/ai_providers/ai_service_mode.h"
#include "kit/base/log.h"
#include "kit/base/preferences.h"

#include <QMutex>
#include <QStringList>
#include <QSet>
#include <QUrl>

#ifndef ZELVO_RELAY_BASE_URL
#define ZELVO_RELAY_BASE_URL ""
#endif

namespace zelvo {

namespace {

void logRefusedServiceAddressOnce(const char *variable, const QUrl &url)
{
    // Shown so that a misconfigured build can be told apart, without the parts that may carry a credential.
    const QString shown = url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
    static QMutex mutex;
    static QSet<QString> logged;
    const QMutexLocker locker(&mutex);
    const QString key = QLatin1String(variable) + QLatin1Char('=') + shown;
    if (logged.contains(key))
        return;
    logged.insert(key);
    qCWarning(lcModelProvider) << "service address refused (needs https, or http to loopback, and its path):"
                               << variable << shown;
}

} // namespace

bool isLoopbackHost(const QString &host)
{
    QString lower = host.toLower();
    if (lower.startsWith(QLatin1Char('[')) && lower.endsWith(QLatin1Char(']')))
        lower = lower.mid(1, lower.size() - 2);
    if (lower.endsWith(QLatin1Char('.')))
        lower.chop(1);
    // URL hosts come canonical from QUrl: IPv6 compressed ("::1"), IPv4 dotted.
    if (lower == QLatin1String("localhost") || lower == QLatin1String("::1"))
        return true;
    const QStringList octets = lower.split(QLatin1Char('.'));
    if (octets.size() != 4)
        return false;
    for (const QString &octet : octets) {
        bool ok = false;
        const int value = octet.toInt(&ok);
        if (!ok || value < 0 || value > 255 || octet.isEmpty() || !octet.front().isDigit())
            return false;
    }
    return octets.first() == QLatin1String("127");
}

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
    QString text = qEnvironmentVariableIsSet(variable) ? qEnvironmentVariable(variable) : QString::fromUtf8(buildValue);
    text = text.trimmed();
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    if (text.isEmpty())
        return {};
    const QUrl url(text, QUrl::StrictMode);
    if (!isAcceptableServiceURL(url) || !pathAcceptable(url.path())) {
        logRefusedServiceAddressOnce(variable, url);
        return {};
    }
    return text;
}

QString relayBaseURL()
{
    return configuredServiceAddress("ZELVO_RELAY_BASE_URL", ZELVO_RELAY_BASE_URL,
                                    [](const QString &path) { return path == QLatin1String("/v1"); });
}

bool builtinServiceChosenWithoutRelay(const Preferences &preferences)
{
    // The stored value only: with none stored, a build without a relay starts on the own key.
    const QString stored = preferences.stringValue(QStringLiteral("ai.service.mode"));
    return aiServiceModeFromRawValue(stored) == AIServiceMode::Zelvo && relayBaseURL().isEmpty();
}

} // namespace zelvo
