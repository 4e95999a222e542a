#pragma once

#include <QString>

#include <optional>

namespace zelvo {

/// The installation's identity towards the relay: its identifier, sent as the bearer token of every relay request.
/// Never logged, stored outside the keychain, or put into an error text.
struct ZelvoRelayIdentity
{
    QString token;

    /// The identity of an installation identifier, or none when the text is not a canonical UUID of versions 1 to 8
    /// with the standard variant (letter case ignored; the token keeps the text as given).
    static std::optional<ZelvoRelayIdentity> installation(const QString &identifier);

    /// Whether a text is an acceptable installation identifier: the whole text, letter case ignored, matches
    /// "^[0-9a-f]{8}-[0-9a-f]{4}-[1-8][0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$".
    static bool isInstallationIdentifier(const QString &identifier);

    friend bool operator==(const ZelvoRelayIdentity &, const ZelvoRelayIdentity &) = default;
};

} // namespace zelvo
