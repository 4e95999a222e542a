// Paints 2,000 cards and 100 groups through the canvas layers and scene items into a 2560 × 1600 image, at zoom 1
// and 0.25, first frame (faces drawn into their caches) and repeated frames (cached faces); then re-applies an
// unchanged card, which may only refresh its opacity. Sizes: ZELVO_BENCH_CARDS, ZELVO_BENCH_GROUPS,
// ZELVO_BENCH_FRAMES. No peer tool draws this canvas, so there is no ratio to print.

#include "bench/bench_figures.h"

#include "kit/canvas_view/animation_driver.h"
#include "kit/canvas_view/card_layer.h"
#include "kit/canvas_view/group_layer.h"
#include "kit/canvas_view/layer_item.h"
#include "kit/canvas_view/media_clock.h"

#include <QApplication>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <memory>
#include <vector>

using namespace zelvo;

namespace {

// Common parent of all layer items, so that one transform on it zooms the whole canvas. It draws
// nothing itself, which the empty bounds and the ItemHasNoContents flag set in main() tell the
// scene.
class Root final : public QGraphicsItem
{
public:
    QRectF boundingRect() const override { return QRectF(); }
    void paint(QPainter *, const QStyleOptionGraphicsItem *, QWidget *) override {}
};

// Builds a repeatable mix of files from the index alone, so that runs compare. Index 34 gives a
// video (34 % 4 = 2) with extension mov, missing (34 % 17 = 0), with aspect ratio 0.6 + 6 * 0.2 =
// 1.8.
FileRefRecord refFor(int i)
{
    FileRefRecord ref;
    ref.id = QStringLiteral("R%1").arg(i);
    // Must stay in the same order as `extensions` below, since both are indexed by i % 4.
    static const FileType types[] = {FileType::Doc, FileType::Image, FileType::Video, FileType::Archive};
    ref.fileType = types[i % 4];
    static const char *const extensions[] = {"txt", "png", "mov", "zip"};
    ref.currentPath = QStringLiteral("/bench/folder/file-%1.%2").arg(i).arg(QLatin1String(extensions[i % 4]));
    ref.status = i % 17 == 0 ? FileRefRecord::Status::Missing : FileRefRecord::Status::Ok;
    // Ratios run from 0.6 to 1.8; the other two thirds of the files keep the record's default.
    if (i % 3 == 1)
        ref.aspectRatio = 0.6 + (i % 7) * 0.2;
    return ref;
}

} // namespace

