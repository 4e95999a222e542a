// The interface texts in English: the sample-text dump (`zelvo --vossel-i18n-smoke`: two in-memory migrations and
// 224 texts; goal under 1 s) beside the same binary's start to its first event-loop turn, both as processes in an
// empty home folder; 10,000 lookups and 10,000 plural formats under the English catalog; and the longest GUI-thread turn
// while the menu bar's Organize menu opens (goal under 16 ms, one frame). Medians of ZELVO_BENCH_I18N_RUNS runs
// (5; the menu ZELVO_BENCH_I18N_MENU_ROUNDS times, 20), on a space of ZELVO_BENCH_I18N_CARDS cards (1,000).
// Everything runs with LANGUAGE=en. Prints its figures; no peer tool does this, so no ratio is printed.

#include "bench/bench_figures.h"
#include "bench/bench_space.h"
#include "bench/bench_turn_probe.h"

#include "app/shell/app_localization_smoke.h"
#include "app/shell/app_menu_localization.h"
#include "app/shell/app_model.h"
#include "app/shell/main_window.h"
#include "kit/base/preferences.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/vocabulary/kit_localization.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

using namespace zelvo;

namespace {

// The goal text is appended as it is, so a caller passes its own leading spaces, or an empty
// string where a figure has no goal. The largest run is taken as the 1.0 percentile, and the name
// is padded to 58 columns so that the figures line up.
void printI18nFigure(const char *what, const std::vector<double> &milliseconds, const char *goal)
{
    std::printf("%-58s median %8.2f ms  max %8.2f ms%s\n", what, bench::median(milliseconds),
                bench::percentile(milliseconds, 1.0), goal);
}

// The kernel's line already ends with a newline, so the format adds none. Where there is no such
// file nothing is printed. It is called at both ends of main, so a load that changed during the
// measurements shows.
void printI18nLoad()
{
    if (QFile loadavg(QStringLiteral("/proc/loadavg")); loadavg.open(QIODevice::ReadOnly))
        std::printf("load average: %s", loadavg.readAll().constData());
}

/// One run of the application binary in an empty home, data and runtime folder, in English and offscreen: the
/// milliseconds until it ended, or a negative figure when it failed or did not print what it should.
double i18nRunBinary(const QStringList &arguments, bool firstTurn, const QByteArray &expected)
{
    // Declared before the process, so the folder is removed only after the process object is gone.
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *folder : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                               "XDG_RUNTIME_DIR"}) {
        // Each variable gets a folder named after it in lower case, such as xdg_config_home. HOME
        // alone points at the temporary folder itself, so the others lie inside the home.
        const QString path = QDir(home.path()).filePath(QString::fromLatin1(folder).toLower());
        QDir().mkpath(path);
        // The XDG base directory specification wants the runtime folder open to its owner only;
        // the other folders simply get the same mode.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        environment.insert(QString::fromLatin1(folder), folder == std::string_view("HOME") ? home.path() : path);
    }
    environment.insert(QStringLiteral("LANGUAGE"), QStringLiteral("en"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // No bus listens at this path, so the run neither reaches nor waits on the services of the
    // desktop session the benchmark is started from.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));
    if (firstTurn) {
        // The module writes "first-turn" and ends the process with code 0 on its first event-loop
        // turn, which gives this kind of run its end. The sanitizer option goes after the ones
        // already set, in a list separated by colons, so the caller's options stay in force.
        environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(ZELVO_BENCH_FIRST_TURN_MODULE));
        // A sanitized build would refuse a module loaded before its runtime.
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0"));
    }
    QProcess process;
    process.setProcessEnvironment(environment);
    // The clock starts before the process is created, so the figure holds loading, running and
    // exit, not just the application's own work.
    const auto start = bench::Clock::now();
    process.start(QStringLiteral(ZELVO_BENCH_APPLICATION), arguments);
    // False after two minutes, and also when the program could not be started. The second wait
    // lets a killed process end before its QProcess object is destroyed.
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    // Taken before the output is read and checked, so neither counts towards the run.
    const double elapsed = bench::secondsSince(start) * 1e3;
    const QByteArray output = process.readAllStandardOutput();
    // The exit code means something only after a normal exit, so that is tested first. The output
    // needs only to begin with the expected bytes: the newline after "first-turn" and the rest of
    // the dump are not compared.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 || !output.startsWith(expected)) {
        std::fprintf(stderr, "%s ended with %d: %s\n", arguments.join(u' ').toUtf8().constData(), process.exitCode(),
                     process.readAllStandardError().left(400).constData());
        return -1;
    }
    return elapsed;
}

