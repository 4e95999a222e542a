/*
 * Converts feature tags to and from their texts, and builds the requests handed to a model. Both
 * tag directions read one table, so they cannot disagree. An ordinary request takes its
 * instruction and its output language from the same locale provider, while the two probes set
 * fixed texts and leave the remaining fields at their defaults.
 */
#include "kit/ai_providers/model_request.h"

namespace zelvo {

namespace {

// Indexed by the numeric value of ModelFeatureTag, so the order must match the enumerators: Rename
// is 2 and reads "rename". A new tag needs its text at the same position, or
// modelFeatureTagRawValue reads past the end.
const char *const kFeatureTagRawValues[] = {"understanding", "organize", "rename", "groupname",
                                            "relocate",      "summary",  "agent"};

} // namespace

QString modelFeatureTagRawValue(ModelFeatureTag tag)
{
    return QString::fromLatin1(kFeatureTagRawValues[static_cast<int>(tag)]);
}

std::optional<ModelFeatureTag> modelFeatureTagFromRawValue(QStringView text)
{
    for (int i = 0; i < int(std::size(kFeatureTagRawValues)); ++i) {
        if (text == QLatin1String(kFeatureTagRawValues[i]))
            return static_cast<ModelFeatureTag>(i);
    }
    return std::nullopt;
}

ModelRequest ModelRequest::make(const QString &system, const QString &user, bool jsonSchema,
                                QList<QByteArray> images, std::optional<double> temperature,
                                ModelReasoningIntent reasoningIntent, std::optional<ModelFeatureTag> featureTag,
                                const LocaleProvider &localeProvider)
{
    ModelRequest request;
    const QString instruction = localeProvider.outputInstruction();
    // An empty system text gets no separator, which would otherwise put two line breaks ahead of
    // the instruction.
    request.m_system = system.isEmpty() ? instruction : system + QLatin1String("\n\n") + instruction;
    request.m_user = user;
    request.m_jsonSchema = jsonSchema;
    request.m_images = std::move(images);
    request.m_temperature = temperature;
    request.m_reasoningIntent = reasoningIntent;
    request.m_featureTag = featureTag;
    request.m_outputLanguage = localeProvider.outputLanguage;
    return request;
}

ModelRequest ModelRequest::textConnectionProbe()
{
    ModelRequest request;
    request.m_system = QStringLiteral("ping");
    request.m_user = QStringLiteral("回复 ok");
    request.m_reasoningIntent = ModelReasoningIntent::ConnectionProbe;
    request.m_outputLanguage = LLMOutputLanguage::SimplifiedChinese;
    return request;
}

ModelRequest ModelRequest::visionConnectionProbe(const QByteArray &jpeg)
{
    ModelRequest request;
    request.m_system = QStringLiteral("你是图片理解助手。");
    request.m_user = QStringLiteral("这张图主要是什么颜色？只答颜色。");
    request.m_images = {jpeg};
    request.m_reasoningIntent = ModelReasoningIntent::ConnectionProbe;
    request.m_outputLanguage = LLMOutputLanguage::SimplifiedChinese;
    return request;
}

} // namespace zelvo
