/*
 * Builds the error values of the provider layer and the texts they carry. The constructor composes
 * the message from the case name and the detail; responseDefect() then replaces it, since a defect
 * has a token instead of a detail. For a failed HTTP reply, httpFailureDetail() decodes the body,
 * lets openAIErrorMessage() look for the server's own words and caps them, falling back to the
 * bare status whenever a step yields nothing.
 */
#include "kit/ai_providers/model_provider_error.h"

#include "kit/base/json_nesting.h"
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QStringDecoder>

namespace zelvo {

namespace {

// Indexed by the value of ModelProviderError::Case, so the order must follow that enum:
// RateLimited is 6 and finds "rateLimited".
const char *const kProviderErrorCaseNames[] = {
    "network",      "invalidRequest", "invalidResponse",        "responseDefect",        "notConfigured",
    "unavailable",  "rateLimited",    "builtinConsentDeclined", "builtinQuotaExhausted", "builtinPoolExhausted",
    "builtinTopupRequired", "builtinPaused",
};

QString providerErrorMessage(ModelProviderError::Case errorCase, const QString &detail)
{
    const QString name = ModelProviderError::caseName(errorCase);
    return detail.isEmpty() ? name : name + QLatin1String(": ") + detail;
}

} // namespace

QString responseDefectToken(ResponseDefect defect)
{
    switch (defect) {
    case ResponseDefect::NotHTTP:
        return QStringLiteral("no HTTPURLResponse");
    case ResponseDefect::EmptyBody:
        return QStringLiteral("empty response");
    case ResponseDefect::GroupNameParsing:
        return QStringLiteral("组名建议 JSON 解析失败");
    case ResponseDefect::RenameParsing:
        return QStringLiteral("重命名建议 JSON 解析失败");
    case ResponseDefect::UnterminatedReasoningBlock:
        return QStringLiteral("unterminated <think> block");
    }
    return {};
}

// The base is initialised before the members, so the message is composed while the detail is still
// intact; it is moved away last.
ModelProviderError::ModelProviderError(Case errorCase, QString detail)
    : Error(providerErrorMessage(errorCase, detail)), m_case(errorCase), m_detail(std::move(detail))
{
}

ModelProviderError ModelProviderError::responseDefect(ResponseDefect defect)
{
    // The detail stays empty and only the message shows the token, as in "responseDefect: empty
    // response". Two defects therefore compare unequal through m_defect alone.
    ModelProviderError error(Case::ResponseDefect, {});
    error.m_defect = defect;
    error.setMessage(providerErrorMessage(Case::ResponseDefect, responseDefectToken(defect)));
    return error;
}

QString ModelProviderError::caseName(Case errorCase)
{
    return QString::fromLatin1(kProviderErrorCaseNames[static_cast<int>(errorCase)]);
}

std::optional<QString> ModelProviderError::openAIErrorMessage(const QString &text)
{
    const QByteArray utf8 = text.trimmed().toUtf8();
    // The limit counts UTF-8 bytes after trimming, and exactly 8192 still passes. Size and nesting
    // are checked first so that oversized or too deeply nested text never reaches the JSON parser.
    if (utf8.size() > detailParseByteLimit
        || !jsonNestingWithin(std::string_view(utf8.constData(), std::size_t(utf8.size()))))
        return std::nullopt;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(utf8, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonValue error = document.object().value(QLatin1String("error"));
    if (!error.isObject())
        return std::nullopt;
    const QJsonValue message = error.toObject().value(QLatin1String("message"));
    if (!message.isString())
        return std::nullopt;
    const QString trimmed = message.toString().trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

QString ModelProviderError::cappedDetail(const QString &text)
{
    // Counting scalars instead of UTF-16 units keeps the cut from splitting a surrogate pair. A
    // text of 300 scalars comes back unchanged; one of 301 becomes 300 plus the ellipsis.
    const QList<uint> scalars = text.toUcs4();
    if (scalars.size() <= detailCap)
        return text;
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(scalars.constData()), detailCap) + QChar(0x2026);
}

QString ModelProviderError::httpFailureDetail(int status, const QByteArray &body)
{
    QString result = QStringLiteral("HTTP ") + QString::number(status);
    if (body.size() > detailParseByteLimit)
        return result;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(body);
    // One invalid UTF-8 sequence discards the whole text, so no replacement characters end up in
    // the message.
    if (decoder.hasError())
        return result;
    if (const std::optional<QString> message = openAIErrorMessage(text))
        result += QStringLiteral(" · ") + cappedDetail(*message);
    return result;
}

// Derives from Error directly, so a handler for ModelProviderError does not catch a cancellation.
ModelRequestCancelled::ModelRequestCancelled() : Error(std::string("the request was cancelled")) {}

} // namespace zelvo
