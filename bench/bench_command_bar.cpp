// The command bar over a space of 10,000 cards, offscreen on the CPU. With its command controller an instant fake:
// Return to the first progress line painted on the card, the longest GUI-thread turn while an instruction is typed,
// and while the agent's steps stream in (one every 5 ms). Through the space's own command controller: the overhead of
// producing a canvas decision over the whole space (the time to the produced value and the GUI thread's longest turn
// meanwhile), and Return on a produced grouping of 1,000 files to the published snapshot showing the group. And the
// space's search field: a keystroke to the highlighted hits, beside `grep -ci` over the same names in the same run.
// Prints every figure; the goals are under 100 ms to the first line and every GUI-thread turn under 16 ms. Sizes:
// ZELVO_BENCH_CARDS, ZELVO_BENCH_STEPS, ZELVO_BENCH_KEYS, ZELVO_BENCH_ROUNDS, ZELVO_BENCH_GROUP_FILES.

#include "bench/bench_figures.h"
#include "bench/bench_grep_peer.h"
#include "bench/bench_open_coordinator.h"
#include "bench/bench_space.h"
#include "bench/bench_turn_probe.h"

#include "app/command_bar/command_bar_space_operations.h"
#include "app/command_bar/command_bar_view.h"
#include "app/command_bar/command_bar_wiring.h"
#include "kit/agent/json_value.h"
#include "kit/ai_providers/client/ai_status_center.h"
#include "kit/base/clock.h"
#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/navigation/navigation.h"
#include "kit/coordinator/selection/selection.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/coordinator/session_coordinator_command.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/tools/canvas_mutation.h"
#include "kit/tools/keyword_search_compiler.h"

#include <QApplication>
#include <QCoro/QCoroTimer>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

using namespace zelvo;

namespace {

/// The agent answering at once: `steps` read steps, `stepGapMs` apart, then `decision`. Producing and applying go
/// to `real` (the space's own command controller) when it is set, else answer a grouping of two files at once.
class InstantBarSpace final : public CommandBarSpaceOperations
{
public:
    int steps = 1;
    int stepGapMs = 0;
    RouterDecision decision = RouterDecision::invoke(QStringLiteral("group-into"), ScopeSpec::wholeSpace());
    std::shared_ptr<CommandBarSpaceOperations> real;

    QCoro::Task<AgentResult> agentCommand(QString, std::optional<QSet<QString>>, CommandBarModel::StepCallback onStep,
                                          CommandBarModel::SendCallback) override
    {
        QList<AgentStep> trace;
        for (int i = 1; i <= steps; ++i) {
            AgentStep step;
            step.index = i;
            step.toolId = QStringLiteral("read");
            step.displayName = QStringLiteral("查找文件");
            trace.append(step);
            onStep(step);
            QTimer gap;
            gap.setSingleShot(true);
            gap.start(stepGapMs);
            co_await gap;
        }
        co_return AgentResult{AgentOutcome::decision(decision), {}};
    }
    QCoro::Task<Produced> produceCommand(RouterDecision decision, bool fillsNLSearchFlight,
                                         std::optional<QSet<QString>> selectionOverride,
                                         CommandBarModel::SlotProgressCallback slotProgress) override
    {
        if (real) {
            QCoro::Task<Produced> producing = real->produceCommand(std::move(decision), fillsNLSearchFlight,
                                                                   std::move(selectionOverride),
                                                                   std::move(slotProgress));
            co_return co_await std::move(producing);
        }
        Produced produced;
        produced.scope = {QStringLiteral("a"), QStringLiteral("b")};
        produced.result = SkillResult::canvas(CanvasMutation::createGroup(QStringLiteral("报告"), produced.scope));
        produced.effect = Effect::Canvas;
        produced.decision = std::move(decision);
        co_return produced;
    }
    std::optional<QString> applyCommand(const Produced &produced) override
    {
        return real ? real->applyCommand(produced) : std::optional<QString>(QStringLiteral("已整理"));
    }
    void stampNLSearchIntent() override
    {
        if (real)
            real->stampNLSearchIntent();
    }
};

RouterDecision groupIntoDecision(const QString &name, ScopeSpec scope)
{
    return RouterDecision::invoke(
        QStringLiteral("group-into"), std::move(scope),
        ToolParams{JSONValue::fromObject({{QStringLiteral("groupName"), JSONValue::fromString(name)}})});
}

void paintBar(QWidget &window, QImage &frame)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QPainter painter(&frame);
    window.render(&painter);
}

