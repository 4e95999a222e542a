// The AI's words on groups against the GUI thread. A folder of ZELVO_BENCH_SUMMARY_CARDS files (5,000 by default)
// becomes a group, and a summary of it is ensured; a folder of ZELVO_BENCH_NAME_CARDS files (1,000) becomes another,
// and a name is suggested for it; then ZELVO_BENCH_CHOSEN_FILES chosen files (2,000) are added as loose cards. The
// model answers at once (it lives in this program), so what is measured is the space's own work: printed per step,
// the time from the call to the model's request and to the end, and the longest GUI-thread turn meanwhile (a
// zero-interval timer notes every turn). Built with the application's widgets, the group's inspector is shown over
// the summary group while its summary is generated (its refreshes and redraws count in that step's turns), and a
// full redraw of it is timed afterwards.

#include "bench/bench_figures.h"

#include "kit/ai_providers/client/model_provider.h"
#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/editing/group_editing.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/coordinator/session_coordinator_group_ai.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_opening.h"
#include "kit/database/database_queue.h"
#include "kit/store/session_store.h"

#include <qcoro/qcorotask.h>

#ifdef ZELVO_BENCH_GROUP_AI_VIEW
#include "app/details/group_details_view.h"

#include <QApplication>
#include <QElapsedTimer>
#endif
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <cstdio>
#include <functional>
#include <vector>

using namespace zelvo;