int main(int argc, char *argv[])
{
    // An already chosen platform is respected. This has to come before QApplication, which loads
    // the platform plugin when it is constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int cardCount = bench::intFromEnvironment("ZELVO_BENCH_CARDS", 2000);
    const int groupCount = bench::intFromEnvironment("ZELVO_BENCH_GROUPS", 100);
    const int frames = bench::intFromEnvironment("ZELVO_BENCH_FRAMES", 5);
    const QSize size(2560, 1600);

    // Nothing below advances this clock or ticks the driver, so no animation progresses between
    // frames. The driver is declared before the layers that receive its pointer and so outlives
    // them.
    AnimationDriver driver(std::make_shared<ManualMediaClock>());
    QGraphicsScene scene;
    // Without an index the scene goes through its items directly, and no index building falls into
    // the first frame.
    scene.setItemIndexMethod(QGraphicsScene::NoIndex);
    auto *root = new Root;
    root->setFlag(QGraphicsItem::ItemHasNoContents);
    scene.addItem(root);
    std::vector<std::unique_ptr<GroupLayer>> groups;
    std::vector<std::unique_ptr<CardLayer>> cards;
    std::vector<FileRefRecord> refs;

    // 100 groups on a 10 × 10 grid of 1000 × 640 cells; the cards on a 50-column grid over the same area.
    const auto buildStart = bench::Clock::now();
    // Group 57 sits at x 7 * 1000 = 7000, y 5 * 640 = 3200; its 960 × 600 frame leaves 40 free on
    // each axis.
    for (int g = 0; g < groupCount; ++g) {
        auto layer = std::make_unique<GroupLayer>(QStringLiteral("G%1").arg(g), &driver);
        layer->setGroupFrame(QRectF((g % 10) * 1000, (g / 10) * 640, 960, 600));
        GroupRecord record;
        record.id = QStringLiteral("G%1").arg(g);
        record.name = QStringLiteral("组 %1").arg(g);
        record.suggestedDest = QStringLiteral("/dest/%1").arg(g);
        record.collapsed = g % 9 == 0;
        record.color = g % 4 == 0 ? std::optional<QString>(QStringLiteral("#3A7BD5")) : std::nullopt;
        layer->apply(record, 20, g % 3, std::nullopt, std::nullopt, GroupLayer::ThumbnailRole::None);
        GroupLayer *raw = layer.get();
        // The root owns the item as its parent, while the vector owns the layer. The raw pointer
        // stays good when the vector grows, because only the unique_ptr moves, but the layer has
        // to live as long as the scene is rendered.
        new LayerItem(raw, [raw](QPainter &painter) { raw->paint(painter); }, 40, false, root);
        groups.push_back(std::move(layer));
    }
    for (int i = 0; i < cardCount; ++i) {
        refs.push_back(refFor(i));
        auto layer = std::make_unique<CardLayer>(QStringLiteral("C%1").arg(i), QStringLiteral("file-%1").arg(i), &driver);
        layer->apply(refs.back(), CardRecord::DisplayMode::Normal, i % 11 == 0, false, std::nullopt, false,
                     std::nullopt);
        // Steps of 200 × 160 spread 2,000 cards over 10000 × 6400, the same area as the 100
        // groups. Card 123 lands at x 4600, y 320.
        layer->setPosition(QPointF((i % 50) * 200, (i / 50) * 160));
        layer->applySpaceCount(i % 13 == 0 ? 2 : 1);
        layer->setOverlapCount(i % 29 == 0 ? 3 : 0);
        CardLayer *raw = layer.get();
        new LayerItem(raw, [raw](QPainter &painter) { raw->paint(painter); }, 40, true, root);
        cards.push_back(std::move(layer));
    }
    // Covers cards and groups together, and the per-card figure printed next divides by both
    // counts, 2,100 with the defaults.
    const double buildSeconds = bench::secondsSince(buildStart);
    std::printf("built %d cards and %d groups: %.1f ms (%.1f µs per card)\n", cardCount, groupCount,
                buildSeconds * 1e3, buildSeconds * 1e6 / (cardCount + groupCount));

    // Warm-up outside the figures: fonts, glyphs, symbol images and shadow slices are made once per process.
    {
        // A separate card is used so that the measured cards keep their first paint for the first
        // frame. Its name mixes Chinese and Latin text, so fonts for both are loaded here.
        CardLayer warm(QStringLiteral("W"), QStringLiteral("预热 warm-up.txt"), &driver);
        warm.apply(refFor(0), CardRecord::DisplayMode::Normal, true, false, std::nullopt, false, std::nullopt);
        QImage scratch(400, 400, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&scratch);
        warm.paint(painter);
        // Needs at least one group. This one's first paint falls outside the figures.
        groups.front()->paint(painter);
    }

    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // The same layers serve both scales, so at 0.25 the cards shown at zoom 1 have been painted
    // before.
    for (const double scale : {1.0, 0.25}) {
        root->setTransform(QTransform::fromScale(scale, scale));
        scene.setSceneRect(QRectF(QPointF(), size));
        // Cards whose frame meets the image: the ones a frame really paints.
        int visible = 0;
        // The image's area in canvas units. At zoom 1 it is 2560 × 1600, which takes in 13 columns
        // and 10 rows of card positions; at 0.25 it is 10240 × 6400 and takes in all 2,000.
        const QRectF shown(QPointF(), QSizeF(size) / scale);
        for (const auto &card : cards)
            visible += card->modelFrame().intersects(shown) ? 1 : 0;
        double first = 0;
        double rest = 0;
        // Runs one time more than `frames`: frame 0 goes to `first`, the others are summed and
        // averaged below, so `frames` must be at least 1.
        for (int frame = 0; frame <= frames; ++frame) {
            image.fill(Qt::white);
            const auto start = bench::Clock::now();
            {
                // The painter lives in its own block so that it has finished with the image before
                // the time is read.
                QPainter painter(&image);
                painter.setRenderHint(QPainter::Antialiasing);
                // Source and target are the same rectangle, so the render adds no scaling and the
                // zoom comes from the root's transform alone.
                scene.render(&painter, QRectF(QPointF(), size), QRectF(QPointF(), size));
            }
            const double seconds = bench::secondsSince(start);
            (frame == 0 ? first : rest) += seconds;
        }
        rest /= frames;
        std::printf("scale %.2f, %d cards in view: first frame %.1f ms (%.1f µs per card), later frames %.1f ms "
                    "(%.1f µs per card)\n",
                    scale, visible, first * 1e3, first * 1e6 / qMax(1, visible), rest * 1e3,
                    rest * 1e6 / qMax(1, visible));
    }

    // Re-applying an unchanged card.
    CardLayer &card = *cards[7];
    // Counters are read before the loop so that only the repeated calls are judged. Card 7 needs
    // at least 8 cards in the run.
    const int fullApplies = card.fullApplyCount();
    const quint64 generation = card.contentGeneration();
    const int repeats = 20000;
    const auto start = bench::Clock::now();
    // The arguments must match what the build loop passed for card 7, where 7 % 11 == 0 is false;
    // any difference would be a real change and the check below would fail.
    for (int i = 0; i < repeats; ++i)
        card.apply(refs[7], CardRecord::DisplayMode::Normal, false, false, std::nullopt, false, std::nullopt);
    const double seconds = bench::secondsSince(start);
    std::printf("unchanged re-apply: %.2f µs per call; full applies %d, face redraws %s\n", seconds * 1e6 / repeats,
                card.fullApplyCount() - fullApplies, card.contentGeneration() == generation ? "none" : "some (fault)");
    // The run fails when a repeated call did a full apply or changed the face's generation; the
    // timings do not affect the exit code.
    return card.fullApplyCount() == fullApplies && card.contentGeneration() == generation ? 0 : 1;
}
