#pragma once

#include "kit/base/error.h"

#include <QString>

namespace zelvo {

/// The space's refusal of a command before the pipeline runs (the space is read-only, or other work holds what the
/// command would change). It carries the sentence the user sees, unchanged.
class CommandGateError final : public Error
{
public:
    static CommandGateError rejected(QString message);

    const QString &message() const { return m_message; }

    friend bool operator==(const CommandGateError &a, const CommandGateError &b) { return a.m_message == b.m_message; }

private:
    explicit CommandGateError(QString message);

    QString m_message;
};

} // namespace zelvo
