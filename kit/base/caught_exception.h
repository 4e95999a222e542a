#pragma once

#include <QString>

class QLoggingCategory;

namespace zelvo {

/// What the exception now being handled says: the message of our errors and of standard exceptions, else a note
/// that its type is unknown. Call only inside a catch block.
QString describeCaughtException();

/// Logs the exception now being handled as a warning of `category`: "[sourceTag] context: what it says". For the
/// catch blocks that go on without rethrowing, so that nothing is swallowed silently. Call only inside a catch block.
void logCaughtException(const QLoggingCategory &category, const char *sourceTag, const QString &context);

} // namespace zelvo
