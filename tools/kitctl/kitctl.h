#pragma once

#include <QStringList>

#include <functional>
#include <string>

namespace zelvo::kitctl {

/// One top-level subcommand: `kitctl <name> args...`. `run` returns the process exit status.
struct Command
{
    const char *name;
    const char *summary;
    std::function<int(const QStringList &args)> run;
};

/// Registers a subcommand at static initialisation; each command file holds one registrar.
struct Registrar
{
    explicit Registrar(Command command);
};

/// Prints {"error":{"message":...}} (plus any extra members) to standard error and returns 1.
int failWith(const QString &message, const QString &kind = QStringLiteral("failed"));

/// Prints a JSON document (already serialized) followed by a line break to standard output.
void printLine(const std::string &text);
void printLine(const QString &text);

} // namespace zelvo::kitctl
