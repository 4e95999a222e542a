/*
 * Gets one page of tasks from a command-line tool, run as a child process that speaks JSON lines
 * over its standard input and output. `toolPath` finds and checks the program.
 * `TaskListExchange::run` starts it, sends `initialize` and passes each complete line to `take`,
 * which answers the first reply with the list request and has `decodePage` turn the second into a
 * page. `load` does this on a pool thread and reports through a future, `fetch` on the calling
 * thread. Once `run` has returned or thrown, `stop` must follow to end the process.
 */
#include "kit/dock/codex_context_task_list.h"

#include "kit/base/caught_exception.h"
#include "kit/base/child_environment.h"
#include "kit/base/clock.h"
#include "kit/base/json_nesting.h"
#include "kit/base/log.h"
#include "kit/base/named_pools.h"
#include "kit/dock/agent_context_failure.h"
#include "kit/dock/agent_context_log.h"

#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPromise>
#include <QStandardPaths>
#include <QThreadPool>

#include <algorithm>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvo {
namespace {

// Being `[[noreturn]]`, it can stand as the last statement of a function that returns a value, as
// in `run`.
[[noreturn]] void taskListUnavailable()
{
    throw AgentContextFailure(AgentContextFailure::Case::TaskListUnavailable);
}

QThreadPool &taskListPool()
{
    // Created on the first call and shared by all later ones.
    static QThreadPool &pool = NamedPools::create(QStringLiteral("agent-task-list"), QThread::NormalPriority);
    return pool;
}

/// Only a tool that nobody but its owner can change, owned by us or by the system, is run.
bool taskListToolTrusted(const QString &path)
{
    struct stat info {};
    // `stat` follows symbolic links, so the checks below judge the file a link leads to, not the
    // link itself.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    // Mode 0755 passes; 0775 fails on the group's write bit, 0757 on that of others.
    if (!S_ISREG(info.st_mode) || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return false;
    if (info.st_uid != ::geteuid() && info.st_uid != 0)
        return false;
    return ::access(QFile::encodeName(path).constData(), X_OK) == 0;
}

/// The program a desktop entry's `Exec` starts (its first word, quotes removed), or nothing.
QString taskListEntryProgram(const QString &entryPath)
{
    QFile file(entryPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    bool inEntry = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine(64 * 1024)).trimmed();
        if (line.startsWith(u'[')) {
            // Other groups, such as those for desktop actions, may have an `Exec` of their own;
            // only the main group's counts.
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inEntry || !line.startsWith(QLatin1String("Exec")))
            continue;
        // Takes everything after the first "=", so `Exec=env A=b` gives `env A=b`.
        const QString value = line.section(u'=', 1).trimmed();
        // The test above also lets through longer keys that begin with "Exec"; here the whole key
        // is compared, with spaces around it allowed.
        if (line.section(u'=', 0, 0).trimmed() != QLatin1String("Exec") || value.isEmpty())
            continue;
        // `"/opt/my app/run" %U` gives `/opt/my app/run`, while an unquoted `run %U` gives `run`.
        // A quote that is never closed gives nothing.
        if (value.startsWith(u'"')) {
            const qsizetype close = value.indexOf(u'"', 1);
            return close > 0 ? value.mid(1, close - 1) : QString();
        }
        return value.section(u' ', 0, 0);
    }
    return {};
}

QByteArray taskListMessage(const nlohmann::json &message)
{
    // The line break ends the message. `dump` without indentation writes none itself and escapes
    // those inside strings, so one message is one line.
    return QByteArray::fromStdString(message.dump()) + '\n';
}

nlohmann::json taskListListRequest(const std::optional<QString> &cursor)
{
    nlohmann::json params{{"limit", CodexContextTaskList::kPageSize},
                          {"archived", false},
                          {"sortKey", "updated_at"},
                          {"sourceKinds", {"cli", "vscode", "appServer"}},
                          {"useStateDbOnly", true}};
    // Without a cursor the key is left out altogether, which asks for the first page.
    if (cursor)
        params["cursor"] = cursor->toStdString();
    // `take` knows the reply by this id; 1 belongs to the `initialize` request.
    return {{"id", 2}, {"method", "thread/list"}, {"params", std::move(params)}};
}

// Gives nothing for an item that lacks a usable id, folder or path, or that a flag rules out.
// `decodePage` then skips this item and keeps the rest of the page.
std::optional<AgentContextTask> taskListTask(const nlohmann::json &item)
{
    const auto id = item.find("id");
    if (id == item.end() || !id->is_string())
        return std::nullopt;
    const QString idText = QString::fromStdString(id->get<std::string>());
    const QUuid uuid = QUuid::fromString(idText);
    // The standard textual form only: 36 characters, no braces.
    if (idText.size() != 36 || uuid.isNull())
        return std::nullopt;
    const auto cwd = item.find("cwd");
    // The type is tested before `get`, which throws on a value that is not a string. Only an
    // absolute folder is accepted.
    if (cwd == item.end() || !cwd->is_string() || !cwd->get<std::string>().starts_with('/'))
        return std::nullopt;
    const auto path = item.find("path");
    // The path only has to be present as a string; its text is not carried into the task.
    if (path == item.end() || !path->is_string())
        return std::nullopt;
    // Only an explicit `true` rules the task out here, and only an explicit `false` in the next
    // check. A flag that is absent or not a boolean lets the task pass.
    if (const auto ephemeral = item.find("ephemeral");
        ephemeral != item.end() && ephemeral->is_boolean() && ephemeral->get<bool>())
        return std::nullopt;
    if (const auto direct = item.find("canAcceptDirectInput");
        direct != item.end() && direct->is_boolean() && !direct->get<bool>())
        return std::nullopt;
    AgentContextTask task{uuid, std::nullopt, QString::fromStdString(cwd->get<std::string>())};
    if (const auto name = item.find("name"); name != item.end() && name->is_string())
        task.name = QString::fromStdString(name->get<std::string>());
    return task;
}

/// One tool process from its start to its end. `run` speaks with it; `stop` ends it, and may wait for the kill
/// grace, so callers that owe someone the result give it first.
class TaskListExchange final
{
public:
    CodexContextTaskList::Page run(const QString &executable, const std::optional<QString> &cursor,
                                   double timeoutSeconds);
    void stop();

private:
    void write(const nlohmann::json &message);
    /// The page, when this line is the list response.
    std::optional<CodexContextTaskList::Page> take(const QByteArray &line, const std::optional<QString> &cursor);

