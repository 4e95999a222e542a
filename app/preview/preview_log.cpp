/*
 * Defines the logging category that the file preview code reports under.
 */
#include "app/preview/preview_log.h"

namespace zelvo {
Q_LOGGING_CATEGORY(lcFilePreview, "ai.zelvo.file-preview")
} // namespace zelvo
