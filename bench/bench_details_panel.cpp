// The details panel over a space of 10,000 cards, offscreen on the CPU: a keystroke in the note editor to its painted
// frame, a change of the selected file to the updated panel, hovering related rows (the canvas pre-highlight) and
// selecting every card to the multi-selection bar shown. Each figure is a GUI-thread turn (p50, p95, worst; the goal
// is a p95 under 16 ms). Size: ZELVO_BENCH_CARDS.

#include "bench/bench_figures.h"
#include "bench/bench_open_coordinator.h"
#include "bench/bench_space.h"

#include "app/details/details_panel.h"
#include "app/details/file_detail_view.h"
#include "app/details/multi_selection_bar.h"
#include "app/details/related_files_section.h"
#include "kit/base/preferences.h"
#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/selection/selection.h"
#include "kit/coordinator/space_parts.h"
#include "kit/database/database_manager.h"
#include "kit/database/database.h"
#include "kit/database/database_queue.h"
#include "kit/database/row.h"

#include <QApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace zelvo;

namespace {

struct Turns
{
    std::vector<double> ms;
    void print(const char *what) const
    {
        std::printf("  %s (%zu turns): p50 %.2f ms, p95 %.2f ms, worst %.2f ms\n", what, ms.size(), bench::median(ms),
                    bench::percentile(ms, 0.95), ms.empty() ? 0.0 : *std::max_element(ms.begin(), ms.end()));
    }
};

void paintPanel(QWidget &widget, QImage &frame)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QPainter painter(&frame);
    widget.render(&painter);
}

void printDetailsLoad()
{
    if (QFile loadavg(QStringLiteral("/proc/loadavg")); loadavg.open(QIODevice::ReadOnly))
        std::printf("load average: %s", loadavg.readAll().constData());
}