    // Null before `run` and after `stop`. It is created, used and destroyed on the thread that
    // calls `run`, as a `QProcess` has to stay on one thread.
    std::unique_ptr<QProcess> m_process;
};

// Returns once the process object holds no more unsent bytes. One wait lasts at most 100 * 10 =
// 1000 ms, and a wait in which nothing leaves ends the exchange.
void TaskListExchange::write(const nlohmann::json &message)
{
    const QByteArray bytes = taskListMessage(message);
    if (m_process->write(bytes) != bytes.size())
        taskListUnavailable();
    // Without an event loop the bytes leave only while we wait for them to.
    while (m_process->bytesToWrite() > 0)
        if (!m_process->waitForBytesWritten(CodexContextTaskList::kPollMilliseconds * 10))
            taskListUnavailable();
}

std::optional<CodexContextTaskList::Page> TaskListExchange::take(const QByteArray &line,
                                                                 const std::optional<QString> &cursor)
{
    // A line that is no JSON, or JSON nested past what we read anywhere, ends the exchange.
    if (!jsonNestingWithin(std::string_view(line.constData(), size_t(line.size()))))
        taskListUnavailable();
    // The last argument turns exceptions off: bad input gives a discarded value, which is tested
    // next.
    const nlohmann::json message = nlohmann::json::parse(line.constData(), line.constData() + line.size(), nullptr,
                                                         false);
    if (message.is_discarded() || !message.is_object())
        taskListUnavailable();
    const auto id = message.find("id");
    // Notifications carry no integer id.
    if (id == message.end() || !id->is_number_integer())
        return std::nullopt;
    if (message.contains("error"))
        taskListUnavailable();
    // The reply to `initialize`. Only now may the list be asked for, so both messages are sent
    // from here and `run` goes on reading.
    if (*id == 1) {
        write({{"method", "initialized"}});
        write(taskListListRequest(cursor));
        return std::nullopt;
    }
    // Integer ids other than 1 and 2 answer nothing that was asked here; such lines are passed
    // over.
    if (*id != 2)
        return std::nullopt;
    const auto result = message.find("result");
    if (result == message.end() || !result->is_object())
        taskListUnavailable();
    return CodexContextTaskList::decodePage(*result);
}

CodexContextTaskList::Page TaskListExchange::run(const QString &executable, const std::optional<QString> &cursor,
                                                 double timeoutSeconds)
{
    m_process = std::make_unique<QProcess>();
    m_process->setProgram(executable);
    m_process->setArguments({QStringLiteral("app-server")});
    // Only what any helper may see: none of our own variables, keys or test settings.
    m_process->setProcessEnvironment(childProcessEnvironment(ChildProcessRole::Helper));
    m_process->setWorkingDirectory(QDir::homePath());
    // Nothing here reads the tool's error output, so it is discarded instead of piling up in the
    // process object.
    m_process->setStandardErrorFile(QProcess::nullDevice());
    m_process->start(QIODevice::ReadWrite);
    if (!m_process->waitForStarted(int(timeoutSeconds * 1000)))
        taskListUnavailable();
    write({{"id", 1}, {"method", "initialize"}, {"params", {{"clientInfo", {{"name", "zelvo_materials"}, {"version", "1.0"}}}}}});

    const std::shared_ptr<Clock> clock = Clock::system();
    const qint64 deadline = clock->monotonicMilliseconds() + qint64(timeoutSeconds * 1000);
    // Keeps the unfinished last line from one read to the next.
    QByteArray buffer;
    qint64 received = 0;
    while (clock->monotonicMilliseconds() < deadline) {
        if (m_process->bytesAvailable() == 0) {
            // Tested only when no bytes are waiting, so what a tool wrote just before it ended is
            // still read.
            if (m_process->state() == QProcess::NotRunning)
                break; // the tool ended and said all it will
            // A tool that closes its output but goes on running is told apart from a silent one only by the
            // deadline: the process object reports the end of its output when the process ends.
            const qint64 slice = std::clamp<qint64>(deadline - clock->monotonicMilliseconds(), 1,
                                                    CodexContextTaskList::kPollMilliseconds);
            // The wait is 1 to 100 ms: 100 with 5000 ms left, 40 with 40 left. The lower bound
            // matters when the deadline passes between the two clock readings, as Qt takes -1 to
            // mean no time limit.
            m_process->waitForReadyRead(int(slice));
            continue;
        }
        // The extra byte makes an excess visible: a reply of exactly 8388608 bytes passes, and one
        // byte more raises `received` above the limit. The size asked for is therefore never below
        // 1.
        const QByteArray chunk = m_process->read(CodexContextTaskList::kMaximumReplyBytes - received + 1);
        received += chunk.size();
        if (received > CodexContextTaskList::kMaximumReplyBytes)
            taskListUnavailable();
        buffer += chunk;
        // With "a", "b" and an unfinished "c" in the buffer, the loop hands over "a" and "b" and
        // leaves `start` at 4; the removal after it keeps "c" for the next read.
        qsizetype start = 0;
        for (qsizetype end = buffer.indexOf('\n'); end >= 0; end = buffer.indexOf('\n', start)) {
            const QByteArray line = buffer.mid(start, end - start);
            start = end + 1;
            if (std::optional<CodexContextTaskList::Page> page = take(line, cursor))
                return *page;
        }
        buffer.remove(0, start);
    }
    // Reached when the deadline passes or the tool ends before a list reply came. A last line
    // without its line break is not looked at.
    taskListUnavailable();
}

void TaskListExchange::stop()
{
    // Makes the call harmless when `run` never created a process or when `stop` has already been
    // called.
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        // Besides the request to terminate, closing the write channel lets a tool that waits for
        // input see its end. If the first wait fails, the kill is followed by a second one, so
        // both together take about 2000 ms at most.
        m_process->terminate();
        m_process->closeWriteChannel();
        m_process->closeReadChannel(QProcess::StandardOutput);
        if (!m_process->waitForFinished(CodexContextTaskList::kKillGraceMilliseconds)) {
            qCInfo(lcAgentContext) << "task list: the tool did not stop when asked; killing it";
            m_process->kill();
            m_process->waitForFinished(CodexContextTaskList::kKillGraceMilliseconds);
        }
    }
    m_process.reset();
}

} // namespace

