// One paint of a floating island (material, tint and hairline) as a widget's paint event draws it into the window's
// backing store: the notice capsule, a container island and a large panel, at device pixel ratios 1 and 2, in light
// and dark. A widget repaints its island each time its contents change, so this is paid on every such turn.

#include "kit/vocabulary/view_style.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

using namespace zelvo;

namespace {

struct IslandCase
{
    const char *name;
    QSizeF size;
    ViewStyle::Island look;
};

const IslandCase kCases[] = {
    {"notice_capsule_560x34", QSizeF(560, 34), ViewStyle::islandCapsuleUnshadowed()},
    {"container_320x200", QSizeF(320, 200), ViewStyle::islandContainer()},
    {"panel_900x600", QSizeF(900, 600), ViewStyle::islandContainer()},
};

void paintIslandOnce(benchmark::State &state)
{
    const IslandCase &island = kCases[state.range(0)];
    const qreal dpr = qreal(state.range(1));
    const Appearance appearance = state.range(2) ? Appearance::Dark : Appearance::Light;
    // The backing store is a little larger than the island, which sits at an offset as a child widget does.
    QImage store((island.size + QSizeF(40, 40)).toSize() * dpr, QImage::Format_ARGB32_Premultiplied);
    store.setDevicePixelRatio(dpr);
    store.fill(Qt::white);
    for (auto _ : state) {
        QPainter painter(&store);
        painter.translate(20, 20);
        painter.setRenderHint(QPainter::Antialiasing);
        ViewStyle::paintIsland(painter, QRectF(QPointF(0, 0), island.size), island.look, appearance);
        painter.end();
        benchmark::DoNotOptimize(store.constBits());
    }
    state.SetLabel(island.name);
}

} // namespace

BENCHMARK(paintIslandOnce)
    ->ArgsProduct({{0, 1, 2}, {1, 2}, {0, 1}})
    ->ArgNames({"island", "dpr", "dark"})
    ->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