/// Runs the event loop until `done` holds (at most 30 s); false when it never did.
bool spinUntil(const std::function<bool()> &done)
{
    QDeadlineTimer deadline(30000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    return done();
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int cards = bench::intFromEnvironment("ZELVO_BENCH_CARDS", 10000);

    QTemporaryDir folder;
    Preferences::setStandardForTesting(std::make_shared<Preferences>(folder.filePath(QStringLiteral("prefs.conf"))));
    const auto queue = DatabaseQueue::open(folder.filePath(QStringLiteral("db.sqlite")));
    DatabaseManager::migrator().migrate(*queue);
    const QString space =
        bench::writeSpaces(queue, {.cards = cards, .groups = std::max(1, cards / 33)}, {QStringLiteral("详情")}).value(0);
    // One file is linked to twelve others, so its related files have rows to hover.
    QString hub;
    queue->write([&](Database &db) {
        const std::vector<Row> rows = db.fetchAll(
            QStringLiteral("SELECT file_ref_id FROM cards WHERE session_id = ? ORDER BY id LIMIT 13"), {space});
        for (size_t i = 0; i < rows.size(); ++i) {
            const QString refId = rows[i].text(u"file_ref_id");
            if (i == 0) {
                hub = refId;
                continue;
            }
            db.execute(QStringLiteral("INSERT INTO associations (id, session_id, from_ref_id, to_ref_id, created_at) "
                                      "VALUES (?, ?, ?, ?, ?)"),
                       {QUuid::createUuid().toString(QUuid::WithoutBraces), space, hub, refId,
                        QDateTime::currentDateTimeUtc()});
        }
    });
    const std::shared_ptr<SessionCoordinator> coordinator = bench::openCoordinator(queue, space);
    const SpaceParts open(coordinator);
    spinUntil([&] { return !open.publisher().snapshot().cards.isEmpty(); });
    const QList<CardRecord> allCards = open.publisher().snapshot().cards;
    if (allCards.size() < 80 || hub.isEmpty()) {
        std::printf("the space has %lld cards; nothing to measure\n", qint64(allCards.size()));
        return 1;
    }
    QString hubCard;
    for (const CardRecord &card : allCards) {
        if (card.fileRefId == hub)
            hubCard = card.id;
    }
    printDetailsLoad();
    std::printf("details panel, offscreen: %lld cards, %lld links\n", qint64(allCards.size()),
                qint64(open.publisher().snapshot().associations.size()));

    QImage frame(QSize(292, 900), QImage::Format_ARGB32_Premultiplied);
    // The press that first shows a file: on a panel just made (its file view made at the press), and on one whose
    // idle turns have passed (the spare file view made ahead). Five fresh panels each, the selection cleared first.
    for (const bool afterIdle : {false, true}) {
        std::vector<double> firsts;
        for (int run = 0; run < 5; ++run) {
            open.selection().selectCards({});
            QCoreApplication::processEvents();
            QWidget fresh;
            fresh.resize(292, 900);
            auto *first = new InspectorPanel(coordinator, InspectorServices{}, &fresh);
            fresh.show();
            paintPanel(*first, frame);
            if (afterIdle) {
                QDeadlineTimer idle(InspectorPanel::spareDetailDelayMilliseconds + 1000);
                while (!first->spareDetailView() && !idle.hasExpired())
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                QCoreApplication::processEvents();
            }
            const CardRecord &card = allCards.at(3 + run);
            const auto start = bench::Clock::now();
            open.selection().selectCards({card.id});
            spinUntil([&] { return first->detailView() && first->detailView()->ref().id == card.fileRefId; });
            paintPanel(*first, frame);
            firsts.push_back(bench::secondsSince(start) * 1000);
        }
        std::printf("  first file shown by a press, %s: median %.2f ms, worst %.2f ms\n",
                    afterIdle ? "after the panel's idle turns (spare file view)" : "panel just made (view made at the press)",
                    bench::median(firsts), *std::max_element(firsts.begin(), firsts.end()));
    }
    open.selection().selectCards({});
    QCoreApplication::processEvents();

    QWidget island;
    island.resize(292, 900);
    auto *panel = new InspectorPanel(coordinator, InspectorServices{}, &island);
    island.show();

    // A change of the selected file: from the selection to the panel showing the file, painted.
    Turns selections;
    for (int i = 20; i < 80 && i < allCards.size(); ++i) {
        const CardRecord &card = allCards.at(i);
        const auto start = bench::Clock::now();
        open.selection().selectCards({card.id});
        spinUntil([&] { return panel->detailView() && panel->detailView()->ref().id == card.fileRefId; });
        paintPanel(*panel, frame);
        selections.ms.push_back(bench::secondsSince(start) * 1000);
    }
    selections.print("selection change to the updated panel");

    // Keystrokes in the note editor, each to its painted frame (the write waits for the pause).
    open.selection().selectCards({hubCard});
    spinUntil([&] {
        return panel->detailView() && panel->detailView()->ref().id == hub && !panel->detailView()->drafts()->isLoading()
            && panel->detailView()->relatedSection();
    });
    FileDetailView *detail = panel->detailView();
    Turns keystrokes;
    for (int i = 0; i < 200; ++i) {
        const auto start = bench::Clock::now();
        detail->noteEditor()->insertPlainText(QStringLiteral("字"));
        paintPanel(*panel, frame);
        keystrokes.ms.push_back(bench::secondsSince(start) * 1000);
        QCoreApplication::processEvents();
    }
    keystrokes.print("note keystroke to painted frame");

    // Hovering the related rows: each enter and leave recomputes the canvas pre-highlight.
    Turns hovers;
    const QList<QWidget *> rows = detail->relatedSection()->findChildren<QWidget *>(
        QRegularExpression(QStringLiteral("^inspector\\.related\\.association\\.")));
    for (int round = 0; round < 10; ++round) {
        for (QWidget *row : rows) {
            for (const QEvent::Type type : {QEvent::Enter, QEvent::Leave}) {
                const auto start = bench::Clock::now();
                QEvent event(type);
                QCoreApplication::sendEvent(row, &event);
                paintPanel(*panel, frame);
                hovers.ms.push_back(bench::secondsSince(start) * 1000);
            }
        }
    }
    hovers.print("related row hover (canvas pre-highlight)");

    // Every card selected: from the selection to the multi-selection bar shown and painted.
    QSet<QString> everything;
    for (const CardRecord &card : allCards)
        everything.insert(card.id);
    Turns selectAll;
    for (int run = 0; run < 5; ++run) {
        open.selection().selectCards({allCards.first().id});
        spinUntil([&] { return panel->detailView() != nullptr; });
        const auto start = bench::Clock::now();
        open.selection().selectCards(everything);
        spinUntil([&] { return panel->multiSelectionView() && panel->multiSelectionView()->isVisible(); });
        paintPanel(*panel, frame);
        selectAll.ms.push_back(bench::secondsSince(start) * 1000);
    }
    std::printf("  all %lld cards selected to the multi-selection bar: median %.1f ms, worst %.1f ms\n",
                qint64(everything.size()), bench::median(selectAll.ms),
                *std::max_element(selectAll.ms.begin(), selectAll.ms.end()));
    printDetailsLoad();
    Preferences::setStandardForTesting(nullptr);
    return 0;
}
