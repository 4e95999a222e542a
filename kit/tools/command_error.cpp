/*
 * Builds command errors and their log messages. The named factories go through one private
 * constructor, which stores the case and tool id and sets the message; invalidParams() and
 * blockTargetMismatch() then add their own detail to the finished object. The raw value and case
 * name functions supply the words of those messages.
 */
#include "kit/tools/command_error.h"

namespace zelvo {

QString invalidParamsReasonRawValue(InvalidParamsReason reason)
{
    switch (reason) {
    case InvalidParamsReason::UnavailableGroup:
        return QStringLiteral("unavailableGroup");
    }
    Q_UNREACHABLE();
    return QString();
}

// Matches the exact spelling that invalidParamsReasonRawValue() writes; a new reason needs both
// functions extended, or its text reads back as nullopt.
std::optional<InvalidParamsReason> invalidParamsReasonFromRawValue(QStringView text)
{
    if (text == u"unavailableGroup")
        return InvalidParamsReason::UnavailableGroup;
    return std::nullopt;
}

QString commandErrorCaseName(CommandError::Case errorCase)
{
    switch (errorCase) {
    case CommandError::Case::UnknownTool:
        return QStringLiteral("unknownTool");
    case CommandError::Case::InvalidParams:
        return QStringLiteral("invalidParams");
    case CommandError::Case::ScopeUnsupported:
        return QStringLiteral("scopeUnsupported");
    case CommandError::Case::CurrentSelectionRequired:
        return QStringLiteral("currentSelectionRequired");
    case CommandError::Case::BlockTargetMismatch:
        return QStringLiteral("blockTargetMismatch");
    case CommandError::Case::BlockTargetAmbiguous:
        return QStringLiteral("blockTargetAmbiguous");
    }
    Q_UNREACHABLE();
    return QString();
}

CommandError::CommandError(Case errorCase, QString toolId) : m_case(errorCase), m_toolId(std::move(toolId))
{
    // Uses m_toolId because `toolId` has already been moved from. Passing both texts to one arg()
    // call keeps a "%2" inside a tool id from being replaced.
    setMessage(QStringLiteral("command: %1 (%2)").arg(commandErrorCaseName(errorCase), m_toolId));
}

CommandError CommandError::unknownTool(QString id)
{
    return CommandError(Case::UnknownTool, std::move(id));
}

CommandError CommandError::invalidParams(QString toolId, std::optional<InvalidParamsReason> reason)
{
    CommandError error(Case::InvalidParams, std::move(toolId));
    error.m_reason = reason;
    // With a reason the message becomes, for example, "command: invalidParams (file-action,
    // unavailableGroup)"; without one the constructor's "command: invalidParams (file-action)"
    // stands.
    if (reason)
        error.setMessage(QStringLiteral("command: invalidParams (%1, %2)")
                             .arg(error.m_toolId, invalidParamsReasonRawValue(*reason)));
    return error;
}

CommandError CommandError::scopeUnsupported(QString toolId)
{
    return CommandError(Case::ScopeUnsupported, std::move(toolId));
}

CommandError CommandError::currentSelectionRequired(QString toolId)
{
    return CommandError(Case::CurrentSelectionRequired, std::move(toolId));
}

CommandError CommandError::blockTargetMismatch(QString toolId, QString selectedBlockName)
{
    CommandError error(Case::BlockTargetMismatch, std::move(toolId));
    // The block name stays out of the message but takes part in operator==.
    error.m_selectedBlockName = std::move(selectedBlockName);
    return error;
}

CommandError CommandError::blockTargetAmbiguous(QString toolId)
{
    return CommandError(Case::BlockTargetAmbiguous, std::move(toolId));
}

} // namespace zelvo
