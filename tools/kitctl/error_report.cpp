/*
 * Turns any exception that ends a kitctl command into a JSON report on standard error and an exit
 * status. runReportingErrors catches whatever its body throws and keeps it as an exception_ptr;
 * errorReport and exitStatusFor each rethrow that pointer and let the type of the exception choose
 * the branch. Small helpers fill in the fields of engine, session store and start-up errors, and
 * two functions put errno and SQLite result codes into plain sentences. A separate check applies
 * the same errno wording to the Trash folder. Nothing here is kept between calls.
 */
#include "tools/kitctl/error_report.h"

#include "tools/kitctl/command_line.h"
#include "tools/kitctl/database_access.h"

#include "kit/apply/apply_engine.h"
#include "kit/apply/external_import_failure.h"
#include "kit/base/error.h"
#include "kit/database/database_error.h"
#include "kit/database/json_decoding_error.h"
#include "kit/database/startup_error.h"
#include "kit/fileref/bookmark_ref.h"
#include "kit/fileref/file_ref_store.h"
#include "kit/database/file_stat.h"
#include "kit/shelf/shelf_store.h"
#include "kit/store/store_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvo::kitctl {

namespace {

using nlohmann::json;

std::string text(const QString &value)
{
    return value.toStdString();
}

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// new one. Until it gets a name here, such a case is reported as "other".
const char *engineCaseName(ApplyEngine::EngineError::Case errorCase)
{
    using Case = ApplyEngine::EngineError::Case;
    switch (errorCase) {
    case Case::DraftBlocked:
        return "draftBlocked";
    case Case::PlanNotFound:
        return "planNotFound";
    case Case::PlanNotInExpectedStatus:
        return "planNotInExpectedStatus";
    case Case::SessionNotFound:
        return "sessionNotFound";
    case Case::RefNotInSession:
        return "refNotInSession";
    case Case::EmptyDraft:
        return "emptyDraft";
    case Case::AlreadyUndone:
        return "alreadyUndone";
    case Case::DatabaseBusy:
        return "databaseBusy";
    }
    return "other";
}

json engineDetail(const ApplyEngine::EngineError &error)
{
    json detail = {{"kind", "engine"}, {"case", engineCaseName(error.errorCase())}, {"message", error.what()}};
    // Optional fields are left out instead of written empty, so a reader of the report has to test
    // for "id", "sessionId" and "actual" before using them.
    if (!error.id().isEmpty())
        detail["id"] = text(error.id());
    if (!error.sessionId().isEmpty()) {
        // One field of the error serves two meanings. For AlreadyUndone it holds the id of the
        // undo plan, so it goes out as "undoPlanId"; for other cases it goes out as "sessionId".
        const bool namesUndoPlan = error.errorCase() == ApplyEngine::EngineError::Case::AlreadyUndone;
        detail[namesUndoPlan ? "undoPlanId" : "sessionId"] = text(error.sessionId());
    }
    // The count is tied to the case and not to its value, so a blocked draft reports it even when
    // it is 0.
    if (error.errorCase() == ApplyEngine::EngineError::Case::DraftBlocked)
        detail["count"] = error.count();
    if (error.actualStatus())
        detail["actual"] = text(planStatusRawValue(*error.actualStatus()));
    return detail;
}

json sessionStoreDetail(const SessionStore::StoreError &error)
{
    using Case = SessionStore::StoreError::Case;
    json detail = {{"kind", "store"},
                   {"case", text(SessionStore::StoreError::caseName(error.errorCase()))},
                   {"message", text(error.description())}};
    // Mismatch cases report both sides under names of their own. A case not listed here falls to
    // the default and reports its text as "value", even if that text is empty.
    switch (error.errorCase()) {
    case Case::SessionMismatch:
        detail["expected"] = text(error.expected());
        detail["actual"] = text(error.actual());
        break;
    case Case::LanguageAnchorMismatch:
        detail["generated"] = text(error.generated());
        detail["anchor"] = text(error.anchor());
        break;
    // These two say all they have to say in "case" and "message", so they get no "value" field.
    case Case::InvalidSourceFileTypes:
    case Case::BlockConfigNeedsStage:
        break;
    default:
        detail["value"] = text(error.text());
        break;
    }
    return detail;
}

json startupDetail(const DatabaseManager::StartupError &error)
{
    using Case = DatabaseManager::StartupError::Case;
    // The starting value keeps the pointer valid should the error hold a case the switch does not
    // list; a string could not be built from a null pointer.
    const char *kind = "migrationFailed";
    switch (error.errorCase()) {
    case Case::BackupFailed:
        kind = "backupFailed";
        break;
    case Case::MigrationFailed:
        kind = "migrationFailed";
        break;
    case Case::ForeignDatabase:
        kind = "foreignDatabase";
        break;
    case Case::DamagedDatabase:
        kind = "damagedDatabase";
        break;
    }
    json detail{{"kind", kind}, {"message", text(error.description())}, {"path", text(error.databasePath())}};
    // A damaged database gets "recoveryCopies" even when there are none, as an empty array. The
    // other cases never carry the key.
    if (error.errorCase() == Case::DamagedDatabase) {
        json copies = json::array();
        for (const QString &copy : error.recoveryCopies())
            copies.push_back(text(copy));
        detail["recoveryCopies"] = copies;
    }
    return detail;
}

/// Whether the folder holding `path` takes new files (SQLite needs that for its journal).
bool folderIsWritable(const QString &path)
{
    // Only the folder part counts: for /data/kit.db the check is made on /data. A relative path is
    // resolved against the current directory first.
    const QString folder = QFileInfo(path).absolutePath();
    return ::access(QFile::encodeName(folder).constData(), W_OK) == 0;
}

} // namespace

