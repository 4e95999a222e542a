/*
 * Reads the refusal code out of a relay reply and translates it into a provider error.
 * zelvoRelayErrorCode yields the raw text, known or not, and ZelvoRelayErrorMapping::error looks
 * it up in a fixed table. A code outside the table gives no error, which leaves the caller to
 * classify the reply.
 */
#include "kit/ai_providers/relay_error_code.h"

#include "kit/base/json_nesting.h"
#include <QJsonDocument>
#include <QJsonObject>

namespace zelvo {

std::optional<QString> zelvoRelayErrorCode(const QByteArray &body, const QList<QPair<QByteArray, QByteArray>> &headers)
{
    for (const auto &[name, value] : headers) {
        // The first matching header settles the code, and the body is then not parsed at all.
        if (name.compare("X-Zelvo-Relay-Error", Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(value);
    }
    // The depth check comes before the parse, so a body nested too deeply counts as one without a
    // code.
    if (!jsonNestingWithin(std::string_view(body.constData(), std::size_t(body.size()))))
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return std::nullopt;
    const QJsonValue error = document.object().value(QLatin1String("error"));
    if (!error.isObject())
        return std::nullopt;
    const QJsonValue code = error.toObject().value(QLatin1String("code"));
    if (!code.isString())
        return std::nullopt;
    return code.toString();
}

std::optional<ModelProviderError> ZelvoRelayErrorMapping::error(const std::optional<QString> &code, int status)
{
    Q_UNUSED(status);
    using Case = ModelProviderError::Case;
    if (!code)
        return std::nullopt;
    // The last two codes share general cases with other errors, so the original code cannot be
    // recovered from the result.
    const std::pair<const char *, Case> table[] = {
        {"quota_exhausted", Case::BuiltinQuotaExhausted}, {"pool_exhausted", Case::BuiltinPoolExhausted},
        {"topup_required", Case::BuiltinTopupRequired},   {"builtin_paused", Case::BuiltinPaused},
        {"paid_daily_limited", Case::RateLimited},        {"invalid_identity", Case::Unavailable},
    };
    for (const auto &[text, errorCase] : table) {
        if (*code == QLatin1String(text))
            return ModelProviderError::of(errorCase);
    }
    return std::nullopt;
}

} // namespace zelvo
