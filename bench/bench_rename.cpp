// Renaming in a large space, measured on the GUI thread (every turn's goal: under 16 ms):
//   1. the template page of a 10,000-card space: its state read from the space, a keystroke in the template field,
//      and the template run to the proposal waiting for review;
//   2. resolving a proposal of 2,000 entries (from the edit to the notes' publication, the 0.16 s debounce included);
//   3. 1,000 real files renamed through an accepted proposal (one plan on the space's apply runner), beside `mv` of
//      1,000 other files of the same names in one shell;
//   4. a model's reply of 2,000 suggestions parsed.
// Prints every figure, with the machine's load. ZELVO_BENCH_RENAME_CARDS overrides the size of the large space.

#include "bench/bench_figures.h"
#include "bench/bench_model_space.h"

#include "app/rename/rename_page_widgets.h"
#include "app/rename/rename_template_input.h"
#include "app/rename/rename_view_state.h"
#include "kit/base/named_pools.h"
#include "kit/coordinator/renaming/renaming.h"
#include "kit/coordinator/space_parts.h"
#include "kit/skills/rename_item.h"
#include "kit/skills/smart_rename_skill.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using namespace zelvo;

namespace {

using bench::Clock;
using bench::secondsSince;
using bench::serveUntil;
using bench::serveUntilQuiet;
using bench::TurnProbe;

constexpr double renameFrameBudgetMs = 16.0;

const char *overBudget(double ms) { return ms > renameFrameBudgetMs ? "  OVER 16 ms" : ""; }

void printTurns(const char *what, const TurnProbe &turns)
{
    std::printf("  %-32s %7.2f ms longest (%.2f ms CPU), p95 %.2f ms over %zu turns%s\n", what, turns.longestMilliseconds(),
                turns.longestCpuMilliseconds(), bench::percentile(turns.turns(), 0.95), turns.turns().size(),
                overBudget(turns.longestMilliseconds()));
}

/// The template page over every file of the space, then the template run to the proposal.
void benchTemplate(const QString &folder, int cards)
{
    const bench::LooseSpace space = bench::writeLooseSpace(
        folder + QStringLiteral("/template.sqlite"), cards,
        [](int i) { return QStringLiteral("/bench/rename/file-%1.txt").arg(i); });
    const std::shared_ptr<SessionCoordinator> coordinator = bench::openSettled(space);
    const SpaceParts parts(coordinator);
    std::printf("template in a space of %d cards (load %.2f)\n", cards, bench::loadAverage());

    Renaming &renaming = parts.renaming();
    const auto opened = Clock::now();
    renaming.beginTemplateRename(std::nullopt);
    serveUntil([&] { return !renaming.renameInputItems().isEmpty(); });
    std::printf("  the input's files read:           %7.3f s, %lld files\n", secondsSince(opened),
                qlonglong(renaming.renameInputItems().size()));
    QElapsedTimer timer;
    timer.start();
    const RenameTemplateViewState state = RenameViewSource::templated(parts, std::nullopt);
    std::printf("  the page's state from the space:  %7.2f ms, %lld files\n", double(timer.nsecsElapsed()) / 1e6,
                qlonglong(state.items.size()));

    RenameTemplateInput input(RenameViewActions{});
    input.resize(320, 600);
    input.show();
    input.setState(state);
    serveUntilQuiet(100);
    std::vector<double> keystrokes;
    {
        const TurnProbe turns;
        for (const QChar c : QStringLiteral("_{date}_{type}")) {
            timer.restart();
            QTest::keyClick(input.field(), c.toLatin1());
            QCoreApplication::sendPostedEvents();
            keystrokes.push_back(double(timer.nsecsElapsed()) / 1e6);
            QCoreApplication::processEvents();
        }
        std::printf("  a keystroke (preview refreshed):  %7.2f ms median, %.2f ms longest over %zu%s\n",
                    bench::median(keystrokes), *std::max_element(keystrokes.begin(), keystrokes.end()),
                    keystrokes.size(), overBudget(*std::max_element(keystrokes.begin(), keystrokes.end())));
        printTurns("turns while typing:", turns);
    }

    serveUntilQuiet();
    const TurnProbe turns;
    const auto start = Clock::now();
    renaming.runTemplateRename(QStringLiteral("{name}_{n:05}"), std::nullopt);
    const bool proposed = serveUntil([&] { return renaming.renameProposal().has_value(); });
    const double toProposal = secondsSince(start);
    const bool resolved = serveUntil([&] { return !renaming.renameResolved().isEmpty(); });
    const double toNotes = secondsSince(start);
    std::printf("  run to the proposal:              %7.3f s, %lld entries%s; notes resolved after %.3f s%s\n",
                toProposal, proposed ? qlonglong(renaming.renameProposal()->entries.size()) : 0LL,
                proposed ? "" : " (no proposal!)", toNotes, resolved ? "" : " (never resolved!)");
    printTurns("turns until the notes:", turns);
    renaming.cancelRenameProposal();
    serveUntilQuiet();
}

/// A proposal of `entries` entries over the first cards of a large space, from the assignment to the notes.
void benchResolve(const QString &folder, int cards, int entries)
{
    const bench::LooseSpace space = bench::writeLooseSpace(
        folder + QStringLiteral("/resolve.sqlite"), cards,
        [](int i) { return QStringLiteral("/bench/rename/doc-%1.txt").arg(i); });
    const std::shared_ptr<SessionCoordinator> coordinator = bench::openSettled(space);
    Renaming &renaming = SpaceParts(coordinator).renaming();
    RenameProposal proposal;
    for (int i = 0; i < entries && i < space.refIds.size(); ++i) {
        // Every tenth name is taken by another file of the space, so the builder numbers it.
        const QString wanted = i % 10 == 0 ? QStringLiteral("doc-%1").arg(i + 1) : QStringLiteral("报告-%1").arg(i);
        proposal.entries.append({space.refIds.at(i), QStringLiteral("doc-%1.txt").arg(i), wanted});
    }
    const TurnProbe turns;
    const auto start = Clock::now();
    renaming.assignRenameProposal(proposal);
    const bool resolved = serveUntil([&] { return !renaming.renameResolved().isEmpty(); });
    std::printf("resolving %d entries in %d cards:  %7.3f s to the notes (0.16 s of it the debounce)%s (load %.2f)\n",
                entries, cards, secondsSince(start), resolved ? "" : " (never resolved!)", bench::loadAverage());
    printTurns("turns until the notes:", turns);
    renaming.assignRenameProposal(std::nullopt);
    serveUntilQuiet();
}

void writeRenameFiles(const QString &dir, int files)
{
    QDir().mkpath(dir);
    for (int i = 0; i < files; ++i) {
        QFile file(dir + QStringLiteral("/note-%1.txt").arg(i));
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray("note ") + QByteArray::number(i));
    }
}

