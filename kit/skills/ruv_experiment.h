#pragma once

#include <QMap>
#include <QString>

#include <memory>

namespace zelvo {

class SemanticDecisionRouter;

/// The router of the Ruv decision service built from a process environment: the vendor's endpoint as primary, a
/// Cloudflare account as backup. The application never consults it; it is there for development and kitctl.
class RuvExperiment final
{
public:
    RuvExperiment() = delete;

    /// The names of the environment variables read.
    struct EnvironmentKey
    {
        static const QString enabled;
        static const QString tessaryKey;
        static const QString cloudflareKey;
        static const QString cloudflareAccount;
    };

    /// None unless "ZELVO_RUV_ENABLED" is exactly "1"; else a router of the providers whose keys (and, for the
    /// backup, account) are set and not empty, used as they stand. Enabled without keys gives a router that
    /// decides nothing.
    static std::shared_ptr<SemanticDecisionRouter> router(const QMap<QString, QString> &environment);
    /// The same for this process's environment.
    static std::shared_ptr<SemanticDecisionRouter> routerFromProcessEnvironment();
    /// The router the application uses: none.
    static std::shared_ptr<SemanticDecisionRouter> configuredRouter() { return nullptr; }
};

} // namespace zelvo
