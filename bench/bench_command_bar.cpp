// The command bar over a space of 200 cards, offscreen on the CPU, its command controller an instant fake: Return to
// the first progress line painted on the card, the longest GUI-thread turn while an instruction is typed, and while
// the agent's steps stream in (one every 5 ms). Prints every figure; the goals are under 100 ms to the first line and
// every turn under 16 ms. Sizes: ZELVO_BENCH_STEPS, ZELVO_BENCH_KEYS.

#include "bench/bench_figures.h"
#include "bench/bench_open_coordinator.h"
#include "bench/bench_space.h"
#include "bench/bench_turn_probe.h"

#include "app/command_bar/command_bar_space_operations.h"
#include "app/command_bar/command_bar_view.h"
#include "kit/ai_providers/client/ai_status_center.h"
#include "kit/base/clock.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/tools/canvas_mutation.h"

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

#include <cstdio>
#include <memory>
#include <vector>

using namespace zelvo;

namespace {

/// The space's command controller answering at once: `steps` read steps, `stepGapMs` apart, then a grouping.
class InstantBarSpace final : public CommandBarSpaceOperations
{
public:
    int steps = 1;
    int stepGapMs = 0;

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
        co_return AgentResult{AgentOutcome::decision(RouterDecision::invoke(QStringLiteral("group-into"),
                                                                            ScopeSpec::wholeSpace())),
                              {}};
    }
    QCoro::Task<Produced> produceCommand(RouterDecision decision, bool, std::optional<QSet<QString>>,
                                         CommandBarModel::SlotProgressCallback) override
    {
        Produced produced;
        produced.scope = {QStringLiteral("a"), QStringLiteral("b")};
        produced.result = SkillResult::canvas(CanvasMutation::createGroup(QStringLiteral("报告"), produced.scope));
        produced.effect = Effect::Canvas;
        produced.decision = std::move(decision);
        co_return produced;
    }
    std::optional<QString> applyCommand(const Produced &) override { return QStringLiteral("已整理"); }
};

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

QString cardLine(const CommandBarView &bar)
{
    const QLabel *label =
        bar.card() ? bar.card()->findChild<QLabel *>(QString::fromLatin1(CommandBarView::cardTextIdentifier)) : nullptr;
    return label ? label->text() : QString();
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int streamed = bench::intFromEnvironment("ZELVO_BENCH_STEPS", 200);
    const int keys = bench::intFromEnvironment("ZELVO_BENCH_KEYS", 60);

    QTemporaryDir folder;
    const auto queue = DatabaseQueue::open(folder.filePath(QStringLiteral("db.sqlite")));
    DatabaseManager::migrator().migrate(*queue);
    const QString spaceId = bench::writeSpaces(queue, {.cards = 200, .groups = 4}, {QStringLiteral("命令")}).value(0);
    const std::shared_ptr<SessionCoordinator> coordinator = bench::openCoordinator(queue, spaceId);
    auto space = std::make_shared<InstantBarSpace>();
    AIStatusCenter status([] { return true; });
    CommandBarViewServices services;
    services.aiStatus = &status;
    services.animated = false;

    QWidget window;
    window.resize(700, 400);
    auto *bar = new CommandBarView(coordinator, space, services, &window);
    bar->setGeometry(20, 20, 600, 360);
    window.show();
    QImage frame(window.size(), QImage::Format_ARGB32_Premultiplied);

    if (QFile loadavg(QStringLiteral("/proc/loadavg")); loadavg.open(QIODevice::ReadOnly))
        std::printf("load average: %s", loadavg.readAll().constData());
    std::printf("command bar, offscreen: a space of 200 cards, an instant fake controller\n");

    // Return to the first progress line painted on the card.
    std::vector<double> firstLines;
    for (int attempt = 0; attempt < 20; ++attempt) {
        space->steps = 1;
        space->stepGapMs = 0;
        bar->model().dismiss();
        bar->model().expand();
        QCoreApplication::processEvents();
        bar->field()->setText(QStringLiteral("把发票放到一起 %1").arg(attempt));
        bar->model().setInput(bar->field()->text());
        QCoreApplication::processEvents();
        const auto start = bench::Clock::now();
        QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(bar->field(), &ret);
        while (!cardLine(*bar).contains(QStringLiteral("查找文件")) && bench::secondsSince(start) < 5)
            QCoreApplication::processEvents();
        paintBar(window, frame);
        firstLines.push_back(bench::secondsSince(start) * 1000);
        while (bar->model().state().stateCase() == CommandBarModel::State::Case::Thinking)
            QCoreApplication::processEvents();
        bar->model().cancel();
    }
    std::printf("  Return to the first progress line painted: median %.2f ms, p95 %.2f ms, worst %.2f ms "
                "(goal < 100 ms)\n",
                bench::median(firstLines), bench::percentile(firstLines, 0.95), bench::percentile(firstLines, 1));

    // Typing: each keystroke with the frame that follows it.
    {
        bar->model().dismiss();
        bar->model().expand();
        bar->model().setInput(QString());
        QCoreApplication::processEvents();
        std::vector<double> strokes;
        bench::TurnProbe probe;
        const QString text = QStringLiteral("把文件名带发票的放到一起然后按月份排好");
        for (int key = 0; key < keys; ++key) {
            const auto start = bench::Clock::now();
            typeKey(bar->field(), text.mid(key % text.size(), 1));
            for (int turn = 0; turn < 3; ++turn)
                QCoreApplication::processEvents();
            paintBar(window, frame);
            strokes.push_back(bench::secondsSince(start) * 1000);
        }
        std::printf("  typing (%d keys): a keystroke to its frame median %.2f ms, p95 %.2f ms; longest GUI-thread "
                    "turn %.1f ms (CPU %.1f ms; goal < 16 ms)\n",
                    keys, bench::median(strokes), bench::percentile(strokes, 0.95), probe.longestMilliseconds(),
                    probe.longestCpuMilliseconds());
    }

    // Steps streaming in, the card painting as the window would.
    {
        space->steps = streamed;
        space->stepGapMs = 5;
        bar->model().dismiss();
        bar->model().expand();
        bar->model().setInput(QStringLiteral("哪些是合同"));
        QCoreApplication::processEvents();
        QTimer painter;
        painter.setInterval(16);
        QObject::connect(&painter, &QTimer::timeout, [&] { paintBar(window, frame); });
        painter.start();
        bench::TurnProbe probe;
        const auto start = bench::Clock::now();
        bar->model().submitNow();
        while (bar->model().state().stateCase() == CommandBarModel::State::Case::Thinking
               && bench::secondsSince(start) < 30)
            QCoreApplication::processEvents();
        const double seconds = bench::secondsSince(start);
        std::printf("  %d steps streaming, 5 ms apart: %.2f s; longest GUI-thread turn %.1f ms (CPU %.1f ms), p95 "
                    "turn %.2f ms (goal < 16 ms)\n",
                    streamed, seconds, probe.longestMilliseconds(), probe.longestCpuMilliseconds(),
                    bench::percentile(probe.turns(), 0.95));
    }
    return 0;
}
