/*
 * Defines the logging category that the command bar's warnings are filtered by.
 */
#include "kit/command_bar/command_bar_log.h"

Q_LOGGING_CATEGORY(lcCommandBar, "ai.zelvo.app.command-bar")
