#pragma once

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <exception>
#include <functional>
#include <optional>

namespace zelvo {
class DatabaseError;
} // namespace zelvo

namespace zelvo::kitctl {

/// Exit statuses of kitctl.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
/// A plan ran but ended partial (or was cut short): some items failed or are still pending.
inline constexpr int kExitIncompletePlan = 3;

/// The cause of a failed file-system call in words ("the file system is read-only"), not the system's errno text.
QString fileErrorInWords(int code);

/// The cause of a database failure in words, without the statement. `databasePath`, when known, lets a refusal to
/// write be told apart: "the data folder is read-only" or "the database file is read-only".
QString databaseErrorInWords(const DatabaseError &error, const QString &databasePath = {});

/// What makes the Trash folder unusable, in words ("the Trash folder is not usable: … is not a folder"), or nothing
/// when it is a writable folder (or can be made one) with its "files" and "info" folders.
std::optional<QString> trashFolderProblem(const QString &trashFolder);

/// The {"error":{…}} report of an exception: "kind", "message" in words, and the case and fields of our error types.
nlohmann::json errorReport(const std::exception_ptr &error);

/// The exit status for an exception: `kExitUsage` for a malformed command line, else `kExitFailure`.
int exitStatusFor(const std::exception_ptr &error);

/// Runs `body` and returns its status; an exception is printed to standard error as its report and turned into its
/// exit status. Every subcommand group runs through it, so errors print the same way everywhere.
int runReportingErrors(const std::function<int()> &body);

/// Prints one JSON document (already serialized) and a line break to standard output.
void printLine(const std::string &text);
/// Prints a report to standard error.
void printError(const nlohmann::json &report);

} // namespace zelvo::kitctl