// The sentences have no subject of their own, because callers put the path in front: "/a/b: it
// does not exist". A new one has to read well after a colon.
QString fileErrorInWords(int code)
{
    switch (code) {
    case ENOENT:
        return QStringLiteral("it does not exist");
    case EACCES:
    case EPERM:
        return QStringLiteral("permission is denied");
    case EROFS:
        return QStringLiteral("the file system is read-only");
    case ENOSPC:
        return QStringLiteral("the disk is full");
    case EDQUOT:
        return QStringLiteral("the disk quota is used up");
    case EIO:
        return QStringLiteral("the disk reported an input/output error");
    case ENOTDIR:
        return QStringLiteral("a part of the path is not a folder");
    case EISDIR:
        return QStringLiteral("it is a folder");
    case ELOOP:
        return QStringLiteral("the path runs through a loop of symbolic links");
    case ENAMETOOLONG:
        return QStringLiteral("the name is too long");
    case EEXIST:
        return QStringLiteral("something already has that name");
    case EXDEV:
        return QStringLiteral("it is on another file system");
    case EBUSY:
        return QStringLiteral("it is in use");
    default:
        // Unlisted codes keep their number, as in "the system refused it (error 24)", so the cause
        // can still be looked up.
        return QStringLiteral("the system refused it (error %1)").arg(code);
    }
}

// Tests the folder itself and then its two children with the same lambda, and returns the first
// problem found. It only looks: no folder is created here.
std::optional<QString> trashFolderProblem(const QString &trashFolder)
{
    const auto problemOf = [](const QString &folder) -> std::optional<QString> {
        const QByteArray encoded = QFile::encodeName(folder);
        struct stat info{};
        if (::stat(encoded.constData(), &info) != 0) {
            // ENOENT is the one failure that may be harmless. Any other, such as a denied path or
            // a loop of links, is a problem at once.
            if (errno != ENOENT)
                return QStringLiteral("the Trash folder is not usable: %1: %2").arg(folder, fileErrorInWords(errno));
            // A missing folder is made on first use, if the folder above it takes new entries.
            const QString parent = QFileInfo(folder).absolutePath();
            struct stat parentInfo{};
            // The parent counts as a problem only if it exists and is no folder or takes no
            // entries. If it is missing too, nothing is reported. That lets a Trash folder that is
            // yet to be made pass: the check of "files" finds neither "files" nor its parent and
            // returns nothing.
            if (::stat(QFile::encodeName(parent).constData(), &parentInfo) == 0
                && (!S_ISDIR(parentInfo.st_mode) || ::access(QFile::encodeName(parent).constData(), W_OK) != 0))
                return QStringLiteral("the Trash folder is not usable: %1 cannot be created").arg(folder);
            return std::nullopt;
        }
        if (!S_ISDIR(info.st_mode))
            return QStringLiteral("the Trash folder is not usable: %1 is not a folder").arg(folder);
        // Making an entry in a folder takes both write and search permission, hence the two bits.
        if (::access(encoded.constData(), W_OK | X_OK) != 0)
            return QStringLiteral("the Trash folder is not usable: %1 is not writable").arg(folder);
        return std::nullopt;
    };
    // The folder goes before its children so that the message names the real cause. If Trash were
    // a plain file, the check of "files" would otherwise fail first, with a less helpful "a part
    // of the path is not a folder".
    if (auto problem = problemOf(trashFolder))
        return problem;
    for (const char *child : {"files", "info"}) {
        if (auto problem = problemOf(QDir(trashFolder).filePath(QLatin1String(child))))
            return problem;
    }
    return std::nullopt;
}

