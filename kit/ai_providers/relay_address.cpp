#include "kit/ai_providers/relay_address.h"

#include "kit/base/log.h"

#include <QHostAddress>
#include <QMutex>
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
    if (lower.endsWith(QLatin1Char('.')))
        lower.chop(1);
    if (lower == QLatin1String("localhost"))
        return true;
    if (lower.startsWith(QLatin1Char('[')) && lower.endsWith(QLatin1Char(']')))
        lower = lower.mid(1, lower.size() - 2);
    QHostAddress address;
    if (!address.setAddress(lower))
        return false;
    return address.isLoopback();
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

} // namespace zelvo
