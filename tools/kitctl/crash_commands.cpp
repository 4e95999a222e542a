// `kitctl crash receive|sweep --dir D --endpoint URL --share 0|1 [--now T] [--identity ID,VERSION,BUILD]`: one
// crash-report channel over the data folder D. `receive` hands it the diagnostic payload read from standard input
// and prints the outcome; `sweep` sends (or, with --share 0, deletes) what is pending and prints what is left.
// `--now` fixes the capture time (ISO 8601). `selftest --dir D --signal SEGV|ABRT|TERMINATE` installs the crash
// handlers over D and then crashes that way; `pending --dir D --endpoint URL --share 0|1 [--identity …]` turns what
// crashed runs left in D's spool into reports for the channel and prints how many it handed over and what is left.

#include "tools/kitctl/kitctl.h"

#include "kit/base/clock.h"
#include "kit/crash_reports/crash_capture.h"
#include "kit/crash_reports/crash_report_channel.h"
#include "kit/crash_reports/crash_report_envelope.h"
#include "kit/crash_reports/crash_spool.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <sys/mman.h>

namespace zelvo::kitctl {

namespace {

constexpr const char *crashUsageLine = "usage: kitctl crash receive|sweep|pending --dir D --endpoint URL --share 0|1 "
                                       "[--now T] [--identity ID,VERSION,BUILD] | selftest --dir D "
                                       "--signal SEGV|ABRT|TERMINATE\n";

// Turns the shared options of receive, sweep and pending into channel options. A wrong shape of
// the command line throws `UsageError`, a well-formed but refused endpoint `CommandError`, so
// callers can tell the two apart.
CrashReportChannel::Options crashChannelOptions(const ParsedArguments &arguments)
{
    CrashReportChannel::Options options;
    const std::optional<QString> dir = arguments.option(QStringLiteral("dir"));
    const std::optional<QString> endpoint = arguments.option(QStringLiteral("endpoint"));
    const std::optional<QString> share = arguments.option(QStringLiteral("share"));
    // `--share` is compared with the exact texts "0" and "1"; "yes" or "true" is a usage error and
    // is not taken for either choice.
    if (!dir || dir->isEmpty() || !endpoint || !share || (*share != QLatin1String("0") && *share != QLatin1String("1")))
        throw UsageError(QString::fromLatin1(crashUsageLine).trimmed());
    if (!CrashReportEnvelope::acceptableEndpoint(*endpoint))
        throw CommandError(QStringLiteral("refusedEndpoint"),
                           QStringLiteral("the endpoint needs https, or http to a loopback host"));
    options.directory = QFileInfo(*dir).absoluteFilePath();
    options.endpoint = QUrl(*endpoint, QUrl::StrictMode);
    const bool sharing = *share == QLatin1String("1");
    // Captured by value, because the function object outlives this call.
    options.isSharingEnabled = [sharing] { return sharing; };
    options.identity = AppIdentity::fromMainBundle();
    if (const std::optional<QString> identity = arguments.option(QStringLiteral("identity"))) {
        const QStringList parts = identity->split(QLatin1Char(','));
        // `split` keeps empty parts, so "a,,3" passes with an empty version, while "a,3" and
        // "a,b,c,d" are refused.
        if (parts.size() != 3)
            throw UsageError(QStringLiteral("--identity takes ID,VERSION,BUILD"));
        options.identity = AppIdentity::fromInfo(parts[0], parts[1], parts[2]);
    }
    if (const std::optional<QString> now = arguments.option(QStringLiteral("now"))) {
        // A time without an offset is read as local time and then converted: 12:00 on a machine
        // two hours ahead of UTC becomes 10:00 UTC. Without `--now` the options keep their default
        // clock.
        const QDateTime at = QDateTime::fromString(*now, Qt::ISODate);
        if (!at.isValid())
            throw UsageError(QStringLiteral("--now takes an ISO 8601 date and time"));
        options.clock = std::make_shared<ManualClock>(at.toUTC());
    }
    return options;
}

// One specification serves the three channel subcommands. It only says which options exist; that
// `--dir`, `--endpoint` and `--share` were really given is checked in `crashChannelOptions`.
ParsedArguments crashArguments(const QStringList &args)
{
    return parseArguments(args, {QString::fromLatin1(crashUsageLine).trimmed(),
                                 {QStringLiteral("dir"), QStringLiteral("endpoint"), QStringLiteral("share"),
                                  QStringLiteral("now"), QStringLiteral("identity")},
                                 {}, 0, 0, DatabaseUse::None});
}

// Reads the folder anew on each call, so callers ask after their loop has ended to see what is
// left. Sorting by name keeps the output stable, hidden files are not listed, and a folder that
// does not exist gives an empty array.
nlohmann::json crashPendingNames(const CrashReportChannel &channel)
{
    nlohmann::json names = nlohmann::json::array();
    for (const QString &name : QDir(channel.pendingDirectory()).entryList(QDir::Files, QDir::Name))
        names.push_back(name.toStdString());
    return names;
}

const char *crashOutcomeName(CrashReportChannel::Outcome::Kind kind)
{
    switch (kind) {
    case CrashReportChannel::Outcome::Kind::Persisted: return "persisted";
    case CrashReportChannel::Outcome::Kind::DiscardedSharingDisabled: return "discardedSharingDisabled";
    case CrashReportChannel::Outcome::Kind::DiscardedNotCrash: return "discardedNotCrash";
    case CrashReportChannel::Outcome::Kind::DiscardedTooLarge: return "discardedTooLarge";
    case CrashReportChannel::Outcome::Kind::FailedToPersist: return "failedToPersist";
    }
    return "unknown";
}

int runCrashReceive(const QStringList &args)
{
    CrashReportChannel channel(crashChannelOptions(crashArguments(args)));
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly))
        throw CommandError(QStringLiteral("unreadableInput"), QStringLiteral("cannot read standard input"));
    // Reads to the end of the input, so the command waits until the writer closes it. An empty
    // input is still handed to the channel.
    const QByteArray payload = input.readAll();
    QEventLoop loop;
    CrashReportChannel::Outcome outcome;
    // The callback refers to locals of this function. They stay valid because `loop.exec()` holds
    // the function here until the callback's work has run.
    channel.receive(payload, [&loop, &outcome](CrashReportChannel::Outcome value) {
        // Called on the channel's thread; the loop picks it up on this one.
        QMetaObject::invokeMethod(&loop, [&loop, &outcome, value] {
            // Runs on the thread that owns the loop, so `outcome` is written and later read on one
            // thread and needs no lock. It is set before `quit`, which lets `exec` return.
            outcome = value;
            loop.quit();
        });
    });
    loop.exec();
    // `ordered_json` keeps the keys in the order written, where plain `json` would sort them. Only
    // the file's name is printed, not its folder; with no file it is an empty text.
    printLine(nlohmann::ordered_json{{"outcome", crashOutcomeName(outcome.kind)},
                                     {"file", QFileInfo(outcome.file).fileName().toStdString()},
                                     {"uploaded", outcome.uploaded},
                                     {"pending", crashPendingNames(channel)}}
                  .dump());
    return kExitSuccess;
}

