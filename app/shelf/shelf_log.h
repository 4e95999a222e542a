#pragma once

#include <QLoggingCategory>

namespace zelvo {
/// The shelf panel's failures that no view can show.
Q_DECLARE_LOGGING_CATEGORY(lcShelfPanel)
} // namespace zelvo