// The first negative figure ends the series without printing anything, so a median is never made
// from a partly failed one. The run function does its own timing, which keeps its setup out of the
// figure.
bool i18nRunsOf(const char *what, int runs, const std::function<double()> &run, const char *goal)
{
    std::vector<double> milliseconds;
    for (int i = 0; i < runs; ++i) {
        const double elapsed = run();
        if (elapsed < 0)
            return false;
        milliseconds.push_back(elapsed);
    }
    printI18nFigure(what, milliseconds, goal);
    return true;
}

void i18nLookups(int runs)
{
    constexpr int count = 10'000;
    // The macros leave the literals as they are and only mark them for the translation tools; the
    // Chinese source text is itself the lookup key.
    const char *const keys[] = {QT_TRANSLATE_NOOP("Kit", "画布散卡"), QT_TRANSLATE_NOOP("Kit", "流程框架"),
                                QT_TRANSLATE_NOOP("Kit", "其他空间")};
    const char *const format = QT_TRANSLATE_N_NOOP("Kit", "移动 %1$lld 张卡片到「%2$@」");
    std::vector<double> lookupMs;
    std::vector<double> formatMs;
    // Both loops add the length of each result here and the total is printed, so the compiler
    // cannot drop the work as unused.
    qsizetype characters = 0;
    for (int run = 0; run < runs; ++run) {
        auto start = bench::Clock::now();
        for (int i = 0; i < count; ++i)
            characters += KitLocalization::text(keys[i % 3]).size();
        lookupMs.push_back(bench::secondsSince(start) * 1e3);
        start = bench::Clock::now();
        // The number is passed twice: first to choose the plural form, then as the value put into
        // the text. Counting up from 0 takes in the English singular at 1 as well as the plural.
        for (int i = 0; i < count; ++i)
            characters += KitLocalization::formatPlural(format, i, {qint64(i), QStringLiteral("Invoices")}).size();
        formatMs.push_back(bench::secondsSince(start) * 1e3);
    }
    // Made outside the timed loops. The samples let a reader see that English came back and not
    // the source text.
    std::printf("sample lookup: \"%s\"; sample format: \"%s\" (%lld characters made)\n",
                KitLocalization::text(keys[0]).toUtf8().constData(),
                KitLocalization::formatPlural(format, 3, {qint64(3), QStringLiteral("Invoices")}).toUtf8().constData(),
                qlonglong(characters));
    printI18nFigure("10,000 lookups under the English catalog", lookupMs, "");
    printI18nFigure("10,000 plural formats under the English catalog", formatMs, "");
}

/// The menu bar's Organize menu of the window, found by its English title.
QMenu *organizeMenuOf(const MainWindow &window)
{
    // The title goes through the same catalog as the menu bar, so the comparison holds only while
    // both use one language.
    const QString title = AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "整理"));
    for (QAction *action : window.menuBar()->actions()) {
        // Qt marks a mnemonic with an ampersand in the action's text, so "&Organize" has to match
        // "Organize".
        if (action->menu() && action->text().remove(u'&') == title)
            return action->menu();
    }
    return nullptr;
}

