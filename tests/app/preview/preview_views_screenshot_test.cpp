// Pictures of the preview views for review, in the application's light or dark look: a PDF with its zoom toolbar,
// the unavailable notices, the preview island with a Markdown page and the quick preview panel. Run by
// tools/document_preview_screenshot.sh under xvfb, skipped otherwise.

#include "tests/app/preview/pdf_fixture.h"
#include "tests/kit/canvas_view/thumbnail_fake_generator.h"
#include "tests/support/temp_dir.h"

#include "app/preview/document_web_view.h"
#include "app/preview/file_preview_view.h"
#include "app/preview/pdf_preview_controls.h"
#include "app/preview/preview_island.h"
#include "app/preview/preview_unavailable_view.h"
#include "app/preview/quick_preview_panel.h"
#include "app/window/island_shadow_backdrop.h"

#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_view/canvas_controller.h"
#include "kit/canvas_view/canvas_media_playback.h"
#include "kit/canvas_view/canvas_view.h"
#include "kit/canvas_view/card_layer.h"
#include "kit/canvas_view/thumbnail_cache.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QProcess>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

class PreviewViewsScreenshot : public ::testing::Test
{
protected:
    // The skip returns from here at once and the test body does not run, so without an output
    // folder neither the application's style nor its palette is changed.
    void SetUp() override
    {
        m_out = QString::fromLocal8Bit(qgetenv("ZELVO_SCREENSHOT_DIR"));
        if (m_out.isEmpty())
            GTEST_SKIP() << "pictures for review only: set ZELVO_SCREENSHOT_DIR";
        // Exactly "dark" selects the dark look; another value, or none, gives the light one.
        m_dark = qgetenv("ZELVO_SCREENSHOT_APPEARANCE") == "dark";
        // A fixed style keeps the desktop's own style out of the pictures. The application takes
        // ownership of it.
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QPalette palette = QApplication::style()->standardPalette();
        // Six roles are replaced; the others keep the values of the style's standard palette.
        if (m_dark) {
            palette.setColor(QPalette::Window, QColor(0x1e, 0x1e, 0x1e));
            palette.setColor(QPalette::WindowText, Qt::white);
            palette.setColor(QPalette::Base, QColor(0x26, 0x26, 0x26));
            palette.setColor(QPalette::Text, Qt::white);
            palette.setColor(QPalette::Button, QColor(0x33, 0x33, 0x33));
            palette.setColor(QPalette::ButtonText, Qt::white);
        }
        QApplication::setPalette(palette);
        m_services.thumbnails = std::make_shared<test::FakeThumbnailGenerator>();
        // A plain pointer to a member of the fixture. The tests build their widgets as locals,
        // which are gone before the arbiter is.
        m_services.arbiter = &m_arbiter;
    }

    // Writes one PNG named after the picture and the look: "preview_pdf" in the dark look becomes
    // preview_pdf_dark.png. A failed assertion returns from this helper only; the calling test
    // goes on and is reported as failed.
    void save(QWidget &widget, const QString &name)
    {
        // Runs the event loop for a moment, so that pending layout and painting are done before
        // the widget is grabbed.
        QTest::qWait(300);
        const QImage shot = widget.grab().toImage();
        ASSERT_TRUE(shot.save(m_out + u'/' + name + (m_dark ? QStringLiteral("_dark.png") : QStringLiteral("_light.png"))));
    }

    QString m_out;
    bool m_dark = false;
    test::TempDir m_dir;
    MediaPlaybackArbiter m_arbiter;
    QuickLookEmbedView::Services m_services;
};

TEST_F(PreviewViewsScreenshot, PdfWithItsToolbar)
{
    const QString pdf = m_dir.writeFile(QStringLiteral("paper.pdf"),
                                        test::pdfFixtureBytes(test::pdfFixturePages(3, {612, 792, 0})));
    FilePreviewView view(QUrl::fromLocalFile(pdf), {}, m_services);
    view.resize(480, 640);
    view.show();
    // A child counts as visible only when its window is shown, so show() has to come before this
    // wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.toolbar()->isVisible(); }, 5000));
    save(view, QStringLiteral("preview_pdf"));
}

TEST_F(PreviewViewsScreenshot, UnavailableNotices)
{
    // The row owns the three views through their parent, so they are deleted with it.
    QWidget row;
    auto *layout = new QHBoxLayout(&row);
    layout->addWidget(new PreviewUnavailableView(FileRefRecord::Status::Missing, &row));
    layout->addWidget(new PreviewUnavailableView(FileRefRecord::Status::Trashed, &row));
    auto *failed = new QuickLookEmbedView(m_services, &row);
    layout->addWidget(failed);
    row.resize(900, 300);
    row.show();
    // No file is written under this name, which brings up the document's own failure notice beside
    // the two others.
    failed->display(QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("gone.md"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return failed->documentFailure() != nullptr; }, 60000));
    save(row, QStringLiteral("preview_notices"));
}

