#include "app/settings/model_settings_services.h"

#include "kit/ai_providers/client/model_settings.h"
#include "kit/ai_providers/client/secret_store.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QImageWriter>

namespace zelvo {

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
