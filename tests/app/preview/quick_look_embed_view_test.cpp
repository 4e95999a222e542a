// The embedded preview: which renderer a file gets, what showing a file again keeps, teardown between kinds, the
// routing of Escape, pinches and wheel turns, failures of documents, and the fallback view of other files.

#include "tests/app/preview/pdf_fixture.h"
#include "tests/kit/canvas_view/thumbnail_fake_generator.h"
#include "tests/kit/vocabulary/kit_localization_test_support.h"
#include "tests/support/temp_dir.h"

#include "app/preview/document_web_view.h"
#include "app/preview/fallback_preview_view.h"
#include "app/preview/media_preview_player.h"
#include "app/preview/pdf_preview_controls.h"
#include "app/preview/quick_look_embed_view.h"
#include "app/preview/resizing_pdf_preview_view.h"
#include "app/preview/web_engine_sandbox.h"
#include "kit/base/named_pools.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QNativeGestureEvent>
#include <QPdfDocument>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace zelvo {
namespace {

using Renderer = QuickLookEmbedView::Renderer;

/// A window holding one embedded preview, with a fake picture maker and an arbiter of its own.
struct EmbedHarness
{
    // Declared first, so it is built before the window and destroyed after it and its widgets.
    test::DeferredDeletes deferredDeletes;
    // The window is shown at once because the tests depend on real geometry, visibility and focus.
    // The line edit gives them a place for the focus outside the preview.
    EmbedHarness()
    {
        auto *layout = new QVBoxLayout(&window);
        other = new QLineEdit(&window);
        layout->addWidget(other);
        QuickLookEmbedView::Services services;
        services.thumbnails = thumbnails;
        services.arbiter = &arbiter;
        // The window owns the preview and the line edit; the harness keeps plain pointers to them.
        embed = new QuickLookEmbedView(services, &window);
        layout->addWidget(embed, 1);
        window.resize(500, 400);
        window.show();
    }

    // One byte is enough wherever the kind follows from the name. Tests that need real contents
    // pass their own.
    QUrl write(const QString &name, const QByteArray &bytes = "x") const
    {
        return QUrl::fromLocalFile(dir.writeFile(name, bytes));
    }

