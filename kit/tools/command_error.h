#pragma once

#include "kit/base/error.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace zelvo {

/// Why a tool's parameters were refused beyond a decoding error.
enum class InvalidParamsReason {
    /// A group the parameters name does not exist, or no longer exists, in the space.
    UnavailableGroup,
};

/// "unavailableGroup".
QString invalidParamsReasonRawValue(InvalidParamsReason reason);
std::optional<InvalidParamsReason> invalidParamsReasonFromRawValue(QStringView text);

/// The failure of one command: thrown by the command pipeline and by the write tools, and put into words for the user
/// by the command bar (which owns those texts; `what()` is for logs).
class CommandError final : public Error
{
public:
    enum class Case {
        /// The decision names a tool the registry does not hold.
        UnknownTool,
        /// The tool's parameters are unusable.
        InvalidParams,
        /// A whole-space-only tool was given another scope.
        ScopeUnsupported,
        /// The user has a selection that the tool must act on, and the decision chose another scope.
        CurrentSelectionRequired,
        /// The decision aims at another block than the selected one.
        BlockTargetMismatch,
        /// The decision aims at a block although none is selected or named and the canvas holds several.
        BlockTargetAmbiguous,
    };

    static CommandError unknownTool(QString id);
    /// `reason` is absent when decoding the parameters failed.
    static CommandError invalidParams(QString toolId, std::optional<InvalidParamsReason> reason = std::nullopt);
    static CommandError scopeUnsupported(QString toolId);
    static CommandError currentSelectionRequired(QString toolId);
    static CommandError blockTargetMismatch(QString toolId, QString selectedBlockName);
    static CommandError blockTargetAmbiguous(QString toolId);

    Case errorCase() const { return m_case; }
    /// The tool id of every case (for `UnknownTool` the id the decision named).
    const QString &toolId() const { return m_toolId; }
    /// Of `InvalidParams` only.
    const std::optional<InvalidParamsReason> &reason() const { return m_reason; }
    /// Of `BlockTargetMismatch` only; empty otherwise.
    const QString &selectedBlockName() const { return m_selectedBlockName; }

    friend bool operator==(const CommandError &a, const CommandError &b)
    {
        return a.m_case == b.m_case && a.m_toolId == b.m_toolId && a.m_reason == b.m_reason
               && a.m_selectedBlockName == b.m_selectedBlockName;
    }

private:
    CommandError(Case errorCase, QString toolId);

    Case m_case;
    QString m_toolId;
    std::optional<InvalidParamsReason> m_reason;
    QString m_selectedBlockName;
};

/// The case's name as declared: "unknownTool", "invalidParams", "scopeUnsupported", "currentSelectionRequired",
/// "blockTargetMismatch", "blockTargetAmbiguous".
QString commandErrorCaseName(CommandError::Case errorCase);

} // namespace zelvo
