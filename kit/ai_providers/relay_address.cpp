/*
 * Resolves the relay's address, recognises hosts on this machine, and tells when the built-in
 * service is chosen but has no relay. The address is worked out anew at each call by
 * configuredServiceAddress, whose URL check comes back to isLoopbackHost to decide on plain http.
 */
#include "kit/ai_providers/relay_address.h"
#include "kit/ai_providers/service_address.h"

#include "kit/ai_providers/ai_service_mode.h"
#include "kit/base/preferences.h"

#include <QStringList>

#ifndef ZELVO_RELAY_BASE_URL
#define ZELVO_RELAY_BASE_URL ""
#endif

namespace zelvo {

bool isLoopbackHost(const QString &host)
{
    QString lower = host.toLower();
    // A bracketed IPv6 host is compared without its brackets: "[::1]" becomes "::1".
    if (lower.startsWith(QLatin1Char('[')) && lower.endsWith(QLatin1Char(']')))
        lower = lower.mid(1, lower.size() - 2);
    // A host name may end in the root dot, so "localhost." counts as "localhost".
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
        // toInt also accepts a leading sign, so "+1" would pass the range test; the
        // first-character test refuses it.
        if (!ok || value < 0 || value > 255 || octet.isEmpty() || !octet.front().isDigit())
            return false;
    }
    return octets.first() == QLatin1String("127");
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