    // Members are destroyed in reverse order, so the window and the preview go before the arbiter,
    // the picture maker and the folder they use.
    test::TempDir dir;
    std::shared_ptr<test::FakeThumbnailGenerator> thumbnails = std::make_shared<test::FakeThumbnailGenerator>();
    MediaPlaybackArbiter arbiter;
    QWidget window;
    QLineEdit *other = nullptr;
    QuickLookEmbedView *embed = nullptr;
};

/// The renderers present at once: never more than one.
int renderersPresent(const QuickLookEmbedView &embed)
{
    return int(embed.documentView() != nullptr) + int(embed.pdfView() != nullptr) +
           int(embed.playerView() != nullptr) + int(embed.fallbackView() != nullptr);
}

// One preview is taken through the rows in order, so each row also checks that the renderer before
// it was removed.
TEST(QuickLookEmbedView, ChoosesTheRendererByKind)
{
    EmbedHarness h;
    const QByteArray pdf = test::pdfFixtureBytes(test::pdfFixturePages(1));
    struct Case
    {
        QUrl url;
        Renderer renderer;
    };
    // Extensions count in either case, as .MD and .PDF show, but only for local files: the remote
    // .md and .mp3 go to the fallback. A PDF must also load, so the damaged one falls back, while
    // a media file of a single byte still gets the player.
    const Case cases[] = {
        {h.write(QStringLiteral("notes.MD"), "# Notes\n"), Renderer::Document},
        {h.write(QStringLiteral("page.htm"), "<p>x</p>"), Renderer::Document},
        {QUrl(QStringLiteral("https://example.invalid/remote.md")), Renderer::Fallback},
        {QUrl(QStringLiteral("https://example.invalid/stream.mp3")), Renderer::Fallback},
        {h.write(QStringLiteral("paper.PDF"), pdf), Renderer::Pdf},
        {h.write(QStringLiteral("damaged.pdf"), "%PDF-1.4 not really"), Renderer::Fallback},
        {h.write(QStringLiteral("song.mp3")), Renderer::Media},
        {h.write(QStringLiteral("clip.mp4")), Renderer::Media},
        {h.write(QStringLiteral("readme.txt"), "hello"), Renderer::Fallback},
        {h.write(QStringLiteral("no-extension")), Renderer::Fallback},
    };
    for (const Case &c : cases) {
        h.embed->display(c.url);
        EXPECT_EQ(h.embed->renderer(), c.renderer) << c.url.toString().toStdString();
        EXPECT_EQ(renderersPresent(*h.embed), 1) << c.url.toString().toStdString();
        // The fallback's address is set for fallback rows only and is empty for the others, so an
        // address left over from an earlier row would show up here.
        EXPECT_EQ(h.embed->fallbackURL(), c.renderer == Renderer::Fallback ? c.url : QUrl());
    }
}

// For each kind the file is shown twice and the renderer's pointer compared. An unchanged pointer
// means that the view, with its scroll position or playback, was not replaced.
TEST(QuickLookEmbedView, ShowingTheSameFileAgainRebuildsNothing)
{
    EmbedHarness h;
    PdfPreviewControls controls;
    h.embed->setPdfControls(&controls);
    const QUrl document = h.write(QStringLiteral("a.md"), "# A\n");
    const QUrl pdf = h.write(QStringLiteral("a.pdf"), test::pdfFixtureBytes(test::pdfFixturePages(2)));
    const QUrl media = h.write(QStringLiteral("a.mp3"));
    const QUrl other = h.write(QStringLiteral("a.txt"), "text");

    h.embed->display(document);
    const DocumentWebView *web = h.embed->documentView();
    h.embed->display(document);
    EXPECT_EQ(h.embed->documentView(), web);

    h.embed->display(pdf);
    const ResizingPdfPreviewView *pdfView = h.embed->pdfView();
    const QPdfDocument *pdfDocument = pdfView->document();
    // Zooming by hand ends the fit. Attaching the view again would bring a fit back, so the empty
    // fit checked below shows that the second call left the controls alone.
    controls.magnify(0.5);
    // Another spelling of the same path. Compared as plain text the two addresses differ, and the
    // PDF would be loaded again.
    h.embed->display(QUrl::fromLocalFile(h.dir.path() + QStringLiteral("/./a.pdf"))); // the same, standardized
    EXPECT_EQ(h.embed->pdfView(), pdfView);
    EXPECT_EQ(pdfView->document(), pdfDocument);
    EXPECT_EQ(controls.fit(), std::nullopt); // not re-attached

    h.embed->display(media);
    const MediaPreviewPlayer *player = h.embed->playerView();
    h.embed->display(media);
    EXPECT_EQ(h.embed->playerView(), player);

    h.embed->display(other);
    const FallbackPreviewView *fallback = h.embed->fallbackView();
    h.embed->display(other);
    EXPECT_EQ(h.embed->fallbackView(), fallback);
}

TEST(QuickLookEmbedView, APdfAfterAPdfKeepsTheViewAndFitsTheNewDocument)
{
    EmbedHarness h;
    PdfPreviewControls controls;
    h.embed->setPdfControls(&controls);
    h.embed->display(h.write(QStringLiteral("one.pdf"), test::pdfFixtureBytes(test::pdfFixturePages(1))));
    ResizingPdfPreviewView *view = h.embed->pdfView();
    ASSERT_TRUE(view);
    EXPECT_EQ(controls.view(), view);
    // Leaves the fit before the second file is shown, so finding the width fit afterwards proves
    // that it was set anew for the new document.
    controls.magnify(1);
    h.embed->display(h.write(QStringLiteral("two.pdf"), test::pdfFixtureBytes(test::pdfFixturePages(3, {300, 400, 0}))));
    EXPECT_EQ(h.embed->pdfView(), view);
    // The first file has one page and this one three, so the count shows that the document changed
    // inside the kept view.
    EXPECT_EQ(view->document()->pageCount(), 3);
    EXPECT_EQ(controls.view(), view);
    EXPECT_EQ(controls.fit(), PdfFit::Mode::Width);

    // Another kind lets the controls go; the toolbar follows from the publication.
    h.embed->display(h.write(QStringLiteral("three.txt"), "x"));
    EXPECT_EQ(controls.view(), nullptr);
    EXPECT_EQ(h.embed->pdfView(), nullptr);
    // The controls lose their view during display(), but their availability is checked only after
    // pending events have run.
    QCoreApplication::processEvents();
    EXPECT_FALSE(controls.isAvailable());
}

TEST(QuickLookEmbedView, LeavingMediaStopsThePlayerAndReleasesTheArbiter)
{
    EmbedHarness h;
    h.embed->display(h.write(QStringLiteral("a.mp3")));
    // A QPointer becomes null when its object is deleted, which a plain pointer could not show.
    const QPointer<MediaPreviewPlayer> first = h.embed->playerView();
    // The start is reported to the arbiter by hand, since a file of one byte has nothing to play.
    // The embedded view itself is the participant, not its player.
    h.arbiter.playbackDidStart(h.embed);

    // Another media file: a new player.
    h.embed->display(h.write(QStringLiteral("b.mp4")));
    // No events are processed between display() and this check, so the old player must really be
    // deleted by then and not just stopped.
    EXPECT_TRUE(first.isNull());
    EXPECT_NE(h.embed->playerView(), nullptr);
    // The arbiter is released even though the next file is media too: the new player has not
    // started anything yet.
    EXPECT_EQ(h.arbiter.currentParticipant(), nullptr);

    h.arbiter.playbackDidStart(h.embed);
    h.embed->display(h.write(QStringLiteral("c.pdf"), test::pdfFixtureBytes(test::pdfFixturePages(1))));
    EXPECT_EQ(h.embed->playerView(), nullptr);
    EXPECT_EQ(h.arbiter.currentParticipant(), nullptr);
    EXPECT_TRUE(h.embed->mediaURL().isEmpty());
}

TEST(QuickLookEmbedView, ClosingTheWindowStopsMediaButKeepsAPdf)
{
    {
        EmbedHarness h;
        h.embed->display(h.write(QStringLiteral("a.mp3")));
        h.arbiter.playbackDidStart(h.embed);
        // The window is a member of the harness and closing does not delete it, so the preview can
        // still be asked afterwards.
        h.window.close();
        EXPECT_EQ(h.embed->playerView(), nullptr);
        EXPECT_EQ(h.arbiter.currentParticipant(), nullptr);
    }
    {
        EmbedHarness h;
        h.embed->display(h.write(QStringLiteral("a.pdf"), test::pdfFixtureBytes(test::pdfFixturePages(1))));
        h.window.close();
        // A PDF has no playback to end, so its view outlives the close. The second harness gives
        // this half a window that has not been closed.
        EXPECT_NE(h.embed->pdfView(), nullptr);
    }
}

TEST(QuickLookEmbedView, EscapeInsideADocumentRunsTheExitAction)
{
    EmbedHarness h;
    int exits = 0;
    h.embed->setOnExit([&exits] { ++exits; });
    h.embed->display(h.write(QStringLiteral("a.md"), "# A\n"));
    // QApplication reports a focus widget only for the active window, so the window is made active
    // before the focus is moved.
    QApplication::setActiveWindow(&h.window);

    // Focus elsewhere in the window: the key passes on.
    h.other->setFocus();
    QTest::keyClick(h.other, Qt::Key_Escape);
    EXPECT_EQ(exits, 0);

    QWidget *inside = h.embed->documentView()->webView();
    // The web view hands its focus to an inner widget, and real key presses arrive there. Sending
    // the key to the outer view would not test that route.
    QWidget *target = inside->focusProxy() ? inside->focusProxy() : inside;
    target->setFocus();
    // The page may settle its focus later than the call, so the key is sent only once the target
    // really has it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == target; }, 5000));
    QTest::keyClick(target, Qt::Key_Escape);
    EXPECT_EQ(exits, 1);
    // Another key in the same place must not run the action.
    QTest::keyClick(target, Qt::Key_A);
    EXPECT_EQ(exits, 1);

    // Without an exit action nothing is claimed.
    h.embed->setOnExit({});
    QTest::keyClick(target, Qt::Key_Escape);
    EXPECT_EQ(exits, 1);
}

TEST(QuickLookEmbedView, ADocumentThatCannotBeShownSaysSo)
{
    // Set before the harness is built, so the notice is made with the Chinese texts, and kept
    // until the harness is gone.
    const test::ScopedKitTexts chinese = test::ScopedKitTexts::chinese();
    EmbedHarness h;
    const QUrl url = h.write(QStringLiteral("gone.md"), "# Gone\n");
    // Written and then removed, so the address is well formed and its folder exists but the file
    // does not.
    QFile::remove(url.toLocalFile());
    h.embed->display(url);
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.embed->documentFailure() != nullptr; }, 60000));
    EXPECT_EQ(h.embed->documentFailure()->text(), QStringLiteral("无法预览此文档"));
    // The web view stays in place, only hidden, while the notice takes its room.
    EXPECT_TRUE(h.embed->documentView()->isHidden());
    // The notice fills the preview less 16 on each side: a preview of 400 by 300 gives it 368 by
    // 268, starting at 16, 16.
    EXPECT_EQ(h.embed->documentFailure()->geometry(), h.embed->rect().adjusted(16, 16, -16, -16));

    // The same document again does not retry; another file clears the notice.
    h.embed->display(url);
    // Looked at right after the call, without waiting, so the notice must have stayed through it.
    EXPECT_NE(h.embed->documentFailure(), nullptr);
    h.embed->display(h.write(QStringLiteral("other.txt"), "x"));
    EXPECT_EQ(h.embed->documentFailure(), nullptr);
}

