#pragma once

#include <exception>

namespace zelvo {

/// Whether the error is the cancellation of a model request (`ModelRequestCancelled`), which a flow ends on quietly;
/// false for no error and for every failure.
bool isModelRequestCancellation(const std::exception_ptr &error);

} // namespace zelvo
