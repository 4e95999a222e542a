#include "app/settings/model_settings_services.h"

#include "kit/ai_providers/client/ai_status_center.h"
#include "kit/ai_providers/client/builtin_ai_consent_center.h"
#include "kit/ai_providers/client/builtin_ai_quota_center.h"
#include "kit/ai_providers/client/model_settings.h"
#include "kit/ai_providers/client/reporting_provider.h"
#include "kit/ai_providers/client/secret_store.h"
#include "kit/ai_providers/relay_address.h"
#include "kit/base/named_pools.h"
#include "kit/base/pooled_run.h"
#include "kit/vocabulary/ai_status_localization.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QImageWriter>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace zelvo {

namespace {

/// Reads this installation's relay token on a worker (the keychain may block, and the identifier may be created
/// now), then hands it to `use` on the GUI thread unless `stop` was requested meanwhile. Does nothing in a build
/// without a relay.
void servicesWithRelayToken(const std::shared_ptr<ModelSettings> &settings, std::stop_token stop,
                            std::function<void(std::optional<QString>)> use)
{
    // Nothing to ask: no installation identifier is made, and the quota centre is left as it is.
    if (relayBaseURL().isEmpty() || stop.stop_requested())
        return;
    QFuture<std::optional<QString>> token = runPooled(NamedPools::userInitiated(), [settings] {
        return settings->builtinIdentityToken();
    });
    // Always on a later turn of the GUI thread: a read that is already done when the continuation is attached would
    // otherwise run it inside this call, before a caller that calls off right after it could do so.
    token.then(qApp, [stop = std::move(stop), use = std::move(use)](std::optional<QString> value) mutable {
        QMetaObject::invokeMethod(
            qApp,
            [stop = std::move(stop), use = std::move(use), value = std::move(value)]() mutable {
                if (!stop.stop_requested())
                    use(std::move(value));
            },
            Qt::QueuedConnection);
    });
}

void servicesRunQuotaRefresh(QCoro::Task<> refresh)
{
    QCoro::connect(std::move(refresh), qApp, [] {});
}

} // namespace

ModelSettingsServices ModelSettingsServices::inert(Preferences &preferences, std::shared_ptr<SecretStore> secrets)
{
    ModelSettingsServices services;
    services.settings = std::make_shared<ModelSettings>(preferences, std::move(secrets));
    services.describe = &ModelSettingsServices::fallbackDescription;
    services.probeImage = &ModelSettingsServices::redProbeImage;
    return services;
}

ModelSettingsServices ModelSettingsServices::standard(Preferences &preferences, std::shared_ptr<SecretStore> secrets)
{
    ModelSettingsServices services = inert(preferences, std::move(secrets));
    services.quotaCenter = &BuiltinAIQuotaCenter::shared();
    services.relayConfigured = !relayBaseURL().isEmpty();
    services.forgetDecline = [] { BuiltinAIConsentCenter::shared().forgetDecline(); };
    services.refreshAvailability = [] { AIStatusCenter::shared()->refreshAvailability(); };
    services.reportSuccess = [](AICapability capability) { AIStatusCenter::shared()->reportSuccess(capability); };
    services.reportFailure = [](const QString &description, AICapability capability) {
        AIStatusCenter::shared()->reportFailure(description, capability);
    };
    services.describe = [](std::exception_ptr error) {
        return ReportingProvider::describe(error, AIStatusLocalization::Context::current());
    };
    const std::shared_ptr<ModelSettings> settings = services.settings;
    services.refreshQuota = [settings](std::stop_token stop) {
        servicesWithRelayToken(settings, std::move(stop), [](std::optional<QString> token) {
            servicesRunQuotaRefresh(BuiltinAIQuotaCenter::shared().refresh(std::move(token)));
        });
    };
    services.refreshQuotaIfStale = [settings](std::chrono::seconds minimumInterval) {
        servicesWithRelayToken(settings, {}, [minimumInterval](std::optional<QString> token) {
            servicesRunQuotaRefresh(BuiltinAIQuotaCenter::shared().refreshIfStale(
                std::move(token), std::chrono::duration_cast<std::chrono::milliseconds>(minimumInterval)));
        });
    };
    return services;
}

QString ModelSettingsServices::fallbackDescription(std::exception_ptr error)
{
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &failure) {
        return QString::fromUtf8(failure.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

std::optional<QByteArray> ModelSettingsServices::redProbeImage()
{
    QImage image(64, 64, QImage::Format_RGB32);
    if (image.isNull())
        return std::nullopt;
    image.fill(QColor::fromRgbF(0.86f, 0.12f, 0.12f));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(70);
    if (!writer.write(image) || jpeg.isEmpty())
        return std::nullopt;
    return jpeg;
}

} // namespace zelvo