// Where the web engine would end the program as it starts (as root with its sandbox on), a document says it cannot be
// shown and no engine is made.
TEST(QuickLookEmbedView, ADocumentIsNotShownWhereTheWebEngineWouldNotStart)
{
    const test::ScopedKitTexts chinese = test::ScopedKitTexts::chinese();
    struct ForcedRefusal
    {
        // The verdict is static and would carry over into later tests. The destructor takes it
        // back even when an assertion leaves the test early, and since the harness is declared
        // later, the preview is gone by then.
        ForcedRefusal() { WebEngineSandbox::setVerdictForTesting(true); }
        ~ForcedRefusal() { WebEngineSandbox::setVerdictForTesting(std::nullopt); }
    } refusal;
    EmbedHarness h;
    const QUrl page = h.write(QStringLiteral("page.html"), "<p>hello</p>");
    h.embed->display(page);
    EXPECT_EQ(h.embed->documentView(), nullptr);
    // The search goes through the whole widget tree below the preview, so a web view kept deeper
    // inside would be found as well.
    EXPECT_TRUE(h.embed->findChildren<QWebEngineView *>().isEmpty());
    // The renderer tells which kind was chosen, not that a view for it exists: here it is Document
    // while the document view is null.
    EXPECT_EQ(h.embed->renderer(), Renderer::Document);
    // No wait is needed, unlike for a file that is gone: the refusal is known before a page is
    // loaded, so the notice is there when display() returns.
    ASSERT_NE(h.embed->documentFailure(), nullptr);
    EXPECT_EQ(h.embed->documentFailure()->text(), QStringLiteral("无法预览此文档"));
    EXPECT_TRUE(h.embed->documentFailure()->isVisible());
    EXPECT_EQ(h.embed->documentFailure()->geometry(), h.embed->rect().adjusted(16, 16, -16, -16));

    // The same document again keeps the notice; a Markdown file says the same; another kind of file clears it.
    QLabel *notice = h.embed->documentFailure();
    h.embed->display(page);
    // The same label, not a new one with the same text: showing the document again builds nothing.
    EXPECT_EQ(h.embed->documentFailure(), notice);
    h.embed->display(h.write(QStringLiteral("notes.md"), "# Notes\n"));
    EXPECT_EQ(h.embed->documentView(), nullptr);
    ASSERT_NE(h.embed->documentFailure(), nullptr);
    h.embed->display(h.write(QStringLiteral("other.txt"), "x"));
    EXPECT_EQ(h.embed->documentFailure(), nullptr);
    EXPECT_EQ(h.embed->renderer(), Renderer::Fallback);
}