QString CodexContextTaskList::toolPath(const QString &applicationURL)
{
    QString tool;
    const QFileInfo application(applicationURL);
    if (application.isDir()) {
        tool = QDir(applicationURL).filePath(QString::fromLatin1(kBundledToolPath));
    } else {
        const QString program = taskListEntryProgram(applicationURL);
        // An absolute program is taken as it stands, a bare name is looked up on `PATH`; the
        // result is empty when neither gives one.
        const QString found = program.isEmpty()          ? QString()
            : QFileInfo(program).isAbsolute()            ? program
                                                         : QStandardPaths::findExecutable(program);
        if (!found.isEmpty()) {
            // For a program `/opt/x/bin/app` this is `/opt/x/bin/codex`.
            const QString beside = QFileInfo(found).dir().filePath(QStringLiteral("codex"));
            if (QFileInfo(beside).isFile())
                tool = beside;
        }
        if (tool.isEmpty())
            tool = QStandardPaths::findExecutable(QStringLiteral("codex"));
    }
    // Applies to whichever way the tool was found, the bundled one included.
    if (tool.isEmpty() || !taskListToolTrusted(tool)) {
        qCInfo(lcAgentContext) << "task list: no usable tool for" << privateLogPath(applicationURL);
        taskListUnavailable();
    }
    return tool;
}

