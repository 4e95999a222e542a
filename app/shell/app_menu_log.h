/*
 * Declares the logging categories that menu and model code share.
 */
#pragma once

#include <QLoggingCategory>

namespace zelvo {
Q_DECLARE_LOGGING_CATEGORY(lcMenus)
Q_DECLARE_LOGGING_CATEGORY(lcAppModel)
} // namespace zelvo