TEST(QuickLookEmbedView, PinchesOverAPdfZoomThroughTheControlsAndWheelTurnsStopThere)
{
    EmbedHarness h;
    h.embed->display(h.write(QStringLiteral("a.pdf"), test::pdfFixtureBytes(test::pdfFixturePages(1))));
    QWidget *viewport = h.embed->pdfView()->viewport();
    const QPointF inside = viewport->rect().center();
    // Sends a zoom gesture of two fingers to the viewport, as a touchpad would. The result of
    // sendEvent tells whether the preview took the event.
    auto pinch = [&](qreal value) {
        QNativeGestureEvent event(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, inside,
                                  inside, viewport->mapToGlobal(inside), value, {}, {});
        return QApplication::sendEvent(viewport, &event);
    };
    // Without controls the pinch is not taken.
    const qreal before = h.embed->pdfView()->scaleFactor();
    EXPECT_FALSE(pinch(0.5));
    EXPECT_EQ(h.embed->pdfView()->scaleFactor(), before);

    PdfPreviewControls controls;
    h.embed->setPdfControls(&controls);
    // Read after the controls are attached, because attaching may fit the page and so change the
    // scale.
    const qreal fitted = h.embed->pdfView()->scaleFactor();
    EXPECT_TRUE(pinch(0.5));
    // The value of a pinch is a change relative to the current scale: 0.5 multiplies by 1 + 0.5,
    // so a scale of 0.8 would become 1.2.
    EXPECT_NEAR(h.embed->pdfView()->scaleFactor(), fitted * 1.5, 1e-6);
    EXPECT_EQ(controls.fit(), std::nullopt);

    // A turn past the end of the document stops at the preview.
    struct WheelRecorder : QObject
    {
        // Counts the wheel events that reach the window. Qt passes an ignored wheel event on to
        // the parent widgets, so a turn the preview did not keep would arrive here. Returning
        // false leaves the event to go its normal way.
        int seen = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            seen += event->type() == QEvent::Wheel;
            return false;
        }
    } recorder;
    h.window.installEventFilter(&recorder);
    QScrollBar *bar = h.embed->pdfView()->verticalScrollBar();
    // At the end of the document a turn downwards has nothing left to scroll, which is when a
    // scroll area would otherwise let the event go on.
    bar->setValue(bar->maximum());
    QWheelEvent wheel(inside, viewport->mapToGlobal(inside), {}, QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // An angle of -120 is one notch of an ordinary mouse wheel, turned downwards.
    QApplication::sendEvent(viewport, &wheel);
    EXPECT_EQ(recorder.seen, 0);
}

