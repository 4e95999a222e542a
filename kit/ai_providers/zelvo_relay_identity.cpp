#include "kit/ai_providers/zelvo_relay_identity.h"

#include <QRegularExpression>

namespace zelvo {

bool ZelvoRelayIdentity::isInstallationIdentifier(const QString &identifier)
{
    // Anchored on both ends, so braces, spaces or a trailing line break around a UUID are refused.
    static const QRegularExpression pattern(
        QStringLiteral("\\A[0-9a-f]{8}-[0-9a-f]{4}-[1-8][0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\z"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern.match(identifier).hasMatch();
}

std::optional<ZelvoRelayIdentity> ZelvoRelayIdentity::installation(const QString &identifier)
{
    if (!isInstallationIdentifier(identifier))
        return std::nullopt;
    return ZelvoRelayIdentity{identifier};
}

} // namespace zelvo
