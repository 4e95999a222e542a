/*
 * Reads the process table under /proc to tell which environment a process was started with and
 * which children of this process run a given executable.
 */
#include "tests/support/process_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace zelvo::test {

std::optional<QMap<QByteArray, QByteArray>> processEnvironment(pid_t pid)
{
    QFile file(QStringLiteral("/proc/%1/environ").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QMap<QByteArray, QByteArray> variables;
    // Entries end with a zero byte, so the split leaves an empty last piece; it has no "=" and is
    // dropped below. Only the first "=" separates: "A=b=c" gives "A" the value "b=c".
    for (const QByteArray &entry : file.readAll().split('\0')) {
        const qsizetype equals = entry.indexOf('=');
        if (equals > 0)
            variables.insert(entry.left(equals), entry.mid(equals + 1));
    }
    return variables;
}

QList<pid_t> childProcessesRunning(const QString &executable)
{
    const QString wanted = QFileInfo(executable).canonicalFilePath();
    QList<pid_t> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool isNumber = false;
        const pid_t pid = entry.toInt(&isNumber);
        if (!isNumber)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        // A process can end between the listing and this read, so a failed open only skips it.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold spaces and parentheses, so read after the last ")".
        const QByteArray line = stat.readAll();
        // For "42 (a b) S 17 ..." this leaves "S 17 ...": field 0 is the state, field 1 the
        // parent's id.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 2 || fields.at(1).toInt() != ::getpid())
            continue;
        if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath() == wanted)
            children.append(pid);
    }
    return children;
}

} // namespace zelvo::test
