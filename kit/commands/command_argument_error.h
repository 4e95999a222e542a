#pragma once

#include "kit/base/error.h"

#include <QString>

namespace zelvo {

/// Arguments of a command that do not fit its schema (or a value the command refuses before it runs). The command
/// has not run.
class CommandArgumentError : public Error
{
public:
    enum class Case {
        /// A required argument is absent.
        Missing,
        /// The argument is not of the schema's type (or not one of its choices).
        WrongType,
        /// A number outside the schema's range.
        OutOfRange,
        /// An argument the schema does not name.
        Unknown,
        /// A well-formed value the command cannot take (a relative path, a day that does not exist).
        Invalid,
    };

    CommandArgumentError(Case errorCase, QString argument, const QString &message);

    Case errorCase() const { return m_case; }
    /// The argument's path in the arguments ("moves[2].cardId").
    const QString &argument() const { return m_argument; }

    static const char *caseName(Case errorCase);

private:
    Case m_case;
    QString m_argument;
};

} // namespace zelvo
