/*
 * Defines the menu and model logging categories without setting a threshold.
 */
#include "app/shell/app_menu_log.h"

namespace zelvo {
Q_LOGGING_CATEGORY(lcMenus, "ai.zelvo.app.menus")
Q_LOGGING_CATEGORY(lcAppModel, "ai.zelvo.app.model")
} // namespace zelvo
