// Space settings over 50 spaces of 100,000 cards in all: each control of the settings panel and each operation of a
// space row, timed as the GUI thread's share (the call until it hands its write to the settings worker) and as the
// round trip to the stored change; and building the panel of a space with 20 folders and 5,000 ignored files (the
// lists read on the worker, then the panel built and painted). Goal: every GUI-thread share under 16 ms. Sizes:
// ZELVO_BENCH_SPACES, ZELVO_BENCH_CARDS (in all), ZELVO_BENCH_ROUNDS; ZELVO_BENCH_PANEL_ONLY=1 times the panel alone.

#include "bench/bench_figures.h"
#include "bench/bench_first_use.h"
#include "bench/bench_space.h"
#include "bench/bench_turn_probe.h"

#include "app/shell/app_model.h"
#include "app/window/space_editor_draft.h"
#include "app/window/space_editor_host.h"
#include "app/workspace/workspace_edit_panel.h"
#include "kit/base/preferences.h"
#include "kit/database/database_queue.h"
#include "kit/store/session_store.h"

#include <QApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

using namespace zelvo;

namespace {

/// The GUI-thread share and the round trip of one kind of call, in milliseconds.
struct SettingsFigures
{
    std::vector<double> gui;
    std::vector<double> roundTrip;
    void print(const char *what) const
    {
        std::printf("  %-28s GUI p50 %6.2f ms, p95 %6.2f ms, worst %6.2f ms | stored p50 %6.2f ms, p95 %6.2f ms\n",
                    what, bench::median(gui), bench::percentile(gui, 0.95),
                    gui.empty() ? 0.0 : *std::max_element(gui.begin(), gui.end()), bench::median(roundTrip),
                    bench::percentile(roundTrip, 0.95));
    }
};

double settingsMillisecondsSince(bench::Clock::time_point start)
{
    return bench::secondsSince(start) * 1000;
}

/// Times a call that answers a task: until the call returns (the GUI thread's share), and until the task ends.
template<typename T>
void timeSettingsCall(SettingsFigures &figures, const std::function<QCoro::Task<T>()> &call)
{
    const auto start = bench::Clock::now();
    QCoro::Task<T> task = call();
    figures.gui.push_back(settingsMillisecondsSince(start));
    QCoro::waitFor(task);
    figures.roundTrip.push_back(settingsMillisecondsSince(start));
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int spaces = bench::intFromEnvironment("ZELVO_BENCH_SPACES", 50, 3);
    const int cards = bench::intFromEnvironment("ZELVO_BENCH_CARDS", 100000);
    const int rounds = bench::intFromEnvironment("ZELVO_BENCH_ROUNDS", 20);

    QTemporaryDir folder;
    Preferences preferences(folder.filePath(QStringLiteral("prefs.conf")));
    const auto queue = bench::openMigratedDatabase(folder.filePath(QStringLiteral("db.sqlite")));
    const QStringList names = bench::numberedNames(QStringLiteral("空间 %1"), spaces);
    const int perSpace = std::max(1, cards / spaces);
    const QStringList ids = bench::writeSpaces(queue, {.cards = perSpace, .groups = std::max(1, perSpace / 33)}, names);
    const QString edited = ids.value(0);

    // The edited space watches 20 folders and ignores 5,000 files.
    SessionStore store(queue);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < 20; ++i) {
        const QString source = folder.filePath(QStringLiteral("source-%1").arg(i));
        QDir().mkpath(source); // a watched folder must be there
        store.addSourcePath(edited, source);
    }
    // The ignored files and folders are on disk: a scan of the watched folders forgets ignored paths that are gone.
    QStringList ignored;
    for (int i = 0; i < 5000; ++i) {
        ignored.append(folder.filePath(QStringLiteral("source-%1/ignored-%2.txt").arg(i % 20).arg(i)));
        QFile file(ignored.back());
        if (!file.open(QIODevice::WriteOnly)) {
            std::printf("cannot write %s\n", qPrintable(ignored.back()));
            return 1;
        }
    }
    store.ignoreNewFiles(edited, ignored, now);
    for (int i = 0; i < 10; ++i) {
        const QString skipped = folder.filePath(QStringLiteral("source-%1/skip").arg(i));
        QDir().mkpath(skipped);
        store.ignoreDirectory(edited, skipped, now);
    }

    const std::shared_ptr<AppModel> model = AppModel::create(queue, preferences);
    model->openWorkspace(edited);
    if (QFile loadavg(QStringLiteral("/proc/loadavg")); loadavg.open(QIODevice::ReadOnly))
        std::printf("load average: %s", loadavg.readAll().constData());
    std::printf("space settings, offscreen: %d spaces, %d cards, %d rounds\n", spaces, perSpace * spaces, rounds);
    bench::warmUpAsTheWindowDoes();

