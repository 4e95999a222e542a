/*
 * Forwards a model call to the wrapped provider and turns its outcome into a status report and a
 * usage record. An exception is held back while its text is made and reported, then rethrown
 * unchanged, so the caller sees the same result as without the wrapper. The report goes to the
 * thread of the status centre, or to the application thread when no centre was set. Cancellation
 * is checked before the report and again before the usage record.
 */
#include "kit/ai_providers/client/reporting_provider.h"

#include "kit/ai_providers/client/ai_status_center.h"
#include "kit/base/caught_exception.h"
#include "kit/base/log.h"
#include "kit/telemetry/usage_telemetry.h"

#include <QCoreApplication>
#include <QThread>

namespace zelvo {

namespace {

using ReportingKey = AIStatusLocalization::Key;

// Runs `work` on the thread of `target`: at once when the caller is on it, by a queued call otherwise.
template<typename Work>
void reportingOnThreadOf(QObject *target, Work work)
{
    // The queued branch returns before the work has run, so the work must own whatever it uses.
    if (QThread::currentThread() == target->thread())
        work();
    else
        QMetaObject::invokeMethod(target, std::move(work), Qt::QueuedConnection);
}

} // namespace

ReportingProvider::ReportingProvider(std::shared_ptr<ModelProvider> inner, AICapability capability)
    : m_inner(std::move(inner)), m_capability(capability)
{
    Q_ASSERT(m_inner);
}

void ReportingProvider::setCenter(AIStatusCenter *center)
{
    m_center = center;
    // The guarded pointer becomes null when the centre is destroyed. This flag still tells that
    // case from never having had a centre, which decides between dropping the report and using the
    // shared centre.
    m_hasCenter = center != nullptr;
}

bool ReportingProvider::isAvailable() const
{
    return m_inner->isAvailable();
}

QCoro::Task<QString> ReportingProvider::complete(ModelRequest request, CommitCallback onRequestCommitted,
                                                 std::stop_token stop)
{
    // Read before the request is moved into the inner call below, since the tag is still needed
    // for the usage record afterwards.
    const std::optional<ModelFeatureTag> feature = request.featureTag();
    std::optional<QString> failure;
    std::exception_ptr thrown;
    QString reply;
    try {
        QCoro::Task<QString> inner = m_inner->complete(std::move(request), std::move(onRequestCommitted), stop);
        reply = co_await inner;
    } catch (...) {
        // Catching everything keeps the exact exception object, including types that do not derive
        // from std::exception, for the rethrow at the end.
        thrown = std::current_exception();
    }
    // A cancelled call reports nothing, whatever it ended with.
    if (stop.stop_requested()) {
        // The outcome is still handed on: a cancelled call that failed throws its own exception,
        // and one that finished in time returns its reply.
        if (thrown)
            std::rethrow_exception(thrown);
        co_return reply;
    }
    // The text is made here, before the report leaves this thread.
    if (thrown)
        failure = describe(thrown, AIStatusLocalization::Context::current());
    // This reads members after the suspension, so the provider must stay alive until the call has
    // finished.
    report(failure, feature, stop);
    if (thrown)
        std::rethrow_exception(thrown);
    co_return reply;
}

void ReportingProvider::report(const std::optional<QString> &failure, std::optional<ModelFeatureTag> feature,
                               const std::stop_token &stop) const
{
    const AICapability capability = m_capability;
    // Text and capability are captured by value because the queued delivery can run after this
    // method has returned.
    const auto deliver = [failure, capability](AIStatusCenter *center) {
        if (failure)
            center->reportFailure(*failure, capability);
        else
            center->reportSuccess(capability);
    };
    if (m_hasCenter) {
        // A centre given explicitly that is gone meanwhile gets nothing (never the shared one in its place).
        if (AIStatusCenter *center = m_center.data())
            reportingOnThreadOf(center, [guard = m_center, deliver] {
                // The centre can be destroyed between queuing and delivery, so the guard is tested
                // again on the centre's own thread.
                if (guard)
                    deliver(guard.data());
            });
    } else if (QCoreApplication *application = QCoreApplication::instance()) {
        // The shared centre is looked up inside the lambda, so that lookup happens on the
        // application thread. Without an application object there is no status report, but usage
        // is still recorded.
        reportingOnThreadOf(application, [deliver] { deliver(AIStatusCenter::shared()); });
    }
    // A call cancelled while its report was handed over records no usage.
    if (stop.stop_requested())
        return;
    UsageTelemetry::record(UsageEvent::aiRequestCompleted(
        usageKind(feature), failure ? UsageEvent::RequestResult::Failure : UsageEvent::RequestResult::Success));
}

UsageEvent::AIRequestKind ReportingProvider::usageKind(std::optional<ModelFeatureTag> featureTag)
{
    if (!featureTag)
        return UsageEvent::AIRequestKind::Unknown;
    // A tag whose raw value matches no usage kind is still counted, as Unknown.
    return UsageEvent::aiRequestKindFromRawValue(modelFeatureTagRawValue(*featureTag))
        .value_or(UsageEvent::AIRequestKind::Unknown);
}

QString ReportingProvider::describe(const std::exception &error)
{
    return describe(error, AIStatusLocalization::Context::current());
}

QString ReportingProvider::describe(const std::exception &error, const AIStatusLocalization::Context &context)
{
    // Errors of other types carry no case to translate, so their own what() text is shown without
    // localization.
    const auto *provider = dynamic_cast<const ModelProviderError *>(&error);
    if (!provider)
        return QString::fromUtf8(error.what());
    const auto plain = [&](ReportingKey key) { return AIStatusLocalization::text(key, context); };
    const auto withArgument = [&](ReportingKey key, const QString &argument) {
        return AIStatusLocalization::format(key, {argument}, context);
    };
    using Case = ModelProviderError::Case;
    // There is no default label, which lets the compiler warn when a new case lacks a text. A
    // value outside the list falls through to the general text at the end.
    switch (provider->errorCase()) {
    case Case::Network:
        return withArgument(ReportingKey::networkError, provider->detail());
    case Case::InvalidRequest:
        return plain(ReportingKey::requestConstructionFailed);
    case Case::InvalidResponse:
        // The detail can be empty or blank, and then the plain sentence is used instead of one
        // with a gap in it.
        if (const std::optional<QString> detail = sanitizedDetail(provider->detail()))
            return withArgument(ReportingKey::responseParsingFailedWithDetail, *detail);
        return plain(ReportingKey::responseParsingFailed);
    case Case::ResponseDefect:
        return plain(ReportingKey::responseParsingFailed);
    case Case::NotConfigured:
        return plain(ReportingKey::modelNotConfigured);
    case Case::Unavailable:
        return plain(ReportingKey::modelUnavailable);
    case Case::RateLimited:
        return plain(ReportingKey::rateLimited);
    case Case::BuiltinConsentDeclined:
        return plain(ReportingKey::builtinConsentDeclined);
    case Case::BuiltinQuotaExhausted:
        return plain(ReportingKey::builtinQuotaExhausted);
    case Case::BuiltinPoolExhausted:
        return plain(ReportingKey::builtinPoolExhausted);
    case Case::BuiltinTopupRequired:
        return plain(ReportingKey::builtinTopupRequired);
    case Case::BuiltinPaused:
        return plain(ReportingKey::builtinPaused);
    }
    return plain(ReportingKey::modelUnavailable);
}

QString ReportingProvider::describe(std::exception_ptr error, const AIStatusLocalization::Context &context)
{
    Q_ASSERT(error);
    try {
        // Rethrowing is the way to get at the type behind an exception pointer. Standard
        // exceptions then go through the overload above.
        std::rethrow_exception(error);
    } catch (const std::exception &caught) {
        return describe(caught, context);
    } catch (...) {
        // The general text returned below says nothing about the cause, so the log is where the
        // unknown exception leaves a trace.
        logCaughtException(lcModelProvider(), "AIStatus", QStringLiteral("describing an AI failure"));
        return AIStatusLocalization::text(ReportingKey::modelUnavailable, context);
    }
}

std::optional<QString> ReportingProvider::sanitizedDetail(const QString &detail)
{
    // A body of blanks with no error object trims to an empty string and gives no detail, while "
    // bad gateway " becomes "bad gateway".
    const QString message = ModelProviderError::openAIErrorMessage(detail).value_or(detail.trimmed());
    if (message.isEmpty())
        return std::nullopt;
    return ModelProviderError::cappedDetail(message);
}

} // namespace zelvo