/// Awaits an accept's report into `report`, then sets `done`: the event loop turns meanwhile.
QCoro::Task<void> awaitReport(QCoro::Task<std::optional<ApplyEngine::ExecutionReport>> accepting,
                              std::optional<ApplyEngine::ExecutionReport> *report, bool *done)
{
    *report = co_await std::move(accepting);
    *done = true;
}

/// 1,000 files renamed through one accepted proposal, beside the same renames by `mv` in one shell.
void benchApply(const QString &folder, int files)
{
    const QString ours = folder + QStringLiteral("/ours");
    const QString theirs = folder + QStringLiteral("/theirs");
    writeRenameFiles(ours, files);
    writeRenameFiles(theirs, files);
    const bench::LooseSpace space = bench::writeLooseSpace(
        folder + QStringLiteral("/apply.sqlite"), files,
        [&](int i) { return ours + QStringLiteral("/note-%1.txt").arg(i); });
    const std::shared_ptr<SessionCoordinator> coordinator = bench::openSettled(space);
    Renaming &renaming = SpaceParts(coordinator).renaming();
    RenameProposal proposal;
    for (int i = 0; i < files; ++i)
        proposal.entries.append({space.refIds.at(i), QStringLiteral("note-%1.txt").arg(i),
                                 QStringLiteral("renamed-%1.txt").arg(i)});
    renaming.assignRenameProposal(proposal);
    serveUntil([&] { return !renaming.renameResolved().isEmpty(); });
    serveUntilQuiet();

    std::optional<ApplyEngine::ExecutionReport> report;
    double seconds = 0;
    {
        const TurnProbe turns;
        const auto start = Clock::now();
        bool done = false;
        QCoro::Task<void> finishing = awaitReport(renaming.acceptRenameProposal(), &report, &done);
        serveUntil([&] { return done; });
        seconds = secondsSince(start);
        const qlonglong renamed = report ? qlonglong(report->done) : 0LL;
        std::printf("%d renames accepted as one plan:   %7.3f s, %lld done (load %.2f)\n", files, seconds, renamed,
                    bench::loadAverage());
        printTurns("turns while applying:", turns);
    }

    QString script;
    for (int i = 0; i < files; ++i)
        script += QStringLiteral("mv note-%1.txt renamed-%1.txt\n").arg(i);
    QProcess shell;
    shell.setWorkingDirectory(theirs);
    const auto start = Clock::now();
    shell.start(QStringLiteral("sh"), {QStringLiteral("-c"), script});
    shell.waitForFinished(120'000);
    const double mvSeconds = secondsSince(start);
    std::printf("  the same renames by mv in one sh:  %7.3f s (ours %.2fx)%s\n", mvSeconds,
                mvSeconds > 0 ? seconds / mvSeconds : 0.0,
                shell.exitCode() == 0 && QFile::exists(theirs + QStringLiteral("/renamed-0.txt")) ? "" : " (mv failed!)");
}

/// A model's reply naming every one of `count` files, parsed against the items it was asked about.
void benchParse(int count)
{
    QList<RenameItem> items;
    QJsonArray suggestions;
    for (int i = 0; i < count; ++i) {
        const QString id = QStringLiteral("R%1").arg(i);
        items.append(RenameItem::named(id, QStringLiteral("IMG_%1.jpg").arg(i), FileType::Image));
        suggestions.append(QJsonObject{{QStringLiteral("fileRefId"), id},
                                       {QStringLiteral("suggestedName"), QStringLiteral("海边日落_%1").arg(i)}});
    }
    const QString reply = QString::fromUtf8(
        QJsonDocument(QJsonObject{{QStringLiteral("items"), suggestions}}).toJson(QJsonDocument::Compact));
    std::vector<double> runs;
    qlonglong entries = 0;
    for (int run = 0; run < 5; ++run) {
        const auto start = Clock::now();
        const std::optional<RenameProposal> proposal = SmartRenameSkill::parse(reply, items);
        runs.push_back(secondsSince(start) * 1e3);
        entries = proposal ? qlonglong(proposal->entries.size()) : -1;
    }
    std::printf("a reply of %d suggestions parsed:  %7.2f ms median of 5 (%lld KiB, %lld entries)\n", count,
                bench::median(runs), qlonglong(reply.toUtf8().size() / 1024), entries);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    qputenv("ZELVO_RELAY_BASE_URL", QByteArray());
    const int cards = bench::intFromEnvironment("ZELVO_BENCH_RENAME_CARDS", 10'000, 100);
    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "cannot make a temporary folder\n");
        return 1;
    }
    benchTemplate(folder.path(), cards);
    benchResolve(folder.path(), cards, std::min(cards, 2000));
    benchApply(folder.path(), 1000);
    benchParse(2000);
    NamedPools::drain();
    return 0;
}
