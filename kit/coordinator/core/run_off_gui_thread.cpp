/*
 * Keeps the logging call out of the header, whose template only needs the declaration.
 */
#include "kit/coordinator/core/run_off_gui_thread.h"

#include "kit/coordinator/core/coordinator_log.h"

namespace zelvo {

void off_gui_thread_detail::logEscapedWork(std::exception_ptr error) { logCoordinatorError(error); }

} // namespace zelvo
