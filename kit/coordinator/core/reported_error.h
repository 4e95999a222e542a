#pragma once

#include <QString>

#include <exception>

namespace zelvo {

/// An error kept in a coordinator field (a failed hand-off, the reason of an undo hint). It has no equality on
/// purpose: every write of such a field notifies its observers.
struct ReportedError
{
    std::exception_ptr error;
    /// The error's description, read once when it was caught: for the log, never shown as it is.
    QString description;
    /// What the user is shown, in the interface's language: what happened and what to do, without the engine's
    /// case names and ids (those stay in `description`).
    QString message;

    /// Captures the error with its description and its message; an unknown exception is described as such.
    static ReportedError from(std::exception_ptr error);
    /// The message the user is shown for `error`: a text of its own for the failures a user can act on (a run
    /// already under way, an archived space, a database another program holds, a plan that no longer fits the
    /// files), a general one for the rest.
    static QString userMessage(std::exception_ptr error);
};

} // namespace zelvo