TEST_F(PreviewViewsScreenshot, IslandWithAMarkdownPage)
{
    const QString file = m_dir.writeFile(
        QStringLiteral("plan.md"),
        "# Moving plan\n\n| Room | Boxes |\n|---|--:|\n| Kitchen | 12 |\n| Study | 7 |\n\n- [x] book the van\n- [ ] "
        "label boxes\n");
    // The canvas is grabbed instead of the island, so what is painted around the island is in the
    // picture too. The island starts at 20 and is 580 high, which leaves 20 below it.
    QWidget canvas;
    canvas.resize(560, 620);
    // The island is a local and a child of the canvas. Declared after it, it is destroyed first
    // and leaves its parent; the other way round the canvas would delete an object on the stack.
    PreviewIsland island({}, PreviewIsland::canvasWidth, false, m_services, &canvas);
    island.setGeometry(40, 20, int(PreviewIsland::canvasWidth), 580);
    new IslandShadowBackdrop(&island, ViewStyle::islandContainer());
    FileRefRecord ref;
    ref.id = QStringLiteral("r");
    ref.currentPath = file;
    island.showRef(ref);
    canvas.show();
    // A fixed time and not a condition: what the page draws later than this is not in the picture.
    QTest::qWait(3000);
    save(canvas, QStringLiteral("preview_island"));
}

TEST_F(PreviewViewsScreenshot, QuickPreviewPanel)
{
    QList<QUrl> items;
    items.append(QUrl::fromLocalFile(m_dir.writeFile(QStringLiteral("notes.txt"), "Line one\nLine two\n")));
    items.append(QUrl::fromLocalFile(
        m_dir.writeFile(QStringLiteral("paper.pdf"), test::pdfFixtureBytes(test::pdfFixturePages(2)))));
    QuickPreviewController controller(m_services);
    controller.update(items.at(0), items, nullptr);
    // The panel is dereferenced on the next line, so the test has to stop here when there is none.
    ASSERT_NE(controller.panel(), nullptr);
    save(*controller.panel(), QStringLiteral("preview_panel"));
}

/// A film and a tone made by ffmpeg, on two preview cards; the film plays in place, its picture over the card.
TEST_F(PreviewViewsScreenshot, CardsPlayingInPlace)
{
    // The source is a description for ffmpeg's lavfi input, so film and tone are generated and no
    // media files are needed. The lambda returns a value, so it can only use EXPECT: a fatal
    // assertion needs a function returning void.
    const auto ffmpegMade = [&](const QString &name, const QString &source) {
        const QString path = m_dir.filePath(name);
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-loglevel"), QStringLiteral("error"),
                                                QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                                source, QStringLiteral("-y"), path});
        EXPECT_TRUE(ffmpeg.waitForFinished(60000));
        return path;
    };
    CanvasSnapshot snapshot;
    // Adds a card and its file reference, joined by id: card "film" points to reference "r-film",
    // the key it is stored under. Both references are marked as video with a ratio of 4:3, which
    // is the film's 320 by 240.
    const auto add = [&](const QString &id, const QString &path, double x) {
        CardRecord card;
        card.id = id;
        card.x = x;
        card.y = 30;
        card.fileRefId = QStringLiteral("r-") + id;
        card.displayMode = CardRecord::DisplayMode::Preview;
        snapshot.cards.append(card);
        FileRefRecord ref;
        ref.id = card.fileRefId;
        ref.currentPath = path;
        ref.originalPath = path;
        ref.fileType = FileType::Video;
        ref.aspectRatio = 4.0 / 3;
        snapshot.refsById.insert(ref.id, ref);
    };
    add(QStringLiteral("film"),
        ffmpegMade(QStringLiteral("film.mp4"), QStringLiteral("testsrc=duration=20:size=320x240:rate=10")), 30);
    add(QStringLiteral("tone"), ffmpegMade(QStringLiteral("tone.wav"), QStringLiteral("sine=duration=5")), 560);
    CanvasView view(std::make_shared<ThumbnailCache>());
    view.appearanceOverride = m_dark ? Appearance::Dark : Appearance::Light;
    view.mediaArbiter = &m_arbiter;
    view.resize(560, 240);
    // At half scale the second card, placed at 560, starts at 280 in a view 560 wide, so both
    // cards are in the picture.
    view.setViewport(0.5, QPointF(0, 0));
    view.apply(snapshot, {}, {}, false);
    view.show();
    view.toggleMediaPlayback(QStringLiteral("film"));
    // Only the film is started. Its picture item has to exist first; the further wait lets the
    // film run on before the grab.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.mediaPlayback()->pictureItem() != nullptr; }, 20000));
    QTest::qWait(1200);
    save(view, QStringLiteral("cards_playing"));
    // Playback stops while the view still has its arbiter; the pointer is cleared afterwards.
    view.mediaPlayback()->stop();
    view.mediaArbiter = nullptr;
}

} // namespace
} // namespace zelvo
