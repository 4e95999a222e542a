#pragma once

#include "kit/base/error.h"
#include "kit/base/response_defect.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace zelvo {

/// The text error messages show for a defect.
QString responseDefectToken(ResponseDefect defect);

/// The failures of model providers.
class ModelProviderError final : public Error
{
public:
    enum class Case {
        Network,
        InvalidRequest,
        InvalidResponse,
        ResponseDefect,
        NotConfigured,
        Unavailable,
        RateLimited,
        BuiltinConsentDeclined,
        BuiltinQuotaExhausted,
        BuiltinPoolExhausted,
        BuiltinTopupRequired,
        BuiltinPaused,
    };

    /// Unicode scalars kept of a detail.
    static constexpr int detailCap = 300;
    /// Largest text or body, in bytes, parsed for an error message.
    static constexpr int detailParseByteLimit = 8192;

    static ModelProviderError network(const QString &detail) { return {Case::Network, detail}; }
    static ModelProviderError invalidRequest(const QString &detail) { return {Case::InvalidRequest, detail}; }
    static ModelProviderError invalidResponse(const QString &detail) { return {Case::InvalidResponse, detail}; }
    static ModelProviderError responseDefect(ResponseDefect defect);
    /// One of the cases without a payload.
    static ModelProviderError of(Case errorCase) { return {errorCase, {}}; }

    Case errorCase() const { return m_case; }
    /// The detail of `Network`, `InvalidRequest` and `InvalidResponse`; empty otherwise.
    const QString &detail() const { return m_detail; }
    /// The defect of `ResponseDefect`.
    std::optional<ResponseDefect> defect() const { return m_defect; }

    friend bool operator==(const ModelProviderError &a, const ModelProviderError &b)
    {
        return a.m_case == b.m_case && a.m_detail == b.m_detail && a.m_defect == b.m_defect;
    }

    /// The message of an OpenAI-style error body ({"error":{"message":…}}), trimmed; none when absent or blank, when
    /// the text is not such JSON, or when it is longer than `detailParseByteLimit` bytes.
    static std::optional<QString> openAIErrorMessage(const QString &text);
    /// The text cut to `detailCap` Unicode scalars plus "…" when longer.
    static QString cappedDetail(const QString &text);
    /// "HTTP <status>", plus " · " and the capped OpenAI-style message when the body carries one.
    static QString httpFailureDetail(int status, const QByteArray &body);

    /// The case's stable name ("network", "rateLimited", …), for reports and kitctl.
    static QString caseName(Case errorCase);

private:
    ModelProviderError(Case errorCase, QString detail);

    Case m_case;
    QString m_detail;
    std::optional<ResponseDefect> m_defect;
};

/// The calling task was cancelled; told apart from every provider failure (a time-out is `network`).
class ModelRequestCancelled final : public Error
{
public:
    ModelRequestCancelled();
};

} // namespace zelvo