// A text longer than what the preview reads is shown up to the last line end read, or to its last whole character
// when it is one long line, with a note that only its start is shown; a shorter one is shown whole, without the note.
TEST(FallbackPreviewView, ALongTextIsCutAtALineEndAndSaysSo)
{
    const test::TempDir dir;
    auto thumbnails = std::make_shared<test::FakeThumbnailGenerator>();
    const qsizetype limit = FallbackPreviewView::textLimitBytes;
    // Lines of 15 bytes: the limit falls inside a line.
    const QByteArray lines = QByteArray("0123456789abcd\n").repeated(limit / 15 + 100);
    // Characters of 3 bytes on one line: the limit falls inside a character.
    const QString wide = QString(QChar(0x4E2D)).repeated(limit / 3 + 100);
    // With a limit of 262144 bytes, 17476 whole lines of 15 fit, so 262140 bytes are shown. Of the
    // wide characters 87381 fit, one byte short of the limit. The 100 extra lines or characters
    // push both texts past it.
    struct Case
    {
        const char *name;
        QByteArray content;
        QString shown;
        bool cut;
    };
    // The last row marks the border: a text of exactly the limit is whole, although it has no line
    // end, and only a longer one is cut.
    const Case cases[] = {
        {"many lines", lines, QString::fromUtf8(lines.first(limit / 15 * 15)), true},
        {"one line of wide characters", wide.toUtf8(), wide.first(limit / 3), true},
        {"a short text", "two\nlines\n", QStringLiteral("two\nlines\n"), false},
        {"exactly the limit", QByteArray(limit, 'b'), QString(limit, u'b'), false},
    };
    for (const Case &c : cases) {
        const QString path = dir.writeFile(QString::fromLatin1(c.name) + QStringLiteral(".txt"), c.content);
        FallbackPreviewView view(QUrl::fromLocalFile(path), thumbnails);
        view.resize(300, 200);
        // The description arrives while events are processed, not from the constructor, so nothing
        // about the text can be checked before this.
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.description().has_value(); }, 10000)) << c.name;
        ASSERT_EQ(view.description()->kind, FallbackPreviewView::Description::Kind::Text) << c.name;
        EXPECT_EQ(view.description()->text, c.shown) << c.name;
        // A character split by the limit would be decoded as the replacement character at the end
        // of the text.
        EXPECT_FALSE(view.description()->text.contains(QChar::ReplacementCharacter)) << c.name;
        EXPECT_EQ(view.description()->cut, c.cut) << c.name;
        // The view is never shown, so isVisible() would be false for the note in each case.
        // isHidden() tells whether the note itself was hidden.
        EXPECT_EQ(!view.textCutNote()->isHidden(), c.cut) << c.name;
        if (c.cut)
            EXPECT_EQ(view.textCutNote()->text(), FallbackPreviewView::textCutText()) << c.name;
    }
}