int runCrashSweep(const QStringList &args)
{
    CrashReportChannel channel(crashChannelOptions(crashArguments(args)));
    QEventLoop loop;
    // The end of the sweep carries no value, so only `quit` is passed to the loop. The folder is
    // listed after `exec` returns, and so shows what the sweep left.
    channel.startupSweep([&loop] { QMetaObject::invokeMethod(&loop, &QEventLoop::quit); });
    loop.exec();
    printLine(nlohmann::ordered_json{{"pending", crashPendingNames(channel)}}.dump());
    return kExitSuccess;
}

int runCrashPending(const QStringList &args)
{
    CrashReportChannel::Options options = crashChannelOptions(crashArguments(args));
    // Copied out first, because `options` is moved into the channel on the next line.
    const QString dataDirectory = options.directory;
    CrashReportChannel channel(std::move(options));
    QEventLoop loop;
    // Atomic because the callback may run on another thread. It stores the count before it posts
    // `quit`, so the value is in place when `exec` returns.
    std::atomic<int> delivered = 0;
    // The callback may come before this call returns, when the loop is not yet running. A direct
    // `quit` would then be lost and `exec` would wait for good, so it is queued and takes effect
    // once the loop runs.
    CrashSpool::deliverPending(dataDirectory, channel,
                               [&loop, &delivered](int count) {
                                   delivered = count;
                                   // At once when nothing was left, else once every report has had its answer.
                                   QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
                               });
    loop.exec();
    printLine(nlohmann::ordered_json{{"delivered", delivered.load()}, {"pending", crashPendingNames(channel)}}.dump());
    return kExitSuccess;
}

[[noreturn]] void crashSelftestFault(const QString &signal)
{
    // The write goes through a `volatile` pointer so that the compiler cannot drop a store whose
    // result is never read.
    if (signal == QLatin1String("SEGV")) {
        // A page that may not be touched: a real fault.
        void *page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        *static_cast<volatile int *>(page) = 1;
    } else if (signal == QLatin1String("TERMINATE")) {
        std::terminate();
    }
    // Reached for ABRT, and also the last resort should the write above not end the process, so
    // that the `[[noreturn]]` promise holds.
    std::abort();
}

// Has its own specification, since it opens no channel: `--endpoint` or `--share` is an unknown
// option here. No return statement is needed, as the last call does not come back.
int runCrashSelftest(const QStringList &args)
{
    const ParsedArguments arguments = parseArguments(
        args, {QString::fromLatin1(crashUsageLine).trimmed(), {QStringLiteral("dir"), QStringLiteral("signal")}, {}, 0,
               0, DatabaseUse::None});
    // A missing option becomes an empty text, so one test below covers both the missing and the
    // empty case.
    const QString dir = arguments.option(QStringLiteral("dir")).value_or(QString());
    const QString signal = arguments.option(QStringLiteral("signal")).value_or(QString());
    if (dir.isEmpty()
        || (signal != QLatin1String("SEGV") && signal != QLatin1String("ABRT") && signal != QLatin1String("TERMINATE")))
        throw UsageError(QString::fromLatin1(crashUsageLine).trimmed());
    // The handlers have to be in place before the fault, or the crash would leave nothing in the
    // spool. A failed installation therefore ends the command instead of crashing anyway.
    if (!CrashCapture::install(QFileInfo(dir).absoluteFilePath()))
        throw CommandError(QStringLiteral("notInstalled"), QStringLiteral("the spool file cannot be made"));
    // A process that ends by a signal or `abort` need not write out its stdio buffers, so what was
    // printed so far is flushed first.
    std::fflush(stdout);
    crashSelftestFault(signal);
}

int runCrash(const QStringList &args)
{
    return dispatchSubcommand("crash", crashUsageLine,
                              {{QStringLiteral("receive"), runCrashReceive},
                               {QStringLiteral("sweep"), runCrashSweep},
                               {QStringLiteral("pending"), runCrashPending},
                               {QStringLiteral("selftest"), runCrashSelftest}},
                              args);
}

// Registers the command during static initialisation; the subcommands are then reached through
// `runCrash`.
const Registrar crashCommand({"crash", "hands a crash payload to a crash-report channel, sweeps its pending folder, crashes on purpose "
                              "with the handlers installed, or reports what crashed runs left",
                              runCrash});

} // namespace

} // namespace zelvo::kitctl
