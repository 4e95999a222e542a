/*
 * Passes the sentence to the base error first and only then moves it into the member that
 * message() returns.
 */
#include "kit/command_bar/command_gate_error.h"

#include <utility>

namespace zelvo {

CommandGateError::CommandGateError(QString message) : Error(message), m_message(std::move(message)) {}

CommandGateError CommandGateError::rejected(QString message)
{
    return CommandGateError(std::move(message));
}

} // namespace zelvo
