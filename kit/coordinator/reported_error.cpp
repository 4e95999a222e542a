#include "kit/coordinator/reported_error.h"

#include "kit/coordinator/coordinator_log.h"

namespace zelvo {

ReportedError ReportedError::from(std::exception_ptr error)
{
    ReportedError reported{error, {}};
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception &e) {
        reported.description = QString::fromUtf8(e.what());
    } catch (...) {
        // Only ours throw here, and all derive from std::exception; anything else is still described, and noted.
        qCWarning(lcCoordinator) << "[ReportedError] an error that is not a std::exception";
        reported.description = QStringLiteral("unknown error");
    }
    return reported;
}

} // namespace zelvo
