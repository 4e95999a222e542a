// Pictures in previews fill the room they are given: a compare tile and the preview island draw a photo as large as
// fits, aspect kept, centred, on an opaque ground that nothing behind the island shows through.

#include "tests/app/preview/pdf_fixture.h"
#include "tests/kit/canvas_view/thumbnail_fake_generator.h"
#include "tests/kit/vocabulary/kit_localization_test_support.h"
#include "tests/support/temp_dir.h"

#include "app/preview/fallback_preview_view.h"
#include "app/preview/file_preview_view.h"
#include "app/preview/media_preview_player.h"
#include "app/preview/preview_island.h"
#include "app/window/compare_overlay.h"
#include "app/window/island_header.h"

#include <QCoreApplication>
#include <QImage>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

/// The bounding box of the pure red pixels of `image` (the fake picture's colour).
QRect previewFitRedBox(const QImage &image)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 240 && c.green() < 16 && c.blue() < 16)
                box = box.united(QRect(x, y, 1, 1));
        }
    }
    return box;
}

/// Writes a real image file so that the preview takes it for one; the fake generator answers for its picture.
QString previewFitImageFile(const test::TempDir &dir, const QString &name)
{
    QImage png(8, 6, QImage::Format_ARGB32);
    png.fill(Qt::blue);
    const QString path = dir.filePath(name);
    EXPECT_TRUE(png.save(path));
    return path;
}

void previewFitSettle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

/// A host that paints one flat colour behind what it holds.
class PreviewFitBackdrop final : public QWidget
{
public:
    explicit PreviewFitBackdrop(QColor colour)
    {
        QPalette palette;
        palette.setColor(QPalette::Window, colour);
        setPalette(palette);
        setAutoFillBackground(true);
    }
};

struct PreviewFitCase
{
    QSize picture;
    QSize tile;
};

TEST(PreviewPictureFit, ACompareTileDrawsThePhotoAsLargeAsItFitsCentred)
{
    test::DeferredDeletes deferredDeletes;
    const test::TempDir dir;
    const QString path = previewFitImageFile(dir, QStringLiteral("photo.png"));
    MediaPlaybackArbiter arbiter;
    FileRefRecord ref;
    ref.id = QStringLiteral("photo");
    ref.currentPath = path;
    // A small photo is drawn up to the tile; a large one down to it.
    for (const PreviewFitCase &c : {PreviewFitCase{{320, 240}, {500, 400}}, PreviewFitCase{{6000, 4000}, {500, 400}},
                                    PreviewFitCase{{240, 320}, {700, 300}}}) {
        SCOPED_TRACE(testing::Message() << c.picture.width() << "x" << c.picture.height() << " in "
                                        << c.tile.width() << "x" << c.tile.height());
        auto thumbnails = std::make_shared<test::FakeThumbnailGenerator>();
        auto makeContent = [&](const FileRefRecord &shown, QWidget *parent) -> QWidget * {
            QuickLookEmbedView::Services services;
            services.thumbnails = thumbnails;
            services.arbiter = &arbiter;
            return new FilePreviewView(QUrl::fromLocalFile(shown.currentPath), {}, services, parent);
        };
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *tile = new CompareTile(ref, makeContent, &window);
        layout->addWidget(tile);
        window.resize(c.tile);
        window.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !thumbnails->calls.empty(); }, 10000));
        // The picture is made smaller than the file when that is large, as the helper does.
        const QSize made = c.picture.scaled(QSize(1000, 1000), Qt::KeepAspectRatio).boundedTo(c.picture);
        thumbnails->answer(0, test::picture(made.width(), made.height()));
        previewFitSettle();

        const QImage shot = tile->grab().toImage();
        const QRect content = tile->content()->geometry();
        const QRect drawn = previewFitRedBox(shot);
        ASSERT_FALSE(drawn.isEmpty());
        // As large as fits: one side spans the content, the other keeps the photo's aspect.
        const QSize fitted = c.picture.scaled(content.size(), Qt::KeepAspectRatio);
        EXPECT_NEAR(drawn.width(), fitted.width(), 2);
        EXPECT_NEAR(drawn.height(), fitted.height(), 2);
        EXPECT_NEAR(drawn.center().x(), content.center().x(), 2);
        EXPECT_NEAR(drawn.center().y(), content.center().y(), 2);
    }
}

