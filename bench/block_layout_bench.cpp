// Flow and calendar block layout: single blocks of growing size, the calendar projection over a whole space, and the
// full `kitctl layout` path over a space of 10,000 cards in 300 groups of which some are flow and calendar blocks.

#include "kit/canvas_model/calendar_block_layout.h"
#include "kit/canvas_model/calendar_block_projection.h"
#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_model/flow_block_layout.h"
#include "kit/canvas_model/snapshot_layout_json.h"
#include "kit/database/block_config.h"

#include <nlohmann/json.hpp>

#include <benchmark/benchmark.h>

namespace zelvo {
namespace {

// Times layout code on synthetic input that repeats exactly from run to run, because dates, slots,
// positions and sizes are computed from an index and this fixed day instead of today's date. Two
// item builders feed the single-block benchmarks, and one snapshot builder feeds both whole-space
// benchmarks. Each benchmark prepares its input before its loop, so the measured time covers the
// layout or projection call and not the setup. The literal must stay a valid date, since the
// parsed result is dereferenced without a check.
const CalendarDay kAnchor = *CalendarDay::fromRawValue(u"2025-01-15");

// A day within a few weeks of the anchor, so members land on visible days, the strips and (month view) overflow.
QString dayFor(int i)
{
    // The offset runs from -35 to 34 and then repeats: 0 gives 2024-12-11, 35 the anchor itself,
    // 69 gives 2025-02-18, and 70 starts over.
    return kAnchor.addingDays(i % 70 - 35).rawValue();
}

// The config must have at least one stage, because the stage is picked by a modulo over the stage
// count.
QList<FlowBlockLayout::Item> flowItems(const BlockConfig &config, int count)
{
    QList<FlowBlockLayout::Item> items;
    items.reserve(count);
    for (int i = 0; i < count; ++i) {
        std::optional<QString> slot;
        // Every fourth item keeps an empty slot, so the layout also has to place items that belong
        // to no stage.
        if (i % 4 != 0)
            slot = config.stages[i % config.stages.size()].id;
        // The order value i / 7 is shared by seven neighbours (items 0 to 6 get 0), so equal
        // orders occur within the input. Heights cycle through 120, 160, 200, 240 and 280.
        items.append({QStringLiteral("C%1").arg(i), false, slot, i / 7, QSizeF(162, 120 + i % 5 * 40)});
    }
    return items;
}

QList<FlowBlockLayout::Item> calendarItems(int count)
{
    QList<FlowBlockLayout::Item> items;
    items.reserve(count);
    for (int i = 0; i < count; ++i) {
        std::optional<QString> slot;
        // Multiples of five stay undated. As 70 is itself a multiple of five, the same days are
        // skipped in each cycle, the anchor among them (35, 105 and so on).
        if (i % 5 != 0)
            slot = dayFor(i);
        items.append({QStringLiteral("C%1").arg(i), i % 11 == 0, slot, i / 9, QSizeF(162, 146)});
    }
    return items;
}

void BM_FlowBlockLayout(benchmark::State &state)
{
    const BlockConfig config = BlockConfig::defaultFlow();
    const QList<FlowBlockLayout::Item> items = flowItems(config, int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(FlowBlockLayout::layout(QPointF(100, 200), config, items));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FlowBlockLayout)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000);

void BM_CalendarBlockLayout(benchmark::State &state)
{
    // The second argument picks the view, 0 for week and 1 for month; the first is the item count.
    const CalendarBlockConfiguration config(state.range(1) ? CalendarBlockConfiguration::Mode::Month
                                                           : CalendarBlockConfiguration::Mode::Week,
                                            kAnchor);
    const QList<FlowBlockLayout::Item> items = calendarItems(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(CalendarBlockLayout::layout(QPointF(100, 200), config, items));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
// The product gives eight runs, each of the four sizes in both views.
BENCHMARK(BM_CalendarBlockLayout)->ArgsProduct({{10, 100, 1000, 10000}, {0, 1}});

// 10,000 cards in 300 top-level groups: every tenth group a flow block, every tenth (offset by five) a calendar
// block alternating week and month view, each calendar block with two calendar rows; 200 loose cards.
CanvasSnapshot spaceSnapshot()
{
    constexpr int kGroups = 300;
    constexpr int kCards = 10000;
    constexpr int kLoose = 200;
    CanvasSnapshot snapshot;
    for (int g = 0; g < kGroups; ++g) {
        GroupRecord group;
        group.id = QStringLiteral("G%1").arg(g, 3, 10, QLatin1Char('0'));
        group.sessionId = QStringLiteral("S");
        // Groups stand in 20 columns and 15 rows; group 45, for example, lies at x 7000, y 3200.
        group.x = (g % 20) * 1400;
        group.y = (g / 20) * 1600;
        group.w = 760;
        group.h = 900;
        group.zOrder = g;
        if (g % 10 == 0) {
            group.kind = GroupRecord::Kind::Flow;
            group.blockConfig = BlockConfig::defaultFlow();
        } else if (g % 10 == 5) {
            group.kind = GroupRecord::Kind::Calendar;
            BlockConfig config;
            config.calendar.emplace(g % 20 == 5 ? CalendarBlockConfiguration::Mode::Week
                                                : CalendarBlockConfiguration::Mode::Month,
                                    kAnchor);
            group.blockConfig = config;
        }
        snapshot.groups.append(group);
        if (group.kind == GroupRecord::Kind::Calendar) {
            for (int r = 0; r < 2; ++r) {
                GroupRecord row;
                row.id = group.id + QStringLiteral("-row%1").arg(r);
                row.sessionId = QStringLiteral("S");
                row.parentId = group.id;
                row.slot = dayFor(g + r);
                row.x = group.x;
                row.y = group.y;
                row.w = 300;
                row.h = 200;
                // Rows join the same list as their parents, so the 30 calendar blocks bring it
                // from 300 to 360 entries.
                snapshot.groups.append(row);
            }
        }
    }
    for (int i = 0; i < kCards; ++i) {
        CardRecord card;
        card.id = QStringLiteral("C%1").arg(i, 5, 10, QLatin1Char('0'));
        card.sessionId = QStringLiteral("S");
        card.fileRefId = QStringLiteral("R%1").arg(i);
        card.zOrder = i;
        if (i >= kLoose) {
            // Seven shares no factor with 360, so stepping by it reaches every entry, calendar
            // rows included. The reference stays valid only while nothing is appended to the
            // groups.
            const GroupRecord &group = snapshot.groups[(i * 7) % snapshot.groups.size()];
            card.groupId = group.id;
            card.x = group.x + 12 + (i % 4) * 182;
            card.y = group.y + 43 + (i / 4 % 5) * 166;
            const bool inBlock = isBlock(group.kind);
            // Inside a block, i % 3 is 1 or 2 here, so the default flow config must have at least
            // three stages.
            if (inBlock && i % 3 != 0) {
                if (group.kind == GroupRecord::Kind::Flow)
                    card.slot = group.blockConfig->stages[i % 3].id;
                else
                    card.slot = dayFor(i);
            }
            card.slotOrder = i;
        } else {
            card.x = (i % 20) * 182;
            // Loose cards fill ten rows from y -2000 to -3494, apart from the groups, which start
            // at y 0.
            card.y = -2000 - (i / 20) * 166;
        }
        snapshot.cards.append(card);
        FileRefRecord ref;
        ref.id = card.fileRefId;
        ref.currentPath = QStringLiteral("/files/%1.jpg").arg(i);
        ref.originalPath = ref.currentPath;
        // Every third file keeps the default ratio; the others range from 0.5 to 2.0, so card 8
        // gets 0.75.
        if (i % 3 != 0)
            ref.aspectRatio = 0.5 + (i % 7) * 0.25;
        snapshot.refsById.insert(ref.id, ref);
    }
    return snapshot;
}

void BM_CalendarProjection(benchmark::State &state)
{
    const CanvasSnapshot snapshot = spaceSnapshot();
    for (auto _ : state)
        benchmark::DoNotOptimize(CalendarBlockProjection::project(snapshot.groups, snapshot.cards, snapshot.refsById));
    // The rate counts cards only, although the groups are also projected.
    state.SetItemsProcessed(state.iterations() * snapshot.cards.size());
}
BENCHMARK(BM_CalendarProjection)->Unit(benchmark::kMillisecond);

void BM_SnapshotLayoutWithBlocks(benchmark::State &state)
{
    const CanvasSnapshot snapshot = spaceSnapshot();
    for (auto _ : state)
        benchmark::DoNotOptimize(layoutSnapshotJson(snapshot));
    state.SetItemsProcessed(state.iterations() * snapshot.cards.size());
}
BENCHMARK(BM_SnapshotLayoutWithBlocks)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace zelvo

// Stands outside the namespaces because it defines the program's main function, which runs the
// benchmarks registered above.
BENCHMARK_MAIN();
