/*
 * Defines the logging category that the materials preparation writes to.
 */
#include "kit/dock/agent_context_log.h"

namespace zelvo {
Q_LOGGING_CATEGORY(lcAgentContext, "ai.zelvo.app.agentcontext")
} // namespace zelvo