bool i18nOrganizeMenu(int rounds, int cards)
{
    QTemporaryDir dir;
    Preferences prefs(dir.filePath(QStringLiteral("prefs.conf")));
    const std::shared_ptr<DatabaseQueue> db = DatabaseQueue::openInMemory();
    DatabaseManager::migrator().migrate(*db);
    bench::SpaceShape shape;
    shape.cards = cards;
    // One group for every 30 cards, and at least one: 1,000 cards make 33 groups, while 20 cards
    // would make 0 and are raised to 1.
    shape.groups = std::max(1, cards / 30);
    const QString sessionId = bench::writeSpaces(db, shape, {QStringLiteral("Bench")}).first();
    const std::shared_ptr<AppModel> model = AppModel::create(db, prefs);
    MainWindow window;
    window.resize(1440, 900);
    window.setModel(model);
    window.show();
    model->openWorkspace(sessionId);
    QMenu *menu = nullptr;
    // The menu is looked up again on each pass, and the wait ends only when both it and the
    // session window exist. The pointer kept is the one from the last pass.
    if (!bench::spinEventsUntil([&] {
            menu = organizeMenuOf(window);
            return menu && window.sessionWindow();
        })) {
        std::fprintf(stderr, "the window has no Organize menu\n");
        return false;
    }
    // Up to 40 passes of about 20 ms let work left over from opening the space finish, so it does
    // not fall into the first measured round.
    for (int i = 0; i < 40; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::vector<double> turnMs;
    std::vector<double> cpuMs;
    for (int round = 0; round < rounds; ++round) {
        // A new probe for each round, so its longest turn belongs to this opening alone.
        bench::TurnProbe probe;
        QCoreApplication::processEvents();
        // Unlike exec, popup returns at once; the passes below deliver the events that lay out and
        // paint the menu.
        menu->popup(window.mapToGlobal(QPoint(200, 30)));
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Read before the menu is hidden, so closing it is not measured. The passes after hiding
        // use up its events before the next round's probe is made.
        turnMs.push_back(probe.longestMilliseconds());
        cpuMs.push_back(probe.longestCpuMilliseconds());
        menu->hide();
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    QStringList items;
    for (const QAction *action : menu->actions()) {
        if (!action->isSeparator())
            items.append(action->text());
    }
    std::printf("Organize menu (%lld items): %s\n", qlonglong(items.size()), items.join(QStringLiteral(" | ")).toUtf8().constData());
    printI18nFigure("longest GUI turn while the Organize menu opens (wall)", turnMs, "  (goal: < 16 ms)");
    printI18nFigure("longest GUI turn while the Organize menu opens (CPU)", cpuMs, "");
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // Set before the application object exists and before any text is looked up, as the parts
    // measured inside this process depend on it. The child processes get their own copy in
    // i18nRunBinary.
    qputenv("LANGUAGE", "en");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    printI18nLoad();
    const int runs = bench::intFromEnvironment("ZELVO_BENCH_I18N_RUNS", 5);
    const int rounds = bench::intFromEnvironment("ZELVO_BENCH_I18N_MENU_ROUNDS", 20);
    const int cards = bench::intFromEnvironment("ZELVO_BENCH_I18N_CARDS", 1000);

    const QByteArray dumpStart("{");
    // The second series runs only if the first one succeeded. A failure in either ends the
    // benchmark with status 1 before anything is measured in this process.
    if (!i18nRunsOf("the sample-text dump (process)", runs,
                    [&] { return i18nRunBinary({QString::fromLatin1(AppLocalizationSmoke::flag)}, false, dumpStart); },
                    "  (goal: < 1000 ms)")
        || !i18nRunsOf("the same binary's start to its first event-loop turn", runs,
                       [&] { return i18nRunBinary({}, true, QByteArrayLiteral("first-turn")); }, ""))
        return 1;
    // The dump's own work inside this process: the snapshot (two in-memory migrations and the texts) and its bytes.
    std::vector<double> snapshotMs;
    // Overwritten by each run, so the size printed is that of the last dump.
    std::size_t bytes = 0;
    for (int run = 0; run < runs; ++run) {
        const auto start = bench::Clock::now();
        bytes = AppLocalizationSmoke::encode(AppLocalizationSmoke::snapshot()).size();
        snapshotMs.push_back(bench::secondsSince(start) * 1e3);
    }
    std::printf("the dump is %zu bytes\n", bytes);
    printI18nFigure("  of it the snapshot and its encoding (in process)", snapshotMs, "");

    i18nLookups(runs);
    if (!i18nOrganizeMenu(rounds, cards))
        return 1;
    printI18nLoad();
    return 0;
}