QString databaseErrorInWords(const DatabaseError &error, const QString &databasePath)
{
    // Negative codes are not SQLite results. Masking one would give an unrelated number (-1 & 0xff
    // is 255), so the error's own message is used before the switch is reached.
    if (error.code() < 0)
        return error.message();
    // SQLite keeps the primary result in the low byte and details above it.
    // SQLITE_READONLY_DIRECTORY is 1544, and 1544 & 0xff is 8, which is SQLITE_READONLY; so
    // extended codes reach the case of their primary code.
    switch (error.code() & 0xff) {
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
        // The folder is blamed either because the extended code says so or because a probe of the
        // known path says so. Without a path, only the extended code can tell the folder from the
        // file.
        if (error.code() == SQLITE_READONLY_DIRECTORY || (!databasePath.isEmpty() && !folderIsWritable(databasePath)))
            return QStringLiteral("the data folder is read-only");
        if ((error.code() & 0xff) == SQLITE_READONLY)
            return QStringLiteral("the database file is read-only");
        return QStringLiteral("the database file cannot be opened");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("the database is in use by another process");
    case SQLITE_FULL:
        return QStringLiteral("the disk is full");
    case SQLITE_IOERR:
        return QStringLiteral("the disk reported an input/output error");
    case SQLITE_CORRUPT:
        return QStringLiteral("the database file is damaged");
    case SQLITE_NOTADB:
        return QStringLiteral("the file is not a database");
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return QStringLiteral("permission to use the database is denied");
    default:
        // SQLite's own sentence; the statement stays out of what users read.
        return error.message();
    }
}

// Rethrows the exception to sort it by type. The pointer must hold an exception, since rethrowing
// a null one is undefined. Handlers are tried from top to bottom, so a derived type has to stand
// above its base: new types belong before Error and std::exception, or they would be reported as
// plain "failed".
json errorReport(const std::exception_ptr &error)
{
    json detail;
    try {
        std::rethrow_exception(error);
    } catch (const UsageError &usage) {
        detail = {{"kind", "usage"}, {"message", usage.what()}};
    } catch (const CommandError &refusal) {
        // A CommandError brings its own kind, so the set of kinds a report can show is not limited
        // to the ones spelled out here.
        detail = {{"kind", text(refusal.kind())}, {"message", refusal.what()}};
    } catch (const ApplyEngine::EngineError &engine) {
        detail = engineDetail(engine);
    } catch (const SessionStore::StoreError &store) {
        detail = sessionStoreDetail(store);
    } catch (const ShelfStore::StoreError &store) {
        // The message names the case and its identifiers ("cardNotFound(\"…\")").
        detail = {{"kind", "shelf"}, {"message", store.what()}};
    } catch (const FileRefStore::StoreError &store) {
        detail = {{"kind", "fileRefs"}, {"message", store.what()}, {"id", text(store.id())}};
    } catch (const DatabaseManager::StartupError &startup) {
        detail = startupDetail(startup);
    } catch (const DatabaseError &database) {
        // No path is passed, so a read-only data folder is recognized here only by its extended
        // code.
        detail = {{"kind", "database"}, {"message", text(databaseErrorInWords(database))}};
        // Uses the same boundary as databaseErrorInWords. For a negative code the raw message
        // already stands in "message", so "code" and "detail" would add nothing.
        if (database.code() >= 0) {
            detail["code"] = database.code();
            detail["detail"] = text(database.message());
        }
    } catch (const RowDecodingError &decoding) {
        detail = {{"kind", "database"}, {"message", text(decoding.description())}};
    } catch (const FileStatError &stat) {
        detail = {{"kind", "file"},
                  {"message", text(QStringLiteral("%1: %2").arg(stat.path(), fileErrorInWords(stat.code())))}};
    } catch (const ExternalImportFailure &failure) {
        // The message names the case ("temporaryDestination: PATH").
        detail = {{"kind", "import"}, {"message", failure.what()}, {"path", text(failure.path())}};
    } catch (const ExternalImportFileError &file) {
        detail = {{"kind", "file"},
                  {"message", text(QStringLiteral("%1: %2").arg(file.path(), fileErrorInWords(file.code())))}};
    } catch (const Error &other) {
        detail = {{"kind", "failed"}, {"message", other.what()}};
    } catch (const std::exception &other) {
        detail = {{"kind", "failed"}, {"message", other.what()}};
    } catch (...) {
        detail = {{"kind", "failed"}, {"message", "an exception of an unknown type"}};
    }
    return json{{"error", detail}};
}

// Only a UsageError gives 2. A CommandError, though also raised on purpose by commands, counts as
// a failure and gives 1.
int exitStatusFor(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const UsageError &) {
        return kExitUsage;
    } catch (...) {
        return kExitFailure;
    }
}

int runReportingErrors(const std::function<int()> &body)
{
    try {
        return body();
    } catch (...) {
        // The exception is captured once, inside the handler, because both calls below need to
        // rethrow the same one.
        const std::exception_ptr error = std::current_exception();
        printError(errorReport(error));
        return exitStatusFor(error);
    }
}

void printLine(const std::string &line)
{
    // Writes by length, so a zero byte inside the text does not cut the line short.
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}

void printError(const nlohmann::json &report)
{
    // The dump has no indentation and escapes control characters, so a report stays on one line
    // and holds no zero byte that would end the %s early.
    std::fprintf(stderr, "%s\n", report.dump().c_str());
}

} // namespace zelvo::kitctl
