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

bool relayAddressAcceptable(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return false;
    if (url.path() != QLatin1String("/v1"))
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("https") || (scheme == QLatin1String("http") && isLoopbackHost(url.host()));
}

void logRefusedRelayAddressOnce(const QString &text)
{
    static QMutex mutex;
    static QSet<QString> logged;
    const QMutexLocker locker(&mutex);
    if (logged.contains(text))
        return;
    logged.insert(text);
    // The address carries no secret; it is shown so that a misconfigured build can be told apart.
    qCWarning(lcModelProvider) << "relay address refused (needs https, or http to loopback, and the path /v1):" << text;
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

QString relayBaseURL()
{
    QString text = qEnvironmentVariableIsSet("ZELVO_RELAY_BASE_URL")
        ? qEnvironmentVariable("ZELVO_RELAY_BASE_URL")
        : QString::fromUtf8(ZELVO_RELAY_BASE_URL);
    text = text.trimmed();
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    if (text.isEmpty())
        return {};
    if (!relayAddressAcceptable(text)) {
        logRefusedRelayAddressOnce(text);
        return {};
    }
    return text;
}

bool builtinServiceChosenWithoutRelay(const Preferences &preferences)
{
    // The stored value only: with none stored, a build without a relay starts on the own key.
    const QString stored = preferences.stringValue(QStringLiteral("ai.service.mode"));
    return aiServiceModeFromRawValue(stored) == AIServiceMode::Zelvo && relayBaseURL().isEmpty();
}

} // namespace zelvo
