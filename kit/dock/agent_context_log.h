#pragma once

#include <QLoggingCategory>

namespace zelvo {
/// The hand-off to agent applications: materials and the task list.
Q_DECLARE_LOGGING_CATEGORY(lcAgentContext)
} // namespace zelvo
