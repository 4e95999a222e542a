#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

#include <sys/types.h>

namespace zelvo::test {

/// The environment a running process was started with, read from the process table ("/proc/<pid>/environ");
/// nothing when the process is gone or cannot be read.
std::optional<QMap<QByteArray, QByteArray>> processEnvironment(pid_t pid);

/// The children of this process that run `executable` (compared with links resolved).
QList<pid_t> childProcessesRunning(const QString &executable);

} // namespace zelvo::test