    // The controls of the panel, each one stored change.
    SettingsFigures rename, describe, colour, baseDir, fileTypes, move, removalText, archive;
    const QString source = folder.filePath(QStringLiteral("source-0"));
    const int controlRounds = qEnvironmentVariableIntValue("ZELVO_BENCH_PANEL_ONLY") != 0 ? 0 : rounds;
    for (int round = 0; round < controlRounds; ++round) {
        timeSettingsCall<bool>(rename, [&] { return model->renameWorkspace(edited, QStringLiteral("名称 %1").arg(round)); });
        timeSettingsCall<bool>(describe, [&] {
            return model->setWorkspaceDescription(edited, QStringLiteral("说明 %1").arg(round));
        });
        timeSettingsCall<bool>(colour, [&] {
            return model->setWorkspaceColor(edited, round % 2 ? QStringLiteral("blue") : QStringLiteral("green"));
        });
        timeSettingsCall<bool>(baseDir, [&] {
            return model->setWorkspaceBaseDir(edited, round % 2 ? std::optional<QString>(source) : std::nullopt);
        });
        timeSettingsCall<bool>(fileTypes, [&] {
            return model->setWorkspaceSourceFileTypes(
                edited, source, round % 2 ? QSet<FileType>{FileType::Doc} : QSet<FileType>{FileType::Doc, FileType::Image});
        });
        // A row's operations: reordering, the removal confirmation's text, archiving and back.
        timeSettingsCall<bool>(move, [&] {
            return model->moveWorkspace(ids.value(1 + round % (spaces - 1)), ids.value(spaces - 1),
                                        AppModel::ListPlacement::After);
        });
        timeSettingsCall<QString>(removalText, [&] { return model->removalMessage(ids.value(1)); });
        timeSettingsCall<void>(archive, [&] { return model->archiveWorkspace(ids.value(2)); });
        QCoro::waitFor(model->reactivateWorkspace(ids.value(2)));
        model->openWorkspace(edited);
        QCoreApplication::processEvents();
    }
    rename.print("name");
    describe.print("description");
    colour.print("colour");
    baseDir.print("default folder");
    fileTypes.print("file types of a folder");
    move.print("reorder a row");
    removalText.print("removal confirmation text");
    archive.print("archive a space");

    // Building the panel of the edited space: the ignore lists on the worker, then the widgets on the GUI thread.
    SettingsFigures lists;
    std::vector<double> build;
    std::vector<double> buildCpu;
    // The list is read on a worker: without the controls' rounds before, it may not be there yet.
    bench::spinEventsUntil([&] {
        const std::vector<WorkspaceSummary> listed = model->workspaceSummaries();
        return std::any_of(listed.cbegin(), listed.cend(), [&](const WorkspaceSummary &each) { return each.id == edited; });
    }, 30);
    model->presentWorkspaceEditor(edited);
    const std::vector<WorkspaceSummary> summaries = model->workspaceSummaries();
    const auto summary = std::find_if(summaries.cbegin(), summaries.cend(),
                                      [&](const WorkspaceSummary &each) { return each.id == edited; });
    if (summary == summaries.cend()) {
        std::printf("the edited space is not listed\n");
        return 1;
    }
    const WorkspaceEditorModel editorModel = bindWorkspaceEditorModel(
        model, [&](const QString &id) { return model->workspaceEditorDraft(id); });
    QImage frame(QSize(292, 840), QImage::Format_ARGB32_Premultiplied);
    // The window's frame exists and was drawn before a panel first shows in it: its memory is no part of the show.
    frame.fill(Qt::transparent);
    std::vector<double> buildTurns;
    for (int round = 0; round < rounds; ++round) {
        WorkspaceEditorHost::IgnoreLists read;
        timeSettingsCall<std::optional<QStringList>>(lists, [&] { return model->ignoredNewFiles(edited); });
        read.files = QCoro::waitFor(model->ignoredNewFiles(edited));
        read.directories = QCoro::waitFor(model->ignoredDirectories(edited));
        const std::optional<WorkspaceEditPanelInputs> inputs =
            WorkspaceEditorHost::panelInputs(editorModel, *summary, read);
        if (!inputs) {
            std::printf("no settings draft\n");
            return 1;
        }
        // The probe sees the turn that builds and paints the panel, and any the panel schedules after it.
        std::optional<bench::TurnProbe> probe;
        probe.emplace();
        QCoreApplication::processEvents();
        const auto start = bench::Clock::now();
        const double startCpu = bench::threadCpuMilliseconds();
        WorkspaceEditPanel panel(*inputs, {});
        panel.resize(292, 840);
        panel.show();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QPainter painter(&frame);
        panel.render(&painter);
        build.push_back(settingsMillisecondsSince(start));
        buildCpu.push_back(bench::threadCpuMilliseconds() - startCpu);
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::processEvents();
        buildTurns.push_back(probe->longestMilliseconds());
    }
    std::printf("  panel with %lld folders and %lld ignored files:\n", qint64(summary->sourcePaths.size()),
                qint64(QCoro::waitFor(model->ignoredNewFiles(edited)).value_or(QStringList()).size()));
    lists.print("ignored files read");
    std::printf("  %-28s GUI first %6.2f ms, p50 %6.2f ms, p95 %6.2f ms, worst %6.2f ms\n", "built and painted",
                build.empty() ? 0.0 : build.front(), bench::median(build), bench::percentile(build, 0.95),
                build.empty() ? 0.0 : *std::max_element(build.begin(), build.end()));
    // On a busy machine the wall time is partly the wait for a core; the thread's CPU time is the work itself.
    std::printf("  %-28s first %6.2f ms, p50 %6.2f ms, p95 %6.2f ms, worst %6.2f ms\n", "  its GUI-thread CPU",
                buildCpu.empty() ? 0.0 : buildCpu.front(), bench::median(buildCpu), bench::percentile(buildCpu, 0.95),
                buildCpu.empty() ? 0.0 : *std::max_element(buildCpu.begin(), buildCpu.end()));
    std::printf("  %-28s first %6.2f ms, p50 %6.2f ms, p95 %6.2f ms, worst %6.2f ms (goal < 16 ms)\n",
                "longest GUI-thread turn", buildTurns.empty() ? 0.0 : buildTurns.front(), bench::median(buildTurns),
                bench::percentile(buildTurns, 0.95),
                buildTurns.empty() ? 0.0 : *std::max_element(buildTurns.begin(), buildTurns.end()));
    return 0;
}
