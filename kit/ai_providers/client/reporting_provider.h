#pragma once

#include "kit/ai_providers/ai_service_mode.h"
#include "kit/ai_providers/client/model_provider.h"
#include "kit/ai_providers/model_request.h"
#include "kit/telemetry/usage_event.h"
#include "kit/vocabulary/ai_status_localization.h"

#include <QPointer>

#include <exception>
#include <memory>
#include <optional>

namespace zelvo {

class AIStatusCenter;

/// The wrapper through which every AI call passes. It forwards the call unchanged and, once the call has finished
/// without being cancelled, tells the status centre whether it succeeded (with the failure's user-facing text) and
/// records one usage event "ai_request_completed". A cancelled call changes neither.
///
/// The reports reach the centre on its own thread: directly when the call runs there, by a queued call otherwise.
class ReportingProvider final : public ModelProvider
{
public:
    ReportingProvider(std::shared_ptr<ModelProvider> inner, AICapability capability);

    /// Where to report; none (the default) means `AIStatusCenter::shared()`.
    void setCenter(AIStatusCenter *center);

    const std::shared_ptr<ModelProvider> &inner() const { return m_inner; }
    AICapability capability() const { return m_capability; }

    bool isAvailable() const override;
    QCoro::Task<QString> complete(ModelRequest request, CommitCallback onRequestCommitted = {},
                                  std::stop_token stop = {}) override;

    /// The one-line text of any error of an AI call, in the current localization.
    static QString describe(const std::exception &error);
    /// The same in a given context (the canonical Chinese one for texts that are stored).
    static QString describe(const std::exception &error, const AIStatusLocalization::Context &context);
    /// The same for an error caught as an exception pointer; an exception that is no `std::exception` gives
    /// "模型不可用".
    static QString describe(std::exception_ptr error, const AIStatusLocalization::Context &context);

    /// A short readable detail of a raw reply: the message of an OpenAI-style error object, else the text trimmed;
    /// cut to 300 Unicode scalars plus "…"; none when nothing is left.
    static std::optional<QString> sanitizedDetail(const QString &detail);

    /// The usage kind of a feature tag: the kind of the same name, `Unknown` without a tag.
    static UsageEvent::AIRequestKind usageKind(std::optional<ModelFeatureTag> featureTag);

private:
    void report(const std::optional<QString> &failure, std::optional<ModelFeatureTag> feature,
                const std::stop_token &stop) const;

    std::shared_ptr<ModelProvider> m_inner;
    AICapability m_capability;
    QPointer<AIStatusCenter> m_center;
    bool m_hasCenter = false;
};

} // namespace zelvo
