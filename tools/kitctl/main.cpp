#include "tools/kitctl/kitctl.h"

#include "kit/base/leak_check_at_exit.h"
#include "kit/base/version.h"
#include "kit/database/database_opening.h"
#include "kit/fileref/session_watcher_shutdown.h"
#include "tools/kitctl/heap_ahead.h"
#include "tools/kitctl/phase_timings.h"

#ifndef ZELVO_KITCTL_HANDS_OVER_TO
#include <QApplication>
#endif
#include <QCoreApplication>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include <unistd.h>

namespace zelvo::kitctl {

namespace {

std::map<std::string, Command> &registry()
{
    static std::map<std::string, Command> commands;
    return commands;
}

std::map<std::string, Subcommands> &addedSubcommands()
{
    static std::map<std::string, Subcommands> groups;
    return groups;
}

void printUsage()
{
    std::fputs("usage: kitctl <command> [arguments]\n\ncommands:\n", stderr);
    // The commands with a table of their own, and the groups made only of subcommands added from other files.
    std::map<std::string, std::string> summaries;
    for (const auto &[name, command] : registry())
        summaries.emplace(name, command.summary);
    for (const auto &[name, subcommands] : addedSubcommands()) {
        if (registry().count(name) || subcommands.empty())
            continue;
        QStringList verbs;
        for (const auto &[verb, run] : subcommands)
            verbs.append(verb);
        summaries.emplace(name, (QStringLiteral("subcommands: ") + verbs.join(QStringLiteral(", "))).toStdString());
    }
    for (const auto &[name, summary] : summaries)
        std::fprintf(stderr, "  %-10s %s\n", name.c_str(), summary.c_str());
    std::fputs("\nexit status: 0 done, 1 failed, 2 malformed command line, 3 a plan ended partial\n", stderr);
}

const Registrar versionCommand({"version", "prints the version", [](const QStringList &args) {
                                    parseArguments(args, {QStringLiteral("usage: kitctl version"), {}, {}, 0, 0,
                                                          DatabaseUse::None});
                                    printLine(applicationVersion());
                                    return kExitSuccess;
                                }});

#ifdef ZELVO_KITCTL_HANDS_OVER_TO
/// Hands the whole command line over to the executable with every subcommand, found beside this one (a link to this
/// one finds it beside the file linked to). Returns only when it cannot be started, with the error reported.
int handOverToFullKitctl(char *argv[])
{
    char self[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::string full = ZELVO_KITCTL_HANDS_OVER_TO;
    if (length > 0) {
        const std::string path(self, std::size_t(length));
        full = path.substr(0, path.rfind('/') + 1) + full;
    }
    ::execv(full.c_str(), argv);
    const int error = errno;
    return runReportingErrors([&]() -> int {
        throw CommandError(QStringLiteral("missingExecutable"),
                           QStringLiteral("cannot start %1, which runs every command but the plan commands: %2")
                               .arg(QString::fromStdString(full), fileErrorInWords(error)));
    });
}
#endif

} // namespace

Registrar::Registrar(Command command)
{
    registry().emplace(command.name, std::move(command));
}

SubcommandRegistrar::SubcommandRegistrar(const char *group, const char *name,
                                         std::function<int(const QStringList &args)> run)
{
    addedSubcommands()[group].emplace(QString::fromLatin1(name), std::move(run));
}

int dispatchSubcommand(const char *group, const char *usage, const Subcommands &subcommands, const QStringList &args)
{
    return runReportingErrors([&] {
        if (args.isEmpty()) {
            std::fputs(usage, stderr);
            throw UsageError(QStringLiteral("missing %1 subcommand").arg(QLatin1String(group)));
        }
        const auto it = subcommands.find(args.first());
        if (it == subcommands.end()) {
            const Subcommands &added = addedSubcommands()[group];
            if (const auto extra = added.find(args.first()); extra != added.end())
                return extra->second(args.mid(1));
            std::fputs(usage, stderr);
            throw UsageError(QStringLiteral("unknown %1 subcommand: %2").arg(QLatin1String(group), args.first()));
        }
        return it->second(args.mid(1));
    });
}

void printLine(const QString &text)
{
    printLine(text.toStdString());
}

} // namespace zelvo::kitctl

int main(int argc, char *argv[])
{
    zelvo::checkLeaksBeforeLibraryExitHandlers();
    using namespace zelvo::kitctl;
#ifdef ZELVO_KITCTL_HANDS_OVER_TO
    // This executable holds the plan commands and `space from-folder` alone; help and every other command are the
    // full one's.
    const auto runsHere = [&] {
        if (argc < 2)
            return false;
        if (registry().count(argv[1]))
            return true;
        const auto group = addedSubcommands().find(argv[1]);
        return argc > 2 && group != addedSubcommands().end() && group->second.count(QString::fromLocal8Bit(argv[2]));
    };
    if (!runsHere())
        return handOverToFullKitctl(argv);
#endif
    // A command over thousands of files makes and frees many small records in bursts: its heap is set up for what it
    // will use and taken ahead. (The application's heap is grown by the time it runs such work, so it needs no
    // setting for it.) What a command uses of the heap for each argument it is given, by and large: the arguments
    // that are many are cards, and a card read, planned and run takes about this much (its records, texts and
    // database pages).
    constexpr std::size_t heapBytesPerArgument = 2560;
    keepHeapFor(std::size_t(argc) * heapBytesPerArgument);
    takeHeapAhead(std::size_t(argc) * heapBytesPerArgument);
    // SQLite set up as the application sets it up, before it is first used.
    zelvo::DatabaseManager::configureSqliteForProcess();
    // Only commands that draw pay for a GUI application; they need no display.
    const bool draws = argc > 1 && registry().count(argv[1]) && registry().at(argv[1]).drawsImages;
    std::unique_ptr<QCoreApplication> app;
    if (draws && registry().at(argv[1]).beforeApplication)
        registry().at(argv[1]).beforeApplication();
#ifndef ZELVO_KITCTL_HANDS_OVER_TO
    if (draws) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QApplication>(argc, argv);
    } else
#endif
    {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(QString::fromLatin1(zelvo::kApplicationIdentifier));
    // Folder watchers still running when a command ends are stopped before `main` returns.
    const zelvo::SessionWatcherShutdown watcherShutdown;
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty() || args.first() == QLatin1String("--help") || args.first() == QLatin1String("help")) {
        printUsage();
        return args.isEmpty() ? kExitUsage : kExitSuccess;
    }
    const std::string name = args.takeFirst().toStdString();
    const auto it = registry().find(name);
    const int status = runReportingErrors([&] {
        if (it == registry().end()) {
            // A group made only of added subcommands.
            if (addedSubcommands().count(name))
                return dispatchSubcommand(name.c_str(), "", {}, args);
            printUsage();
            throw UsageError(QStringLiteral("unknown command: %1").arg(QString::fromStdString(name)));
        }
        return it->second.run(args);
    });
    endPhase("close");
    return status;
}
