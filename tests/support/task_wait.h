#pragma once

#include "kit/base/task_wait.h"

namespace zelvo::test {

using zelvo::waitForTask;

} // namespace zelvo::test
