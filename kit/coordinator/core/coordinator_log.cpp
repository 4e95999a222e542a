/*
 * Writes coordinator errors as warnings to one logging category, taking the text from the
 * exception itself or, for an exception pointer, from the description `ReportedError` derives.
 */
#include "kit/coordinator/core/coordinator_log.h"

#include "kit/coordinator/core/reported_error.h"

namespace zelvo {

Q_LOGGING_CATEGORY(lcCoordinator, "ai.zelvo.app.coordinator")

void logCoordinatorError(const std::exception &error)
{
    qCWarning(lcCoordinator).noquote() << QStringLiteral("[SessionCoordinator] error: ") + QString::fromUtf8(error.what());
}

void logCoordinatorError(std::exception_ptr error)
{
    qCWarning(lcCoordinator).noquote()
        << QStringLiteral("[SessionCoordinator] error: ") + ReportedError::from(error).description;
}

} // namespace zelvo
