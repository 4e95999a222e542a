#pragma once

#include "kit/base/error.h"

#include <QString>

#include <utility>

namespace zelvo {

/// A request of the space refused before any of its work started (the space is read-only, or other work holds what
/// the request would change), with the sentence the user is shown for it, unchanged. The one type of such refusals:
/// the space throws it and the command bar tells it, so both sides must see the same class.
class CommandGateError final : public Error
{
public:
    enum class Case { Rejected };

    static CommandGateError rejected(QString message) { return CommandGateError(Case::Rejected, std::move(message)); }

    Case errorCase() const { return m_case; }
    /// Already localized.
    const QString &message() const { return m_message; }

    friend bool operator==(const CommandGateError &a, const CommandGateError &b)
    {
        return a.m_case == b.m_case && a.m_message == b.m_message;
    }

private:
    CommandGateError(Case errorCase, QString message) : Error(message), m_case(errorCase), m_message(std::move(message)) {}

    Case m_case;
    QString m_message;
};

} // namespace zelvo
