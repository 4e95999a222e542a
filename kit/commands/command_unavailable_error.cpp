/*
 * Builds the error's message from the given reason, or from the command's id when that reason is
 * empty.
 */
#include "kit/commands/command_unavailable_error.h"

namespace zelvo {

// The base is initialised first, so it reads both strings before the members move them away.
CommandUnavailableError::CommandUnavailableError(QString commandId, QString reason)
    : Error(reason.isEmpty() ? QStringLiteral("the command %1 is not available now").arg(commandId) : reason)
    , m_commandId(std::move(commandId))
    , m_reason(std::move(reason))
{
}

} // namespace zelvo