namespace {

using bench::Clock;

/// A model that answers at once, noting when it was asked.
class InstantModel final : public ModelProvider
{
public:
    explicit InstantModel(QString reply) : m_reply(std::move(reply)) {}
    bool isAvailable() const override { return true; }
    QCoro::Task<QString> complete(ModelRequest, CommitCallback, std::stop_token) override
    {
        askedAt.store(Clock::now().time_since_epoch().count());
        co_return m_reply;
    }
    std::atomic<Clock::rep> askedAt{0};

private:
    QString m_reply;
};

struct StepFigures
{
    double toRequestMs = -1;
    double totalMs = 0;
    double longestTurnMs = 0;
};

/// Runs `start`, then the event loop until `done` holds, noting each turn of the GUI thread.
StepFigures timed(const std::function<void()> &start, const std::function<bool()> &done, InstantModel *model)
{
    StepFigures figures;
    QEventLoop loop;
    QTimer ticker;
    ticker.setInterval(0);
    Clock::time_point last = Clock::now();
    QObject::connect(&ticker, &QTimer::timeout, &loop, [&] {
        const Clock::time_point now = Clock::now();
        figures.longestTurnMs =
            std::max(figures.longestTurnMs, std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
        if (done())
            loop.quit();
    });
    const Clock::time_point begin = Clock::now();
    ticker.start();
    start();
    figures.longestTurnMs = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
    last = Clock::now();
    loop.exec();
    figures.totalMs = bench::secondsSince(begin) * 1e3;
    if (model && model->askedAt.load() != 0)
        figures.toRequestMs = std::chrono::duration<double, std::milli>(
                                  Clock::time_point(Clock::duration(model->askedAt.load())) - begin)
                                  .count();
    return figures;
}

QString folderOf(const QTemporaryDir &root, const QString &name, int files)
{
    const QString folder = root.filePath(name);
    QDir().mkpath(folder);
    for (int i = 0; i < files; ++i) {
        QFile file(folder + QStringLiteral("/f%1.txt").arg(i, 6, 10, QLatin1Char('0')));
        if (!file.open(QIODevice::WriteOnly) || file.write("x") != 1)
            return QString();
    }
    return folder;
}

/// Adds the folder as a group and answers its id; empty when it did not land.
QString addFolder(SessionCoordinator &coordinator, const QString &folder)
{
    const qsizetype before = coordinator.publisher().snapshot().groups.size();
    bool added = false;
    QEventLoop loop;
    QCoro::connect(coordinator.addFilesByURLs({QUrl::fromLocalFile(folder)}), &loop, [&] {
        added = true;
        loop.quit();
    });
    if (!added)
        loop.exec();
    const QList<GroupRecord> &groups = coordinator.publisher().snapshot().groups;
    return groups.size() > before ? groups.last().id : QString();
}

void print(const char *step, const StepFigures &figures)
{
    std::printf("%s: to the request %.1f ms, in all %.1f ms, longest GUI turn %.1f ms\n", step, figures.toRequestMs,
                figures.totalMs, figures.longestTurnMs);
}

} // namespace

int main(int argc, char *argv[])
{
#ifdef ZELVO_BENCH_GROUP_AI_VIEW
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    const int summaryCards = bench::intFromEnvironment("ZELVO_BENCH_SUMMARY_CARDS", 5000);
    const int nameCards = bench::intFromEnvironment("ZELVO_BENCH_NAME_CARDS", 1000);
    const int chosenFiles = bench::intFromEnvironment("ZELVO_BENCH_CHOSEN_FILES", 2000);

    QTemporaryDir root;
    const QString databasePath = root.filePath(QStringLiteral("bench.sqlite"));
    auto queue = DatabaseQueue::open(databasePath);
    DatabaseManager::migrator().migrate(*queue);
    DatabaseManager::useWriteAheadLogOnceOpened(*queue, databasePath);
    const QString sessionId =
        SessionStore(queue).createSession(QStringLiteral("Bench"), {}, QDateTime::currentDateTimeUtc()).id;
    SessionStore(queue).resolveLanguageAnchor(CanonicalLanguage::ZhHans);
    auto coordinator = SessionCoordinator::create(queue, sessionId, QDateTime::currentDateTimeUtc(), {});
    QCoreApplication::processEvents();

    const QString summaryFolder = folderOf(root, QStringLiteral("summary"), summaryCards);
    const QString nameFolder = folderOf(root, QStringLiteral("name"), nameCards);
    const QString chosenFolder = folderOf(root, QStringLiteral("chosen"), chosenFiles);
    if (summaryFolder.isEmpty() || nameFolder.isEmpty() || chosenFolder.isEmpty()) {
        std::fprintf(stderr, "cannot write the folders\n");
        return 1;
    }
    const QString summaryGroup = addFolder(*coordinator, summaryFolder);
    const QString nameGroup = addFolder(*coordinator, nameFolder);
    if (summaryGroup.isEmpty() || nameGroup.isEmpty()) {
        std::fprintf(stderr, "the folders did not become groups\n");
        return 1;
    }
    GroupAI &ai = groupAI(*coordinator);

    auto summaryModel = std::make_shared<InstantModel>(QStringLiteral(R"({"summary":"五千份文本"})"));
    const auto summaryStored = [&] {
        for (const GroupRecord &group : coordinator->publisher().snapshot().groups) {
            if (group.id == summaryGroup)
                return group.summary.has_value();
        }
        return false;
    };
#ifdef ZELVO_BENCH_GROUP_AI_VIEW
    GroupDetailsView inspector(coordinator);
    inspector.resize(320, 900);
    inspector.setGroupId(summaryGroup);
    inspector.show();
    QCoreApplication::processEvents();
    print("group summary, inspector shown",
          timed([&] { ai.ensureGroupSummary(summaryGroup, summaryModel); }, summaryStored, summaryModel.get()));
    QCoreApplication::processEvents();
    std::vector<double> redraws;
    for (int i = 0; i < 10; ++i) {
        QElapsedTimer redraw;
        redraw.start();
        (void)inspector.grab();
        redraws.push_back(double(redraw.nsecsElapsed()) / 1e6);
    }
    std::printf("the group's inspector, a full redraw: %.2f ms median of 10 (%d members)\n", bench::median(redraws),
                summaryCards);
#else
    print("group summary",
          timed([&] { ai.ensureGroupSummary(summaryGroup, summaryModel); }, summaryStored, summaryModel.get()));
#endif

    auto nameModel = std::make_shared<InstantModel>(QStringLiteral(R"({"name":"一千份文本"})"));
    print("name suggestion",
          timed([&] { ai.startSmartGroupRename(nameGroup, nameModel); },
                [&] { return !ai.groupRenameSuggestionInFlightId(); }, nameModel.get()));

    QList<QUrl> urls;
    for (const QString &name : QDir(chosenFolder).entryList(QDir::Files))
        urls.append(QUrl::fromLocalFile(chosenFolder + u'/' + name));
    const qsizetype cardsBefore = coordinator->publisher().snapshot().cards.size();
    print("adding chosen files",
          timed([&] { coordinator->addFilesByURLs(urls); },
                [&] { return coordinator->publisher().snapshot().cards.size() >= cardsBefore + urls.size(); },
                nullptr));
    std::printf("cards: summary group %d, name group %d, chosen files %d\n", summaryCards, nameCards, chosenFiles);
    coordinator.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
