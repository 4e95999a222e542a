#pragma once

#include <QString>

namespace zelvo {

class Preferences;

/// The address of the maker's relay service: the build constant ZELVO_RELAY_BASE_URL (empty unless the build sets
/// one), overridden by the environment variable of that name. Only an origin followed by "/v1" is taken, over https,
/// or over http to a loopback host; anything else (another path, a query, user info, plain http elsewhere) is
/// refused, logged once, and counts as empty. Empty means this build has no relay.
QString relayBaseURL();

/// Whether `preferences` choose the built-in service (preference "ai.service.mode" is "zelvo") while this build has
/// no relay: AI work then finds no provider, and the way on is the user's own key.
bool builtinServiceChosenWithoutRelay(const Preferences &preferences);

/// Whether a URL's host is the local machine: "localhost", 127.0.0.0/8 or ::1.
bool isLoopbackHost(const QString &host);

} // namespace zelvo
