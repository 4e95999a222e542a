#pragma once

#include <QLoggingCategory>

#include <exception>

namespace zelvo {

Q_DECLARE_LOGGING_CATEGORY(lcCoordinator)

/// Prints an error that a coordinator operation does not show: "[SessionCoordinator] error: " and its description,
/// through the "ai.zelvo.app.coordinator" category.
void logCoordinatorError(const std::exception &error);
/// The same for an error caught as `...`.
void logCoordinatorError(std::exception_ptr error);
/// Logs the exception being handled; for `catch (...)` blocks.
inline void logCaught() { logCoordinatorError(std::current_exception()); }

} // namespace zelvo
