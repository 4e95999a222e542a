/*
 * Builds the error for a refused argument, keeping its case and path beside the message, and gives
 * each case a fixed name.
 */
#include "kit/commands/command_argument_error.h"

namespace zelvo {

CommandArgumentError::CommandArgumentError(Case errorCase, QString argument, const QString &message)
    : Error(message)
    , m_case(errorCase)
    , m_argument(std::move(argument))
{
}

const char *CommandArgumentError::caseName(Case errorCase)
{
    switch (errorCase) {
    case Case::Missing:
        return "missing";
    case Case::WrongType:
        return "wrongType";
    case Case::OutOfRange:
        return "outOfRange";
    case Case::Unknown:
        return "unknown";
    case Case::Invalid:
        return "invalid";
    }
    // Reached only by a value outside the enum. Without a default label, compilers can warn when a
    // new case is not handled.
    return "invalid";
}

} // namespace zelvo
