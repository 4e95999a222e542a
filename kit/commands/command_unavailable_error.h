#pragma once

#include "kit/base/error.h"

#include <QString>

namespace zelvo {

/// A command asked to run while the space does not allow it (the reason its greyed-out menu item shows). Nothing
/// of the command has run.
class CommandUnavailableError : public Error
{
public:
    CommandUnavailableError(QString commandId, QString reason);

    const QString &commandId() const { return m_commandId; }
    /// Why the command may not run now, as the space gives it; may be empty.
    const QString &reason() const { return m_reason; }

    friend bool operator==(const CommandUnavailableError &a, const CommandUnavailableError &b)
    {
        return a.m_commandId == b.m_commandId && a.m_reason == b.m_reason;
    }

private:
    QString m_commandId;
    QString m_reason;
};

} // namespace zelvo
