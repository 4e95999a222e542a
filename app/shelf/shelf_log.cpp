/*
 * Defines the shelf panel's logging category, which log filters address as "shelf.panel".
 */
#include "app/shelf/shelf_log.h"

namespace zelvo {
Q_LOGGING_CATEGORY(lcShelfPanel, "shelf.panel")
} // namespace zelvo
