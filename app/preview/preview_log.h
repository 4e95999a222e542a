#pragma once

#include <QLoggingCategory>

namespace zelvo {
/// The file preview views.
Q_DECLARE_LOGGING_CATEGORY(lcFilePreview)
} // namespace zelvo