CodexContextTaskList::Page CodexContextTaskList::fetch(const QString &executable,
                                                       const std::optional<QString> &cursor, double timeoutSeconds)
{
    TaskListExchange exchange;
    try {
        Page page = exchange.run(executable, cursor, timeoutSeconds);
        exchange.stop();
        return page;
    } catch (...) {
        // Logged first, then stopped, then rethrown with a bare `throw`, which passes on the
        // original exception with its type.
        qCInfo(lcAgentContext) << "task list: the exchange failed:" << describeCaughtException();
        exchange.stop();
        throw;
    }
}

QFuture<CodexContextTaskList::Page> CodexContextTaskList::load(const QString &applicationURL,
                                                               const std::optional<QString> &cursor)
{
    // A `QPromise` cannot be copied. Sharing it lets the lambda be copied and keeps the promise
    // alive until the worker is done.
    auto promise = std::make_shared<QPromise<Page>>();
    QFuture<Page> future = promise->future();
    promise->start();
    // Everything is captured by value, since the caller's references may be gone when the worker
    // starts.
    NamedPools::start(taskListPool(), [promise, applicationURL, cursor] {
        TaskListExchange exchange;
        try {
            // `toolPath` runs inside the `try` on the worker: its disk reads do not hold up the
            // caller, and its failure reaches the future like any other.
            promise->addResult(exchange.run(toolPath(applicationURL), cursor, kTimeoutSeconds));
        } catch (const AgentContextFailure &) {
            // The expected failure goes to the future without a log line here; other exceptions
            // are logged as well.
            promise->setException(std::current_exception());
        } catch (...) {
            logCaughtException(lcAgentContext(), "AgentContext", QStringLiteral("task list"));
            promise->setException(std::current_exception());
        }
        // The caller has its answer; ending the tool may still take the kill grace.
        promise->finish();
        exchange.stop();
    });
    return future;
}

CodexContextTaskList::Page CodexContextTaskList::decodePage(const nlohmann::json &result)
{
    const auto data = result.find("data");
    if (data == result.end() || !data->is_array())
        taskListUnavailable();
    Page page;
    // An entry that is no object fails the whole page, while an object that is no usable task is
    // only left out. A page may thus hold fewer tasks than were sent and still have a next cursor.
    for (const nlohmann::json &item : *data) {
        if (!item.is_object())
            taskListUnavailable();
        if (std::optional<AgentContextTask> task = taskListTask(item))
            page.tasks.append(std::move(*task));
    }
    // A missing or null cursor leaves `nextCursor` empty, which marks the last page.
    if (const auto next = result.find("nextCursor"); next != result.end() && next->is_string())
        page.nextCursor = QString::fromStdString(next->get<std::string>());
    return page;
}

} // namespace zelvo
