#pragma once

#include "kit/ai_providers/locale_provider.h"
#include "kit/ai_providers/model_reasoning.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace zelvo {

/// The feature a request serves: sent to the relay and used as the kind of the usage event.
enum class ModelFeatureTag { Understanding, Organize, Rename, Groupname, Relocate, Summary, Agent };

QString modelFeatureTagRawValue(ModelFeatureTag tag);
/// Exactly one of the seven raw values (case-sensitive); none for anything else.
std::optional<ModelFeatureTag> modelFeatureTagFromRawValue(QStringView text);

/// One request to a model. Built through `make`, whose system text ends with the output-language block.
class ModelRequest
{
public:
    /// The stored system text is `system` + "\n\n" + the block, or the block alone when `system` is empty.
    static ModelRequest make(const QString &system, const QString &user, bool jsonSchema, QList<QByteArray> images,
                             std::optional<double> temperature, ModelReasoningIntent reasoningIntent,
                             std::optional<ModelFeatureTag> featureTag, const LocaleProvider &localeProvider);

    /// The text connection test: "ping" / "回复 ok", no language block, no feature.
    static ModelRequest textConnectionProbe();
    /// The vision connection test with one JPEG image, no language block, no feature.
    static ModelRequest visionConnectionProbe(const QByteArray &jpeg);

    const QString &system() const { return m_system; }
    const QString &user() const { return m_user; }
    bool jsonSchema() const { return m_jsonSchema; }
    /// JPEG bytes, sent as they are.
    const QList<QByteArray> &images() const { return m_images; }
    std::optional<double> temperature() const { return m_temperature; }
    ModelReasoningIntent reasoningIntent() const { return m_reasoningIntent; }
    std::optional<ModelFeatureTag> featureTag() const { return m_featureTag; }
    LLMOutputLanguage outputLanguage() const { return m_outputLanguage; }

private:
    ModelRequest() = default;

    QString m_system;
    QString m_user;
    bool m_jsonSchema = false;
    QList<QByteArray> m_images;
    std::optional<double> m_temperature;
    ModelReasoningIntent m_reasoningIntent = ModelReasoningIntent::Background;
    std::optional<ModelFeatureTag> m_featureTag;
    LLMOutputLanguage m_outputLanguage = LLMOutputLanguage::SimplifiedChinese;
};

} // namespace zelvo