TEST(FallbackPreviewView, ShowsTextPicturesOrTheFilesInformation)
{
    const test::TempDir dir;
    auto thumbnails = std::make_shared<test::FakeThumbnailGenerator>();
    // Builds a view, waits until the file is described and returns the view with the number of
    // ready signals so far. The view is on the heap so that it outlives the lambda. The spy is
    // attached after construction and counts what is sent from then on.
    auto shown = [&](const QString &path) {
        auto view = std::make_unique<FallbackPreviewView>(QUrl::fromLocalFile(path), thumbnails);
        view->resize(300, 200);
        QSignalSpy ready(view.get(), &FallbackPreviewView::ready);
        const bool described = QTest::qWaitFor([&] { return view->description().has_value(); }, 10000);
        EXPECT_TRUE(described) << path.toStdString();
        return std::make_pair(std::move(view), ready.count());
    };

    // Text: the first 256 KB only, up to the last line end read.
    QByteArray longText(300 * 1024, 'a');
    longText.prepend("first line\n");
    // The line end after the first 11 bytes is the only one in the file, so the cut goes back to
    // it and none of the 307200 letters that follow is shown.
    auto [text, textReady] = shown(dir.writeFile(QStringLiteral("long.txt"), longText));
    EXPECT_EQ(text->description()->kind, FallbackPreviewView::Description::Kind::Text);
    EXPECT_EQ(text->description()->text, QStringLiteral("first line\n"));
    EXPECT_EQ(textReady, 1);

    // An image asks for a picture; it shows once answered.
    QImage png(4, 4, QImage::Format_ARGB32);
    png.fill(Qt::blue);
    const QString imagePath = dir.filePath(QStringLiteral("p.png"));
    ASSERT_TRUE(png.save(imagePath));
    auto [image, imageReady] = shown(imagePath);
    // A described image is not ready yet, since its picture has only been asked for. A text is
    // ready as soon as it is described.
    EXPECT_EQ(imageReady, 0);
    // Also shows that the text view before it asked for no picture.
    ASSERT_EQ(thumbnails->calls.size(), 1u);
    EXPECT_EQ(thumbnails->calls.at(0).request.path, imagePath);
    // The fake answers a request by its position in the list of calls: this is the first, the
    // broken image below the second. The answer reaches the view once the pending events are
    // delivered.
    thumbnails->answer(0, test::picture(40, 30));
    test::deliverPending();
    EXPECT_TRUE(image->showsPicture());

    // An image without a picture, and any other file: the information.
    auto [broken, brokenReady] = shown(dir.writeFile(QStringLiteral("broken.png"), "not a picture"));
    // The name alone makes this an image, so a picture is asked for. The empty answer means there
    // is none, and the view turns to the file's information.
    thumbnails->answer(1, std::nullopt);
    test::deliverPending();
    EXPECT_FALSE(broken->showsPicture());
    EXPECT_EQ(broken->infoName()->text(), QStringLiteral("broken.png"));

    auto [binary, binaryReady] = shown(dir.writeFile(QStringLiteral("data.bin"), QByteArray(2048, '\0')));
    EXPECT_EQ(binary->description()->kind, FallbackPreviewView::Description::Kind::Info);
    EXPECT_EQ(binary->description()->size, 2048);
    EXPECT_TRUE(binary->infoDetail()->text().contains(binary->description()->kindText));
    // Ready without an answer from the picture maker: a file that is neither text nor image needs
    // only its information.
    EXPECT_EQ(binaryReady, 1);
}

// The name ends in .txt, so going by the name alone would lead to reading it. Opening a pipe to
// read waits until something opens it to write, which nothing does here, and the test would hang.
TEST(FallbackPreviewView, APipeIsNamedWithoutBeingRead)
{
    const test::TempDir dir;
    const QString fifo = dir.filePath(QStringLiteral("pipe.txt"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const FallbackPreviewView::Description description = FallbackPreviewView::describe(fifo);
    EXPECT_EQ(description.kind, FallbackPreviewView::Description::Kind::Info);
    EXPECT_EQ(description.name, QStringLiteral("pipe.txt"));
    // A pipe has no contents to measure, so the size is left out and not given as zero.
    EXPECT_FALSE(description.size.has_value());
}

} // namespace
} // namespace zelvo
