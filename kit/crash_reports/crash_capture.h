#pragma once

#include <QString>

namespace zelvo {

/// Catches this process's own crashes: handlers for SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT on an alternate
/// stack, and a terminate handler. They only write one fixed record (the signal, its code, the time and up to 64
/// return addresses with their modules) into a file opened beforehand in "CrashReports/spool" of the data folder, then
/// let the signal end the process as it would have. The next start turns the record into a report (`CrashSpool`).
namespace CrashCapture {

/// "CrashReports/spool" inside the data folder.
QString spoolDirectory(const QString &dataDirectory);

/// Opens this process's spool file and installs the handlers; false (and nothing installed) when the file cannot be
/// made. Once per process; later calls answer whether the first succeeded.
bool install(const QString &dataDirectory);

/// Whether the handlers are installed.
bool isInstalled();

} // namespace CrashCapture

} // namespace zelvo
