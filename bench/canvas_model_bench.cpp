// The canvas model at the size of a large space: 10,000 cards in 300 groups (plain, nested, thumbnails, collapsed,
// flow and calendar blocks) laid out whole, then the card spatial index asked for a viewport 10,000 times; and the
// stacking kept for edits of a flat space of 20,000 loose cards taking 150 new loose cards. Prints one line per
// figure.

#include "kit/canvas_model/canvas_card_spatial_index.h"
#include "kit/canvas_model/canvas_layout.h"
#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_model/canvas_z_island_layout.h"
#include "kit/canvas_model/group_arrangement.h"
#include "kit/canvas_model/group_hierarchy.h"
#include "kit/canvas_model/group_thumbnail_layout.h"
#include "kit/canvas_model/snapshot_layout_json.h"
#include "kit/database/block_config.h"

#include <nlohmann/json.hpp>

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <functional>
#include <random>

namespace zelvo {
namespace {

// Builds a repeatable fixture in memory and prints timings of calls on it; no database or file is
// opened. run() makes the snapshot once outside any timing, then hands each piece of work as a
// lambda to millisecondsOf and its mean to report. Result sizes are gathered in a sink that
// decides the exit code. The spatial index comes last because its steps share one index: it is
// filled, queried, and only then changed by the card moves.
constexpr int kCards = 10000;
constexpr int kGroups = 300;
constexpr int kQueries = 10000;

CanvasSnapshot largeSnapshot()
{
    std::mt19937 random(7);
    CanvasSnapshot snapshot;
    for (int g = 0; g < kGroups; ++g) {
        GroupRecord group;
        group.id = QStringLiteral("G%1").arg(g, 4, 10, QLatin1Char('0'));
        group.sessionId = QStringLiteral("S");
        group.name = QStringLiteral("Group %1").arg(g);
        // Twenty columns and fifteen rows: 1100 x 1300 frames on a 1200 x 1400 pitch leave gaps of
        // 100. Group 299 is in column 19, row 14, at (22800, 19600), which the query ranges in
        // run() are wide enough to cover.
        group.x = (g % 20) * 1200;
        group.y = (g / 20) * 1400;
        group.w = 1100;
        group.h = 1300;
        group.zOrder = g;
        // The tests look at different last digits (1, 5, 7, 3, 9), so no group matches two and
        // their order does not matter. A parent's number is a multiple of 10 and so never nested
        // itself, which keeps nesting one level deep.
        if (g % 10 == 1) // one in ten nests in the group before it
            group.parentId = QStringLiteral("G%1").arg(g - 1, 4, 10, QLatin1Char('0'));
        else if (g % 20 == 5)
            group.displayStyle = GroupRecord::DisplayStyle::Thumbnails;
        else if (g % 30 == 7)
            group.collapsed = true;
        else if (g % 30 == 13) {
            group.kind = GroupRecord::Kind::Flow;
            group.blockConfig = BlockConfig::defaultFlow();
        } else if (g % 60 == 19) {
            group.kind = GroupRecord::Kind::Calendar;
            group.blockConfig = BlockConfig::defaultCalendar();
        }
        group.arrangementRule = GroupRecord::ArrangementRule(g % 4);
        snapshot.groups.append(group);
    }
    const double aspects[] = {0, 0.5, 0.75, 1, 1.5, 2};
    for (int c = 0; c < kCards; ++c) {
        CardRecord card;
        card.id = QStringLiteral("C%1").arg(c, 5, 10, QLatin1Char('0'));
        card.sessionId = QStringLiteral("S");
        card.fileRefId = QStringLiteral("R%1").arg(c);
        // Z orders repeat across the space, about 103 cards to a value, but not within a group:
        // its cards are 300 apart, and 300 steps modulo 97 do not come round again within 34
        // cards.
        card.zOrder = c % 97;
        // 400 cards are loose. As 25 divides kGroups, c % 25 equals the group number % 25, so the
        // twelve groups numbered 0, 25, 50 and so on hold no cards; the others hold 33 or 34.
        if (c % 25 == 0) {
            card.x = -5000 + (c % 40) * 182;
            card.y = (c / 40) * 166;
        } else {
            const GroupRecord &group = snapshot.groups[c % kGroups];
            card.groupId = group.id;
            // The card's place within its group, 0 to 33, filling rows of six. Card 2407 goes to
            // group 7 as index 8, column 2, row 1: x = 8400 + 12 + 364 = 8776, y = 43 + 166 = 209.
            const int index = c / kGroups;
            card.x = group.x + 12 + (index % 6) * 182;
            card.y = group.y + 43 + (index / 6) * 166;
        }
        if (c % 50 == 3)
            card.displayMode = CardRecord::DisplayMode::Preview;
        snapshot.cards.append(card);

        FileRefRecord ref;
        ref.id = card.fileRefId;
        ref.currentPath = QStringLiteral("/home/user/Pictures/photo %1.jpg").arg(c);
        ref.originalPath = ref.currentPath;
        // The casts make both products 64-bit: the first is 1.7e18, far beyond a 32-bit int but
        // within qint64. The fixed seed gives the same times on every run.
        ref.mtime = qint64(1'700'000'000) * 1'000'000'000 + qint64(random() % 1'000'000) * 1'000'000;
        ref.aspectRatio = aspects[c % 6];
        snapshot.refsById.insert(ref.id, ref);
    }
    return snapshot;
}

// Returns the mean of one run, or the whole time with the default of one repeat. `repeats` must be
// at least 1, as it is the divisor. The steady clock keeps changes of the system time out of the
// figure.
double millisecondsOf(const std::function<void()> &work, int repeats = 1)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < repeats; ++i)
        work();
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / repeats;
}

void report(const char *what, double milliseconds)
{
    std::printf("%-58s %10.3f ms\n", what, milliseconds);
}

/// A flat space of 20,000 loose cards, every one its own island, kept for edits: 150 new loose cards come over the
/// top (as a watched folder adds them) or among the islands, then go again. Prints the mean of each edit.
void reportFlatStackingEdits()
{
    constexpr int kFlatCards = 20000;
    constexpr int kNewCards = 150;
    constexpr int kRounds = 40;
    const QList<GroupRecord> groups;
    QList<CardRecord> cards;
    for (int c = 0; c < kFlatCards; ++c) {
        CardRecord card;
        card.id = QStringLiteral("L%1").arg(c, 5, 10, QLatin1Char('0'));
        card.zOrder = c;
        cards.append(card);
    }
    for (const bool onTop : {true, false}) {
        // One stacking and one layout serve all the rounds. Each removal goes back to the original
        // card list, so the next addition starts from the same 20,000 cards.
        CanvasZIslandStacking stacking;
        CanvasZIslandLayout layout = stacking.rebuild(groups, cards);
        QList<CardRecord> grown = cards;
        // Additions are named by their index in `grown` (20000 to 20149), removals by id, since
        // the list passed for a removal no longer holds those cards.
        QList<qsizetype> added;
        QSet<QString> addedIds;
        for (int i = 0; i < kNewCards; ++i) {
            CardRecord card;
            // Over the top means z orders 20000 to 20149, above the highest existing 19999.
            // Otherwise the step is 20000 / 150 = 133, so the last new card gets 149 * 133 =
            // 19817.
            card.id = QStringLiteral("N%1").arg(i, 3, 10, QLatin1Char('0'));
            // Among the islands: each in a gap of its own, spread over the whole stacking.
            card.zOrder = onTop ? kFlatCards + i : qint64(i) * (kFlatCards / kNewCards);
            added.append(grown.size());
            addedIds.insert(card.id);
            grown.append(card);
        }
        double adding = 0;
        double removing = 0;
        qsizetype restacked = 0;
        // Stays false after a single update without a result. That only adds a printed line; the
        // figures still appear, and must then be read with it in mind.
        bool followed = true;
        for (int round = 0; round < kRounds; ++round) {
            adding += millisecondsOf([&] {
                const auto edit = stacking.update(groups, grown, added, {}, {}, layout);
                followed = followed && edit.has_value();
                restacked += edit ? edit->cardIds.size() : 0;
            });
            removing += millisecondsOf([&] {
                const auto edit = stacking.update(groups, cards, {}, addedIds, {}, layout);
                followed = followed && edit.has_value();
                restacked += edit ? edit->removedCardIds.size() : 0;
            });
        }
        if (!followed)
            std::printf("stacking edit fell back to a rebuild\n");
        // The count covers additions and removals together, hence the division by 2 * kRounds = 80
        // edits. Edits that each list just the 150 cards average 150.0.
        std::printf("flat stacking, %d loose cards, %d new %s: %.1f cards restacked per edit\n", kFlatCards,
                    kNewCards, onTop ? "over the top" : "among the islands", double(restacked) / (2 * kRounds));
        report(onTop ? "  stacking update: 150 new loose cards over the top"
                     : "  stacking update: 150 new loose cards among the islands",
               adding / kRounds);
        report("  stacking update: the same 150 going", removing / kRounds);
    }
}

int run()
{
    const CanvasSnapshot snapshot = largeSnapshot();
    std::printf("canvas model: %d cards, %d groups (%s build)\n", kCards, kGroups,
#ifdef NDEBUG
                "release"
#else
                "debug"
#endif
    );

    // Adding up result sizes gives the timed work a visible use, so it cannot be dropped as
    // unused.
    size_t sink = 0;
    report("render visibility", millisecondsOf([&] {
               sink += GroupHierarchy::renderVisibility(snapshot.groups, snapshot.cards).hiddenCardIds.size();
           }, 10));
    report("z-island layout", millisecondsOf([&] {
               sink += CanvasZIslandLayout::make(snapshot.groups, snapshot.cards).cardZPositions.size();
           }, 10));
    reportFlatStackingEdits();
    const QSet<QString> hosts = GroupHierarchy::thumbnailHostIds(snapshot.groups);
    report("thumbnail layouts of every host", millisecondsOf([&] {
               sink += GroupThumbnailLayout::layouts(snapshot, hosts).size();
           }, 10));
    // A single pass whose figure is the total for all 300 groups, not the mean of one. The width
    // passed is the frame less 24, or 1076.
    report("arrange every group (members + masonry)", millisecondsOf([&] {
               for (const GroupRecord &group : snapshot.groups) {
                   const auto members =
                       GroupArrangement::members(group.id, snapshot.groups, snapshot.cards, snapshot.refsById);
                   sink += GroupArrangement::layout(members, group.arrangementRule, group.w - 24).size();
               }
           }));
    report("whole snapshot layout (kitctl layout, without parsing)", millisecondsOf([&] {
               sink += layoutSnapshotJson(snapshot).size();
           }, 3));

    QHash<QString, QRectF> frames;
    for (const CardRecord &card : snapshot.cards) {
        // Dereferenced below without a check, which relies on largeSnapshot() inserting a
        // reference for every card.
        const auto ref = snapshot.refsById.constFind(card.fileRefId);
        frames.insert(card.id, QRectF(QPointF(card.x, card.y), CanvasLayout::cardSize(ref->aspectRatio, card.displayMode)));
    }
    CanvasCardSpatialIndex index;
    // Only the first of the ten runs fills an empty index; the other nine replace the same frames,
    // so the mean is mostly that of replacing.
    report("spatial index: replaceAll", millisecondsOf([&] { index.replaceAll(frames); }, 10));

    std::mt19937 random(11);
    std::uniform_real_distribution<double> x(-5000, 24000);
    std::uniform_real_distribution<double> y(0, 21000);
    QList<QRectF> viewports;
    QList<QPointF> points;
    for (int i = 0; i < kQueries; ++i) {
        viewports.append(QRectF(x(random), y(random), 1440, 900));
        points.append(QPointF(x(random), y(random)));
    }
    size_t found = 0;
    const double viewportTotal = millisecondsOf([&] {
        for (const QRectF &viewport : viewports)
            found += index.idsIntersecting(viewport).size();
    });
    report("spatial index: 10,000 viewport queries (1440 x 900), total", viewportTotal);
    // Must be printed before the point queries, which add to the same counter.
    std::printf("%-58s %10.1f\n", "  cards per viewport, on average", double(found) / kQueries);
    report("spatial index: 10,000 point queries, total", millisecondsOf([&] {
               for (const QPointF &point : points)
                   found += index.idsContaining(point).size();
           }));
    // Runs last, as it moves cards away from the frames the queries were meant for. kQueries
    // equals kCards, so each card moves once, and `points` has one entry for each move.
    report("spatial index: 10,000 card moves, total", millisecondsOf([&] {
               for (int i = 0; i < kQueries; ++i)
                   index.moveCard(snapshot.cards[i % kCards].id, QRectF(points[i], QSizeF(162, 146)));
           }));
    return sink == 0 ? 1 : 0;
}

} // namespace
} // namespace zelvo

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    return zelvo::run();
}
