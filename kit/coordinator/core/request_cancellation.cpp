/*
 * Recognizes a cancelled model request by rethrowing the stored exception, after ruling out null,
 * which must not be rethrown.
 */
#include "kit/coordinator/core/request_cancellation.h"

#include "kit/ai_providers/model_provider_error.h"

namespace zelvo {

bool isModelRequestCancellation(const std::exception_ptr &error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const ModelRequestCancelled &) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace zelvo
