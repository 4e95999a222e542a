// The two model calls of a batch (image description, text analysis), the reading of the analysis reply and the
// stored error texts of failed calls.

#include "kit/understanding/understanding_service.h"
#include "kit/understanding/understanding_service_state.h"

#include "kit/ai_providers/client/model_provider.h"
#include "kit/ai_providers/locale_provider.h"
#include "kit/ai_providers/model_request.h"
#include "kit/ai_providers/client/reporting_provider.h"
#include "kit/base/caught_exception.h"
#include "kit/base/json_nesting.h"
#include "kit/understanding/file_content_extractor.h"
#include "kit/vocabulary/ai_status_localization.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QTextBoundaryFinder>

namespace zelvo {

namespace {

/// The first `count` user-perceived characters (grapheme clusters) of the text.
QString usaFirstGraphemes(const QString &text, int count)
{
    // size() counts UTF-16 units and a grapheme takes at least one, so a text of at most `count`
    // units cannot exceed the limit and needs no scan.
    if (text.size() <= count)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    qsizetype position = 0;
    while (seen < count) {
        const qsizetype next = finder.toNextBoundary();
        // The finder returns -1 past the end, which means the text holds fewer graphemes than
        // allowed. With a count of 1000, 600 emoji of two units each pass the size check above at
        // 1200 units, run out here after 600 steps and are returned whole.
        if (next < 0)
            return text;
        position = next;
        ++seen;
    }
    // `position` is a grapheme boundary, so the cut never splits a surrogate pair or separates a
    // base character from its combining marks.
    return text.left(position);
}

/// The failures that concern the whole service rather than one file.
bool usaIsBatchLevel(ModelProviderError::Case errorCase)
{
    // True makes failureText end the batch without storing an error for the file; false gives this
    // file an error text and lets the batch go on. The switch has no default, so a compiler can
    // warn when a new case is left unsorted.
    switch (errorCase) {
    case ModelProviderError::Case::NotConfigured:
    case ModelProviderError::Case::Unavailable:
    case ModelProviderError::Case::RateLimited:
    case ModelProviderError::Case::BuiltinConsentDeclined:
    case ModelProviderError::Case::BuiltinQuotaExhausted:
    case ModelProviderError::Case::BuiltinPoolExhausted:
    case ModelProviderError::Case::BuiltinTopupRequired:
    case ModelProviderError::Case::BuiltinPaused:
        return true;
    case ModelProviderError::Case::Network:
    case ModelProviderError::Case::InvalidRequest:
    case ModelProviderError::Case::InvalidResponse:
    case ModelProviderError::Case::ResponseDefect:
        return false;
    }
    return false;
}

} // namespace

QString UnderstandingService::imageDescriptionPrompt()
{
    // One prompt carries the length limit for both languages; describeImage passes the language
    // itself separately, as the request's locale.
    return QStringLiteral("你是图片理解助手。用一句简短的话描述这张图片的内容与类型（简体中文 40 字以内；English 不超过 "
                          "20 个词），便于归类。只输出描述。");
}

QString UnderstandingService::analysisPrompt()
{
    // The four keys named here are the ones parseAnalysis looks up. Renaming one on one side only
    // raises no error: the reply still parses and that field just comes out empty.
    return QStringLiteral(
        "你是文件管理助手。理解这个文件用于归类，严格只输出一个 JSON 对象：{\"summary\":\"一句话概括内容（简体中文 ≤40 "
        "字；English ≤20 个词）\",\"purpose\":\"用途或场景标签（简体中文 ≤10 字；English ≤5 个词，如 "
        "合同/发票/教程/设计稿/截图/笔记/报价单）\",\"topic\":\"内容主题或领域（简体中文 ≤10 字；English ≤5 个词，如 "
        "家装/前端开发/个人财务）\",\"entities\":[\"关键专有名词：人名/项目/产品/组织，最多5个\"]}。信息不足的字段给空串 "
        "\"\" 或空数组 []。不要解释、不要代码块围栏，只输出 JSON。");
}

QString UnderstandingService::analysisUserText(const QString &name, FileType type,
                                               const std::optional<QString> &extracted)
{
    // Absent text gives an empty excerpt, and the excerpt label is still sent, so the model then
    // judges by name and type alone.
    const QString excerpt = extracted ? usaFirstGraphemes(*extracted, 1000) : QString();
    return QStringLiteral("文件名：") + name + QLatin1Char('\n') + QStringLiteral("类型：") + fileTypeRawValue(type)
        + QLatin1Char('\n') + QStringLiteral("内容节选：") + excerpt;
}

QString UnderstandingService::imageReadFailedText()
{
    return QStringLiteral("图片读取/降采样失败（格式不支持或无读取权限）");
}

QString UnderstandingService::emptyVisionDescriptionText()
{
    return QStringLiteral("视觉描述为空：模型返回空响应");
}

QString UnderstandingService::visionFailedPrefix()
{
    // The failure detail is appended directly, so the closing colon is the only separator.
    return QStringLiteral("视觉理解失败：");
}

QString UnderstandingService::emptyUnderstandingText()
{
    return QStringLiteral("理解为空：模型返回空响应");
}

QString UnderstandingService::invalidUnderstandingJSONText()
{
    return QStringLiteral("理解解析失败：非法 JSON");
}

QString UnderstandingService::understandingFailedPrefix()
{
    return QStringLiteral("理解失败：");
}

std::optional<FileAnalysis> UnderstandingService::parseAnalysis(const QString &reply)
{
    // Taking the outermost braces discards prose or code fences around the object. Two objects in
    // a row, as in {"a":1} {"b":2}, are taken as one span, which fails to parse and gives none.
    const qsizetype open = reply.indexOf(QLatin1Char('{'));
    const qsizetype close = reply.lastIndexOf(QLatin1Char('}'));
    // The last test covers a reply such as "} {", where both braces exist but the closing one
    // comes first.
    if (open < 0 || close < 0 || close < open)
        return std::nullopt;
    // Nesting beyond the limit reads as text that is not JSON.
    const QByteArray utf8 = reply.mid(open, close - open + 1).toUtf8();
    if (!jsonNestingWithin(std::string_view(utf8.constData(), std::size_t(utf8.size()))))
        return std::nullopt;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(utf8, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();

    FileAnalysis analysis;
    // A summary that is missing, not a text or blank stays unset instead of failing the whole
    // reply.
    if (const QJsonValue summary = object.value(QLatin1String("summary")); summary.isString()) {
        const QString trimmed = summary.toString().trimmed();
        if (!trimmed.isEmpty())
            analysis.summary = trimmed;
    }
    const QJsonValue purpose = object.value(QLatin1String("purpose"));
    // Unlike the summary, a missing or non-text purpose is set to an empty string, and a present
    // one is kept untrimmed. The topic follows the same rule.
    analysis.purpose = purpose.isString() ? purpose.toString() : QString();
    const QJsonValue topic = object.value(QLatin1String("topic"));
    analysis.topic = topic.isString() ? topic.toString() : QString();
    if (const QJsonValue entities = object.value(QLatin1String("entities")); entities.isArray()) {
        QStringList names;
        // One entry that is not a text voids the whole list, while blank entries are merely
        // dropped: ["Alpha", " "] gives ["Alpha"], but ["Alpha", 3] leaves the entities unset.
        bool allTexts = true;
        for (const QJsonValue &entity : entities.toArray()) {
            if (!entity.isString()) {
                allTexts = false;
                break;
            }
            const QString trimmed = entity.toString().trimmed();
            if (!trimmed.isEmpty())
                names.append(trimmed);
        }
        if (allTexts)
            analysis.entities = names;
    }
    return analysis;
}

QString UnderstandingService::persistedErrorDetail(const std::exception &error)
{
    // The fixed context keeps the stored wording independent of the interface language; the cap is
    // applied to the finished message.
    return ModelProviderError::cappedDetail(
        ReportingProvider::describe(error, AIStatusLocalization::Context::canonicalZhHans()));
}

QCoro::Task<std::optional<QString>> UnderstandingService::failureText(const std::exception_ptr &failure,
                                                                      const QString &prefix,
                                                                      std::stop_token stop) const
{
    // Classified inside the handlers, told to `onBatchLevelStop` outside them (a handler cannot await).
    std::optional<ModelProviderError> batchLevel;
    // Filled for failures that concern this file only. An empty result tells the caller to stop
    // the batch.
    std::optional<QString> stored;
    // ModelProviderError is itself a std::exception, so its handler has to come before the general
    // one; otherwise a failure of the whole service would be stored as the error of a single file.
    try {
        std::rethrow_exception(failure);
    } catch (const ModelRequestCancelled &) {
        co_return std::nullopt;
    } catch (const ModelProviderError &error) {
        if (usaIsBatchLevel(error.errorCase()))
            batchLevel = error;
        else
            stored = prefix + persistedErrorDetail(error);
    } catch (const std::exception &error) {
        stored = prefix + persistedErrorDetail(error);
    } catch (...) {
        logCaughtException(lcUnderstandingService(), "UnderstandingService", QStringLiteral("model call"));
        stored = prefix + QStringLiteral("未知错误");
    }
    // A stop requested meanwhile outranks the failure: no error text is returned, and
    // onBatchLevelStop is not told even when the failure was batch-level.
    if (stop.stop_requested())
        co_return std::nullopt;
    if (batchLevel) {
        if (m->configuration.onBatchLevelStop) {
            std::exception_ptr callbackFailure;
            try {
                QCoro::Task<> telling = m->configuration.onBatchLevelStop(*batchLevel);
                co_await telling;
            } catch (...) {
                callbackFailure = std::current_exception();
            }
            // Rethrown so that it can be logged from within a handler. A failing callback changes
            // nothing else: the batch still stops.
            if (callbackFailure) {
                try {
                    std::rethrow_exception(callbackFailure);
                } catch (...) {
                    logCaughtException(lcUnderstandingService(), "UnderstandingService",
                                       QStringLiteral("onBatchLevelStop"));
                }
            }
        }
        co_return std::nullopt;
    }
    // Holds a text whenever this point is reached, since cancellation and batch-level failures
    // have already returned.
    co_return stored;
}

QCoro::Task<std::optional<UnderstandingService::ModelCallOutcome>>
UnderstandingService::callModel(std::shared_ptr<ModelProvider> provider, ModelRequest request, QString prefix,
                                std::stop_token stop) const
{
    Q_ASSERT(provider);
    std::exception_ptr failure;
    QString reply;
    try {
        QCoro::Task<QString> completing = provider->complete(std::move(request), {}, stop);
        reply = co_await completing;
    } catch (...) {
        // Told apart and logged by `failureText`, which may await and so cannot run inside the handler.
        failure = std::current_exception();
    }
    // A reply that arrived is passed on even if a stop was requested during the call; `understand`
    // checks the token again before it goes further. An empty reply also counts as success here,
    // and the callers judge it.
    if (!failure)
        co_return ModelCallOutcome{std::move(reply), std::nullopt};
    QCoro::Task<std::optional<QString>> describing = failureText(failure, prefix, stop);
    const std::optional<QString> text = co_await describing;
    if (!text)
        co_return std::nullopt;
    co_return ModelCallOutcome{std::nullopt, *text};
}

QCoro::Task<std::optional<UnderstandingService::ImageDescription>>
UnderstandingService::describeImage(QUrl url, std::shared_ptr<ModelProvider> provider, std::stop_token stop) const
{
    Q_ASSERT(provider);
    const std::optional<QByteArray> jpeg =
        m->configuration.extractor->downscaledJPEG(url.toLocalFile(), FileContentExtractor::kVisionMaxEdge);
    // An unreadable image costs no model call and does not stop the batch: `understand` notes the
    // error and goes on to analyse whatever text the extractor recognised.
    if (!jpeg)
        co_return ImageDescription{std::nullopt, imageReadFailedText()};
    ModelRequest request = ModelRequest::make(imageDescriptionPrompt(), QStringLiteral("请描述这张图片。"), false,
                                              {*jpeg}, std::nullopt, ModelReasoningIntent::Background,
                                              ModelFeatureTag::Understanding,
                                              LocaleProvider::canonical(m->configuration.languageAnchor));
    QCoro::Task<std::optional<ModelCallOutcome>> calling =
        callModel(provider, std::move(request), visionFailedPrefix(), stop);
    const std::optional<ModelCallOutcome> outcome = co_await calling;
    if (!outcome)
        co_return std::nullopt;
    if (outcome->failure)
        co_return ImageDescription{std::nullopt, *outcome->failure};
    const QString reply = outcome->reply.value_or(QString());
    // Trimming serves the blank test only; the description is returned as the model wrote it.
    if (reply.trimmed().isEmpty())
        co_return ImageDescription{std::nullopt, emptyVisionDescriptionText()};
    co_return ImageDescription{reply, std::nullopt};
}

QCoro::Task<std::optional<FileAnalysis>> UnderstandingService::analyze(QString name, FileType type,
                                                                       std::optional<QString> extracted,
                                                                       std::stop_token stop) const
{
    const std::shared_ptr<ModelProvider> provider = m->configuration.provider;
    // Without a text model the result is a default analysis, not none, so `understand` carries on
    // and writes the extracted text.
    if (!provider)
        co_return FileAnalysis{};
    ModelRequest request = ModelRequest::make(analysisPrompt(), analysisUserText(name, type, extracted), true, {}, 0.0,
                                              ModelReasoningIntent::Background, ModelFeatureTag::Understanding,
                                              LocaleProvider::canonical(m->configuration.languageAnchor));
    QCoro::Task<std::optional<ModelCallOutcome>> calling =
        callModel(provider, std::move(request), understandingFailedPrefix(), stop);
    const std::optional<ModelCallOutcome> outcome = co_await calling;
    if (!outcome)
        co_return std::nullopt;
    // Wrapped as an analysis rather than returned as none, so the error is written to this file's
    // row and the batch moves on to the next file.
    if (outcome->failure)
        co_return FileAnalysis::failure(*outcome->failure);
    const QString reply = outcome->reply.value_or(QString());
    // Tested before parsing, because parseAnalysis would also reject a blank reply and the stored
    // error would then blame invalid JSON.
    if (reply.trimmed().isEmpty())
        co_return FileAnalysis::failure(emptyUnderstandingText());
    // Only the form of the reply can fail here. A bare {} is accepted and gives no summary, an
    // empty purpose and an empty topic.
    std::optional<FileAnalysis> parsed = parseAnalysis(reply);
    if (!parsed)
        co_return FileAnalysis::failure(invalidUnderstandingJSONText());
    co_return *parsed;
}

} // namespace zelvo