void typeKey(QWidget *field, const QString &text)
{
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
    QCoreApplication::sendEvent(field, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, text);
    QCoreApplication::sendEvent(field, &release);
}

void pressReturn(QWidget *field)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(field, &press);
}

QString cardLine(const CommandBarView &bar)
{
    const QLabel *label =
        bar.card() ? bar.card()->findChild<QLabel *>(QString::fromLatin1(CommandBarView::cardTextIdentifier)) : nullptr;
    return label ? label->text() : QString();
}

CommandBarModel::State::Case barState(CommandBarView &bar) { return bar.model().state().stateCase(); }

/// A few turns of the event loop, so that a probe ticks once more after the turn that ended a measurement.
void settleTurns()
{
    for (int turn = 0; turn < 3; ++turn)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

/// The bench's window: the bar over the space, and the frame it is painted into.
struct BarBench
{
    std::shared_ptr<SessionCoordinator> coordinator;
    std::shared_ptr<InstantBarSpace> space;
    QWidget *window = nullptr;
    CommandBarView *bar = nullptr;
    QImage *frame = nullptr;
};

// The instant fake ---------------------------------------------------------------------------------------------------

void measureReturnToFirstLine(BarBench &bench)
{
    CommandBarView &bar = *bench.bar;
    std::vector<double> firstLines;
    for (int attempt = 0; attempt < 20; ++attempt) {
        bench.space->steps = 1;
        bench.space->stepGapMs = 0;
        bar.model().dismiss();
        bar.model().expand();
        QCoreApplication::processEvents();
        bar.field()->setText(QStringLiteral("把发票放到一起 %1").arg(attempt));
        bar.model().setInput(bar.field()->text());
        QCoreApplication::processEvents();
        const auto start = bench::Clock::now();
        pressReturn(bar.field());
        while (!cardLine(bar).contains(QStringLiteral("查找文件")) && bench::secondsSince(start) < 5)
            QCoreApplication::processEvents();
        paintBar(*bench.window, *bench.frame);
        firstLines.push_back(bench::secondsSince(start) * 1000);
        while (barState(bar) == CommandBarModel::State::Case::Thinking)
            QCoreApplication::processEvents();
        bar.model().cancel();
    }
    std::printf("  Return to the first progress line painted: median %.2f ms, p95 %.2f ms, worst %.2f ms "
                "(goal < 100 ms)\n",
                bench::median(firstLines), bench::percentile(firstLines, 0.95), bench::percentile(firstLines, 1));
}

/// Each keystroke with the frame that follows it.
void measureTyping(BarBench &bench, int keys)
{
    CommandBarView &bar = *bench.bar;
    bar.model().dismiss();
    bar.model().expand();
    bar.model().setInput(QString());
    QCoreApplication::processEvents();
    std::vector<double> strokes;
    bench::TurnProbe probe;
    const QString text = QStringLiteral("把文件名带发票的放到一起然后按月份排好");
    for (int key = 0; key < keys; ++key) {
        const auto start = bench::Clock::now();
        typeKey(bar.field(), text.mid(key % text.size(), 1));
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::processEvents();
        paintBar(*bench.window, *bench.frame);
        strokes.push_back(bench::secondsSince(start) * 1000);
    }
    std::printf("  typing (%d keys): a keystroke to its frame median %.2f ms, p95 %.2f ms; longest GUI-thread "
                "turn %.1f ms (CPU %.1f ms; goal < 16 ms)\n",
                keys, bench::median(strokes), bench::percentile(strokes, 0.95), probe.longestMilliseconds(),
                probe.longestCpuMilliseconds());
}

/// Steps streaming in, the card painting as the window would.
void measureStreaming(BarBench &bench, int streamed)
{
    CommandBarView &bar = *bench.bar;
    bench.space->steps = streamed;
    bench.space->stepGapMs = 5;
    bar.model().dismiss();
    bar.model().expand();
    bar.model().setInput(QStringLiteral("哪些是合同"));
    QCoreApplication::processEvents();
    QTimer painter;
    painter.setInterval(16);
    QObject::connect(&painter, &QTimer::timeout, [&] { paintBar(*bench.window, *bench.frame); });
    painter.start();
    bench::TurnProbe probe;
    const auto start = bench::Clock::now();
    bar.model().submitNow();
    while (barState(bar) == CommandBarModel::State::Case::Thinking && bench::secondsSince(start) < 30)
        QCoreApplication::processEvents();
    const double seconds = bench::secondsSince(start);
    std::printf("  %d steps streaming, 5 ms apart: %.2f s; longest GUI-thread turn %.1f ms (CPU %.1f ms), p95 "
                "turn %.2f ms (goal < 16 ms)\n",
                streamed, seconds, probe.longestMilliseconds(), probe.longestCpuMilliseconds(),
                bench::percentile(probe.turns(), 0.95));
}

// The space's own command controller -------------------------------------------------------------------------------

/// Produces the decision through the space's command controller `rounds` times: the time to the produced value and
/// the GUI thread's longest turn meanwhile.
bool measureProduce(SessionCoordinator &coordinator, const char *what, const RouterDecision &decision, int rounds)
{
    CommandController &commands = commandController(coordinator);
    std::vector<double> milliseconds;
    double longestTurn = 0, longestCpu = 0;
    qsizetype scope = 0;
    for (int round = 0; round < rounds; ++round) {
        std::optional<Produced> produced;
        std::exception_ptr failure;
        bench::TurnProbe probe;
        QCoreApplication::processEvents(); // the probe's first tick
        const auto start = bench::Clock::now();
        auto run = [&]() -> QCoro::Task<void> {
            try {
                QCoro::Task<Produced> producing = commands.produceCommand(decision, false, std::nullopt, {});
                produced = co_await std::move(producing);
            } catch (...) {
                failure = std::current_exception();
            }
        };
        // Started inside a turn of the event loop, as the bar starts it, so the probe sees the part before the wait.
        std::optional<QCoro::Task<void>> running;
        QTimer::singleShot(0, [&] { running.emplace(run()); });
        if (!bench::spinEventsUntil([&] { return produced || failure; }, 60) || failure) {
            std::fprintf(stderr, "producing %s failed\n", what);
            return false;
        }
        milliseconds.push_back(bench::secondsSince(start) * 1e3);
        settleTurns(); // the probe ticks after the last turn
        longestTurn = std::max(longestTurn, probe.longestMilliseconds());
        longestCpu = std::max(longestCpu, probe.longestCpuMilliseconds());
        scope = produced->scope.size();
    }
    std::printf("  produce %s (%lld files): to the produced value median %.2f ms, p95 %.2f ms; longest GUI-thread "
                "turn %.1f ms (CPU %.1f ms; goal < 16 ms)\n",
                what, qlonglong(scope), bench::median(milliseconds), bench::percentile(milliseconds, 0.95),
                longestTurn, longestCpu);
    return true;
}

/// The number of cards in the published snapshot's group of that name; -1 when there is no such group.
qsizetype publishedGroupCards(const SessionCoordinator &coordinator, const QString &name)
{
    const CanvasSnapshot &snapshot = coordinator.publisher().snapshot();
    const auto group = std::find_if(snapshot.groups.cbegin(), snapshot.groups.cend(),
                                    [&](const GroupRecord &record) { return record.name == name; });
    if (group == snapshot.groups.cend())
        return -1;
    return std::count_if(snapshot.cards.cbegin(), snapshot.cards.cend(),
                         [&](const CardRecord &card) { return card.groupId == group->id; });
}

/// Selects `files` loose-or-grouped cards not yet in a group made here, has the agent answer a grouping of the
/// selection, and presses Return on the produced grouping: the time to the published snapshot that shows the group
/// with every card, and the GUI thread's longest turn meanwhile.
bool measureConfirmToCanvas(BarBench &bench, int files, int rounds)
{
    CommandBarView &bar = *bench.bar;
    SessionCoordinator &coordinator = *bench.coordinator;
    bench.space->steps = 1;
    bench.space->stepGapMs = 0;
    bench.space->real = makeSpaceCommandBarOperations(bench.coordinator);
    std::vector<double> milliseconds;
    double longestTurn = 0, longestCpu = 0;
    QSet<QString> grouped;
    for (int round = 0; round < rounds; ++round) {
        // The next cards, by the snapshot's order.
        QSet<QString> chosen;
        for (const CardRecord &card : coordinator.publisher().snapshot().cards) {
            if (chosen.size() == files)
                break;
            if (!grouped.contains(card.fileRefId)) {
                chosen.insert(card.id);
                grouped.insert(card.fileRefId);
            }
        }
        coordinator.selection().selectCardsOnCanvas(chosen);
        const QString name = QStringLiteral("确认组 %1").arg(round);
        bench.space->decision = groupIntoDecision(name, ScopeSpec::currentSelection());
        bar.model().dismiss();
        bar.model().expand();
        bar.model().setInput(QStringLiteral("把选中的放到一起 %1").arg(round));
        QCoreApplication::processEvents();
        bar.model().submitNow();
        if (!bench::spinEventsUntil([&] { return barState(bar) != CommandBarModel::State::Case::Thinking; }, 60)
            || barState(bar) != CommandBarModel::State::Case::Confirm) {
            std::fprintf(stderr, "the grouping of %d files was not offered for confirmation\n", files);
            return false;
        }
        paintBar(*bench.window, *bench.frame);
        bench::TurnProbe probe;
        QCoreApplication::processEvents(); // the probe's first tick
        // Posted, so that the Return is handled in a turn of the event loop, as the window's is.
        const auto start = bench::Clock::now();
        QCoreApplication::postEvent(bar.field(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
        if (!bench::spinEventsUntil([&] { return publishedGroupCards(coordinator, name) == files; }, 60)) {
            std::fprintf(stderr, "the confirmed group never showed its %d cards\n", files);
            return false;
        }
        paintBar(*bench.window, *bench.frame);
        milliseconds.push_back(bench::secondsSince(start) * 1e3);
        settleTurns();
        longestTurn = std::max(longestTurn, probe.longestMilliseconds());
        longestCpu = std::max(longestCpu, probe.longestCpuMilliseconds());
        bench::spinEventsUntil([] { return false; }, 0.3); // what the confirmation left to do settles
    }
    bench.space->real.reset();
    std::printf("  Return on a produced grouping of %d files to the published snapshot showing it: median %.1f ms, "
                "worst %.1f ms; longest GUI-thread turn %.1f ms (CPU %.1f ms; goal < 16 ms)\n",
                files, bench::median(milliseconds), bench::percentile(milliseconds, 1), longestTurn, longestCpu);
    return true;
}

/// Words typed into the space's search field, as the field hands them over, to the highlighted hits (the pause after
/// typing included), beside `grep -ci` over the same names.
bool measureSearch(SessionCoordinator &coordinator, const QString &namesPath, int rounds)
{
    Navigation &navigation = coordinator.navigation();
    const double pause = double(Navigation::searchDebounce.count());
    for (const QString &query : bench::grepPeerQueries()) {
        std::vector<double> typedMs;
        double longestTurn = 0, longestCpu = 0;
        qint64 shown = 0;
        for (int round = 0; round < rounds; ++round) {
            navigation.clearSearch();
            bench::spinEventsUntil([] { return false; }, 0.02);
            bench::TurnProbe probe;
            const auto start = bench::Clock::now();
            navigation.updateSearch(query);
            if (!bench::spinEventsUntil([&] { return navigation.searchActive(); }, 30)) {
                std::fprintf(stderr, "the search for %s never showed\n", qPrintable(query));
                return false;
            }
            typedMs.push_back(bench::secondsSince(start) * 1e3);
            settleTurns();
            longestTurn = std::max(longestTurn, probe.longestMilliseconds());
            longestCpu = std::max(longestCpu, probe.longestCpuMilliseconds());
            shown = navigation.searchMatchCount();
        }
        const bench::GrepPeer peer = bench::grepCountInsensitive(query, namesPath, rounds);
        const double typed = bench::median(typedMs);
        const double pipeline = std::max(0.0, typed - pause);
        std::printf("  search \"%s\": %lld hit card(s) (grep: %lld name(s)); keystroke to highlight median %.1f ms "
                    "(%.1f ms after the %.0f ms pause), grep -ci %.1f ms, ratio %.2f; longest GUI-thread turn %.1f ms "
                    "(CPU %.1f ms; goal < 16 ms)\n",
                    qPrintable(query), qlonglong(shown), qlonglong(peer.count), typed, pipeline, pause,
                    peer.medianMilliseconds, peer.medianMilliseconds > 0 ? pipeline / peer.medianMilliseconds : 0.0,
                    longestTurn, longestCpu);
    }
    navigation.clearSearch();
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int cards = bench::intFromEnvironment("ZELVO_BENCH_CARDS", 10'000);
    const int streamed = bench::intFromEnvironment("ZELVO_BENCH_STEPS", 200);
    const int keys = bench::intFromEnvironment("ZELVO_BENCH_KEYS", 60);
    const int rounds = bench::intFromEnvironment("ZELVO_BENCH_ROUNDS", 10);
    const int groupFiles = std::min(cards, bench::intFromEnvironment("ZELVO_BENCH_GROUP_FILES", 1'000));

    QTemporaryDir folder;
    const auto queue = DatabaseQueue::open(folder.filePath(QStringLiteral("db.sqlite")));
    DatabaseManager::migrator().migrate(*queue);
    const QString spaceId =
        bench::writeSpaces(queue, {.cards = cards, .groups = std::max(1, cards / 50)}, {QStringLiteral("命令")}).value(0);
    BarBench bench;
    bench.coordinator = bench::openCoordinator(queue, spaceId);
    bench.space = std::make_shared<InstantBarSpace>();
    AIStatusCenter status([] { return true; });
    CommandBarViewServices services;
    services.aiStatus = &status;
    services.animated = false;

    QWidget window;
    window.resize(700, 400);
    bench.window = &window;
    bench.bar = new CommandBarView(bench.coordinator, bench.space, services, &window);
    bench.bar->setGeometry(20, 20, 600, 360);
    window.show();
    QImage frame(window.size(), QImage::Format_ARGB32_Premultiplied);
    bench.frame = &frame;

    if (QFile loadavg(QStringLiteral("/proc/loadavg")); loadavg.open(QIODevice::ReadOnly))
        std::printf("load average: %s", loadavg.readAll().constData());
    std::printf("command bar, offscreen: a space of %d cards\n", cards);
    std::printf(" an instant fake controller:\n");
    measureReturnToFirstLine(bench);
    measureTyping(bench, keys);
    measureStreaming(bench, streamed);

    std::printf(" the space's own command controller:\n");
    if (!measureProduce(*bench.coordinator, "group-into, whole space",
                        groupIntoDecision(QStringLiteral("全部"), ScopeSpec::wholeSpace()), rounds)
        || !measureProduce(*bench.coordinator, "group-into, names with \"file-1\"",
                           groupIntoDecision(QStringLiteral("一"), ScopeSpec::predicate(*KeywordSearchCompiler::compile(
                                                                        QStringLiteral("file-1")))),
                           rounds))
        return 1;

    // The search field first, while the space is as written; the groupings then.
    const QString names = folder.filePath(QStringLiteral("names.txt"));
    if (!bench::writeFileNames(bench.coordinator->publisher().snapshot(), names))
        return 1;
    if (!measureSearch(*bench.coordinator, names, rounds))
        return 1;
    if (!measureConfirmToCanvas(bench, groupFiles, std::min({rounds, 5, std::max(1, cards / groupFiles)})))
        return 1;
    return 0;
}
