// Relocation of loose cards:
//   1. the slot search for one card in a group of 2,000 members with 5,000 blocking cards around it;
//   2. the ids of an automatic batch and the candidate fingerprint over 10,000 loose cards and 1,000 groups;
//   3. what a 60-card batch prepares before the model is asked, against 30 groups of 200 members: the members'
//      understanding read in one transaction and the groups' profiles;
//   4. accepting 60 suggestions into those groups: the call's wall and GUI-thread CPU time, and the longest and 95th
//      percentile GUI-thread turn until the space is quiet (goal: every turn under 16 ms), with the machine's load.
// Prints every figure.

#include "bench/bench_figures.h"
#include "bench/bench_model_space.h"
#include "bench/bench_open_coordinator.h"
#include "bench/bench_space.h"
#include "bench/bench_turn_probe.h"

#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/relocation/relocation_rules.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/coordinator/session_coordinator_relocation.h"
#include "kit/database/database_queue.h"
#include "kit/database/understanding_record.h"
#include "kit/skills/relocate_service.h"
#include "kit/store/session_store.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

using namespace zelvo;

namespace {

using bench::Clock;
using bench::secondsSince;

void benchSlotSearch()
{
    GroupRecord group;
    group.id = "g";
    QList<CardRecord> cards;
    // 2,000 members in the five columns, and 5,000 loose cards lying over the grid below them.
    for (int i = 0; i < 2000; ++i) {
        CardRecord card;
        card.id = QString("m%1").arg(i);
        card.fileRefId = "r" + card.id;
        card.groupId = "g";
        card.x = 12 + (i % 5) * 182;
        card.y = 43 + (i / 5) * 166;
        cards.append(card);
    }
    const double bottom = 43 + 400 * 166;
    for (int i = 0; i < 5000; ++i) {
        CardRecord card;
        card.id = QString("b%1").arg(i);
        card.fileRefId = "r" + card.id;
        card.x = 12 + (i % 5) * 182;
        card.y = bottom + (i / 5) * 166;
        cards.append(card);
    }
    CardRecord placed;
    placed.id = "new";
    placed.fileRefId = "rnew";
    placed.x = -5000;
    cards.append(placed);
    RelocationRules::SlotInputs inputs;
    inputs.sizeOf = [](const CardRecord &) { return RelocationRules::fallbackCardSize; };
    const Clock::time_point start = Clock::now();
    const QPointF at = RelocationRules::masonrySlot("new", group, cards, {group}, inputs);
    std::printf("slot search, 2000 members and 5000 blockers: %.2f ms (slot %.0f, %.0f)\n", secondsSince(start) * 1e3,
                at.x(), at.y());
}

void benchBatchIdsAndFingerprint()
{
    QStringList loose;
    QSet<QString> processed;
    for (int i = 0; i < 10000; ++i) {
        loose.append(QString("c%1").arg(i));
        if (i % 3 == 0)
            processed.insert(loose.last());
    }
    QList<GroupRecord> groups;
    for (int i = 0; i < 1000; ++i) {
        GroupRecord group;
        group.id = QString("g%1").arg(i, 4, 10, QChar('0'));
        group.name = QString("组 %1").arg(i);
        group.note = QString("说明 %1").arg(i);
        groups.append(group);
    }
    const Clock::time_point start = Clock::now();
    const QString fingerprint = RelocationRules::relocationCandidateFingerprint(groups);
    const double fingerprintMs = secondsSince(start) * 1e3;
    const Clock::time_point idsStart = Clock::now();
    const QStringList batch = RelocationRules::freshLooseCardIds(loose, processed, 20);
    const double idsMs = secondsSince(idsStart) * 1e3;
    std::printf("fingerprint of 1000 groups: %.3f ms (%lld chars); batch ids of 10000 loose cards: %.3f ms (%lld)\n",
                fingerprintMs, qlonglong(fingerprint.size()), idsMs, qlonglong(batch.size()));
}

void benchPrepareAndAccept()
{
    QTemporaryDir folder;
    const std::shared_ptr<DatabaseQueue> db = bench::openMigratedDatabase(folder.filePath("bench.sqlite"));
    bench::SpaceShape shape;
    shape.cards = 30 * 202;
    shape.groups = 30;
    shape.groupName = "组 %1";
    shape.mixedFileTypes = false;
    const QString sessionId = bench::writeSpaces(db, shape, {"Relocation"}).first();
    SessionStore store(db);
    // Two cards of every group go loose: 60 loose cards and 200 members in each of the 30 groups.
    std::vector<CardRecord> cards = store.cards(sessionId);
    QHash<QString, int> taken;
    QList<std::pair<QString, QString>> looseInto;
    for (const CardRecord &card : cards) {
        if (card.groupId && taken[*card.groupId] < 2) {
            ++taken[*card.groupId];
            store.assignCard(card.id, std::nullopt, sessionId, false);
            looseInto.append({card.id, *card.groupId});
        }
    }
    const std::shared_ptr<SessionCoordinator> space = bench::openCoordinator(db, sessionId);
    const CanvasSnapshot &snapshot = space->publisher().snapshot();

    // What the batch prepares: one read of the members' understanding, then the profiles.
    QStringList memberRefs;
    QHash<QString, QList<OrganizeItem>> members;
    QList<GroupRecord> targets;
    for (const GroupRecord &group : snapshot.groups)
        targets.append(group);
    const Clock::time_point start = Clock::now();
    for (const CardRecord &card : snapshot.cards) {
        if (card.groupId)
            memberRefs.append(card.fileRefId);
    }
    const QHash<QString, UnderstandingRecord> read = store.understandings(memberRefs);
    for (const CardRecord &card : snapshot.cards) {
        if (!card.groupId)
            continue;
        const FileRefRecord ref = snapshot.refsById.value(card.fileRefId);
        const UnderstandingRecord record = read.value(card.fileRefId);
        members[*card.groupId].append(OrganizeItem::of(card.fileRefId, ref.currentPath, ref.originalPath, ref.mtime,
                                                       record.purpose, record.topic, {}, record.aiSummary,
                                                       record.extractedText));
    }
    const QList<GroupProfile> profiles = RelocateService::groupProfiles(targets.mid(0, 30), members, 120);
    std::printf("preparing a 60-card batch against 30 groups of 200 members: %.2f ms (%lld profiles)\n",
                secondsSince(start) * 1e3, qlonglong(profiles.size()));

    AggregationSuggestionList suggestions;
    for (const auto &[cardId, groupId] : looseInto) {
        AggregationSuggestion suggestion;
        suggestion.id = cardId;
        suggestion.cardId = cardId;
        suggestion.placement = AggregationSuggestion::ExistingGroup{groupId};
        suggestions.append(suggestion);
    }
    // The slot search alone over the published rows, with the canvas's card sizes.
    {
        const GroupRecord target = *std::find_if(snapshot.groups.cbegin(), snapshot.groups.cend(), [&](const GroupRecord &g) {
            return g.id == looseInto.first().second;
        });
        const Clock::time_point searching = Clock::now();
        masonrySlot(*space, looseInto.first().first, target, snapshot.cards, snapshot.groups, {});
        std::printf("the slot search of one card over the space's %lld cards: %.2f ms\n",
                    qlonglong(snapshot.cards.size()), secondsSince(searching) * 1e3);
    }
    // One placement alone, to tell its share of accepting from the moves' share.
    const Clock::time_point placing = Clock::now();
    positionCardInGroup(*space, looseInto.first().first, looseInto.first().second);
    std::printf("placing one card in a group of 200 in a space of %lld cards: %.2f ms\n",
                qlonglong(snapshot.cards.size()), secondsSince(placing) * 1e3);
    RelocationSuggestions &relocation = relocationSuggestions(*space);
    relocation.ingestSuggestions(suggestions);
    bench::serveUntilQuiet();
    const double loadBefore = bench::loadAverage();
    double acceptMs = 0;
    double acceptCpuMs = 0;
    double longest = 0;
    double longestCpu = 0;
    std::vector<double> turns;
    {
        const bench::TurnProbe probe;
        // The probe has timed turns before the call, so the call's turn is among them.
        bench::serveUntil([] { return false; }, 50);
        QTimer::singleShot(0, [&] {
            QElapsedTimer timer;
            timer.start();
            const double cpu = bench::threadCpuMilliseconds();
            relocation.acceptAllSuggestions();
            acceptCpuMs = bench::threadCpuMilliseconds() - cpu;
            acceptMs = double(timer.nsecsElapsed()) / 1e6;
        });
        bench::serveUntilQuiet(500);
        longest = probe.longestMilliseconds();
        longestCpu = probe.longestCpuMilliseconds();
        turns = probe.turns();
    }
    std::printf("accepting %lld suggestions: %.2f ms in the call (GUI-thread CPU %.2f ms), %lld left pending "
                "(load %.2f)\n",
                qlonglong(suggestions.size()), acceptMs, acceptCpuMs, qlonglong(relocation.pendingSuggestions().size()),
                loadBefore);
    std::printf("  longest GUI-thread turn: %.2f ms (CPU %.2f ms), p95 %.2f ms over %zu turns (goal: under 16 ms)%s\n",
                longest, longestCpu, bench::percentile(turns, 0.95), turns.size(), longest > 16.0 ? "  OVER 16 ms" : "");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchSlotSearch();
    benchBatchIdsAndFingerprint();
    benchPrepareAndAccept();
    return 0;
}
