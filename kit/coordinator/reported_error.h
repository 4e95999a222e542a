#pragma once

#include <QString>

#include <exception>

namespace zelvo {

/// An error kept in a coordinator field (a failed hand-off, the reason of an undo hint). It has no equality on
/// purpose: every write of such a field notifies its observers.
struct ReportedError
{
    std::exception_ptr error;
    /// The error's description, read once when it was caught.
    QString description;

    /// Captures the error with its description; an unknown exception is described as such.
    static ReportedError from(std::exception_ptr error);
};

} // namespace zelvo