TEST(PreviewPictureFit, AViewGrownPastItsPictureAsksForALargerOne)
{
    test::DeferredDeletes deferredDeletes;
    const test::TempDir dir;
    const QString path = previewFitImageFile(dir, QStringLiteral("wide.png"));
    auto thumbnails = std::make_shared<test::FakeThumbnailGenerator>();
    FallbackPreviewView view(QUrl::fromLocalFile(path), thumbnails);
    view.resize(300, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !thumbnails->calls.empty(); }, 10000));
    const int asked = ThumbnailGenerator::pixelSize(thumbnails->calls.at(0).request.size,
                                                    thumbnails->calls.at(0).request.scale);
    // The helper makes the picture as large as asked: the file is larger still.
    thumbnails->answer(0, test::picture(asked, asked * 2 / 3));
    previewFitSettle();
    ASSERT_TRUE(view.showsPicture());

    // Growing within what was asked asks nothing; growing past it asks once for the new room.
    view.resize(asked - 20, 200);
    previewFitSettle();
    EXPECT_EQ(thumbnails->calls.size(), 1u);
    view.resize(1400, 900);
    previewFitSettle();
    ASSERT_EQ(thumbnails->calls.size(), 2u);
    EXPECT_GE(ThumbnailGenerator::pixelSize(thumbnails->calls.at(1).request.size, thumbnails->calls.at(1).request.scale),
              1400);
    view.resize(1420, 900);
    previewFitSettle();
    EXPECT_EQ(thumbnails->calls.size(), 2u); // one asked for is on its way
    // The old picture stays until the new one comes.
    EXPECT_TRUE(view.showsPicture());
    thumbnails->answer(1, test::picture(1400, 933));
    previewFitSettle();
    EXPECT_EQ(view.pictureRect().width(), 1350);

    // A picture smaller than asked is the whole file: nothing more to ask for.
    FallbackPreviewView small(QUrl::fromLocalFile(path), thumbnails);
    small.resize(300, 200);
    small.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return thumbnails->calls.size() == 3u; }, 10000));
    thumbnails->answer(2, test::picture(320, 240));
    previewFitSettle();
    small.resize(1400, 900);
    previewFitSettle();
    EXPECT_EQ(thumbnails->calls.size(), 3u);
}

TEST(PreviewPictureFit, ThePreviewIslandDrawsThePhotoCentredOnAnOpaqueGround)
{
    test::DeferredDeletes deferredDeletes;
    const test::TempDir dir;
    const QString path = previewFitImageFile(dir, QStringLiteral("large.png"));
    MediaPlaybackArbiter arbiter;
    // The same island over two different backdrops: where nothing of the backdrop shows through, both look alike.
    std::vector<QImage> shots;
    QRect content;
    for (const QColor backdropColour : {QColor(Qt::green), QColor(Qt::magenta)}) {
        auto thumbnails = std::make_shared<test::FakeThumbnailGenerator>();
        PreviewFitBackdrop backdrop(backdropColour);
        backdrop.resize(PreviewIsland::canvasWidth + 40, 640);
        QuickLookEmbedView::Services services;
        services.thumbnails = thumbnails;
        services.arbiter = &arbiter;
        auto *island = new PreviewIsland({}, PreviewIsland::canvasWidth, false, services, &backdrop);
        island->setGeometry(20, 20, int(PreviewIsland::canvasWidth), 600);
        backdrop.show();
        FileRefRecord ref;
        ref.id = QStringLiteral("large");
        ref.currentPath = path;
        ref.mtime = 1;
        island->showRef(ref);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !thumbnails->calls.empty(); }, 10000));
        // A 6000 × 4000 photo, made smaller by the picture maker.
        thumbnails->answer(0, test::picture(960, 640));
        previewFitSettle();
        ASSERT_FALSE(island->showsSpinner());
        const int top = island->header()->geometry().bottom() + 1;
        content = QRect(0, top, island->width(), island->height() - top).translated(island->pos());
        shots.push_back(backdrop.grab().toImage());
    }
    const QImage &shot = shots.front();
    const QRect drawn = previewFitRedBox(shot);
    ASSERT_FALSE(drawn.isEmpty());
    const QSize fitted = QSize(6000, 4000).scaled(content.size(), Qt::KeepAspectRatio);
    EXPECT_NEAR(drawn.width(), fitted.width(), 3);
    EXPECT_NEAR(drawn.height(), fitted.height(), 3);
    EXPECT_NEAR(drawn.center().x(), content.center().x(), 3);
    EXPECT_NEAR(drawn.center().y(), content.center().y(), 3);
    // Above and below the picture, and under the header, the island's own ground: the backdrop does not show.
    const int midX = content.center().x();
    for (const QPoint point : {QPoint(midX, content.top() + 4), QPoint(midX, content.bottom() - 20),
                               QPoint(midX, content.top() - 10), QPoint(content.left() + 30, content.center().y())}) {
        SCOPED_TRACE(testing::Message() << point.x() << "," << point.y());
        EXPECT_EQ(shots[0].pixelColor(point), shots[1].pixelColor(point));
    }
}

} // namespace
} // namespace zelvo
