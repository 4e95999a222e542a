// The file preview view: its zoom toolbar appears with a PDF only, follows the published scale and keeps wheel turns
// and pinches over it from the views behind.

#include "tests/app/preview/pdf_fixture.h"
#include "tests/kit/canvas_view/thumbnail_fake_generator.h"
#include "tests/kit/vocabulary/kit_localization_test_support.h"
#include "tests/support/temp_dir.h"

#include "app/preview/file_preview_view.h"
#include "app/preview/pdf_preview_controls.h"
#include "app/preview/resizing_pdf_preview_view.h"

#include <QApplication>
#include <QFrame>
#include <QMenu>
#include <QNativeGestureEvent>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

// Puts a FilePreviewView over a freshly written file into a shown window, which the tests then
// drive through the view's own buttons, menu and toolbar. The window owns the view, and the view
// uses the arbiter and the file, so both are declared ahead of the window and outlive it. After an
// action that changes scale or size, settle has to run before the result is read.
struct FilePreviewHarness
{
    // Declared first and so destroyed last, after the window and the view inside it.
    test::DeferredDeletes deferredDeletes;
    explicit FilePreviewHarness(const QString &name, const QByteArray &bytes)
    {
        QuickLookEmbedView::Services services;
        services.thumbnails = std::make_shared<test::FakeThumbnailGenerator>();
        services.arbiter = &arbiter;
        view = new FilePreviewView(QUrl::fromLocalFile(dir.writeFile(name, bytes)), {}, services, &window);
        view->resize(420, 360);
        window.resize(420, 360);
        window.show();
        settle();
    }

    // Several rounds, because handling one event can post another that a single pass might leave
    // waiting.
    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    test::TempDir dir;
    MediaPlaybackArbiter arbiter;
    QWidget window;
    FilePreviewView *view = nullptr;
};

TEST(FilePreviewView, ShowsTheToolbarOnlyWithAPdf)
{
    struct Case
    {
        const char *name;
        QByteArray bytes;
        bool toolbar;
    };
    // The damaged file has the suffix and the first bytes of a PDF but no readable document, so
    // the toolbar has to follow what was loaded rather than the name.
    const Case cases[] = {
        {"a.pdf", test::pdfFixtureBytes(test::pdfFixturePages(2)), true},
        {"a.md", "# A\n", false},
        {"a.png", "x", false},
        {"damaged.pdf", "%PDF-1.4 nothing", false},
    };
    for (const Case &c : cases) {
        FilePreviewHarness h(QString::fromLatin1(c.name), c.bytes);
        EXPECT_EQ(h.view->toolbar()->isVisible(), c.toolbar) << c.name;
        EXPECT_EQ(h.view->divider()->isVisible(), c.toolbar) << c.name;
    }
}

TEST(FilePreviewView, TheButtonsFollowThePublishedScale)
{
    // In place before the view is built, so that texts set during construction are Chinese too.
    const test::ScopedKitTexts chinese = test::ScopedKitTexts::chinese();
    FilePreviewHarness h(QStringLiteral("a.pdf"), test::pdfFixtureBytes(test::pdfFixturePages(1)));
    ResizingPdfPreviewView *pdf = h.view->embed()->pdfView();
    ASSERT_TRUE(pdf);
    EXPECT_EQ(h.view->zoomOutButton()->toolTip(), QStringLiteral("缩小预览"));
    EXPECT_EQ(h.view->zoomInButton()->accessibleName(), QStringLiteral("放大预览"));
    EXPECT_EQ(h.view->zoomMenuButton()->toolTip(), QStringLiteral("预览缩放"));
    // The rest of the test picks entries by index: 0 fits the width, 1 fits the page, 2 is actual
    // size.
    const QList<QAction *> items = h.view->zoomMenu()->actions();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items.at(0)->text(), QStringLiteral("适合宽度"));
    EXPECT_EQ(items.at(1)->text(), QStringLiteral("适合整页"));
    EXPECT_EQ(items.at(2)->text(), QStringLiteral("实际大小"));

    items.at(2)->trigger(); // actual size
    FilePreviewHarness::settle();
    EXPECT_EQ(h.view->zoomMenuButton()->text(), FilePreviewView::percentText(1.0));
    EXPECT_EQ(FilePreviewView::percentText(1.0), QStringLiteral("100%"));

    h.view->zoomInButton()->click();
    FilePreviewHarness::settle();
    // One step in from the actual size set above: 1.0 becomes 1.25.
    EXPECT_NEAR(pdf->scaleFactor(), 1.25, 1e-9);
    EXPECT_EQ(h.view->zoomMenuButton()->text(), QStringLiteral("125%"));

    // Clicks until the button disables itself at the lower limit of 0.1. The cap of 30 makes a
    // button that never disables fail the checks below instead of hanging the test.
    for (int i = 0; i < 30 && h.view->zoomOutButton()->isEnabled(); ++i) {
        h.view->zoomOutButton()->click();
        FilePreviewHarness::settle();
    }
    EXPECT_NEAR(pdf->scaleFactor(), 0.1, 1e-9);
    EXPECT_FALSE(h.view->zoomOutButton()->isEnabled());
    EXPECT_TRUE(h.view->zoomInButton()->isEnabled());

    for (int i = 0; i < 40 && h.view->zoomInButton()->isEnabled(); ++i) {
        h.view->zoomInButton()->click();
        FilePreviewHarness::settle();
    }
    EXPECT_NEAR(pdf->scaleFactor(), 8.0, 1e-9);
    EXPECT_FALSE(h.view->zoomInButton()->isEnabled());
    EXPECT_EQ(h.view->zoomMenuButton()->text(), QStringLiteral("800%"));

    // Fit width, then actual size: resizing no longer refits.
    items.at(0)->trigger();
    EXPECT_EQ(h.view->controls()->fit(), PdfFit::Mode::Width);
    // Leaves the width fit chosen just before. Were it still active, narrowing the view from 420
    // to 300 would change the scale, which has to stay exactly 1.0.
    items.at(2)->trigger();
    h.window.resize(300, 360);
    h.view->resize(300, 360);
    FilePreviewHarness::settle();
    EXPECT_EQ(pdf->scaleFactor(), 1.0);
}

TEST(FilePreviewView, WheelTurnsAndPinchesOverTheToolbarStopThere)
{
    FilePreviewHarness h(QStringLiteral("a.pdf"), test::pdfFixtureBytes(test::pdfFixturePages(1)));
    struct Recorder : QObject
    {
        int seen = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            // Each comparison adds 0 or 1, so one event counts at most once. Returning false lets
            // the event go on, so the recorder watches without changing the outcome.
            seen += event->type() == QEvent::Wheel || event->type() == QEvent::NativeGesture;
            return false;
        }
    } recorder;
    // Qt passes a wheel or gesture event that a widget does not accept on to its parent, and the
    // window is an ancestor of the toolbar. Anything the toolbar lets through would therefore be
    // counted here.
    h.window.installEventFilter(&recorder);
    QWidget *toolbar = h.view->toolbar();
    const QPointF at(4, 4);
    // An angle delta of -120 is one notch of an ordinary wheel, turned towards the user.
    QWheelEvent wheel(at, toolbar->mapToGlobal(at), {}, QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    EXPECT_TRUE(QApplication::sendEvent(toolbar, &wheel));
    QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, at, at,
                              toolbar->mapToGlobal(at), 0.3, {}, {});
    QApplication::sendEvent(toolbar, &pinch);
    EXPECT_EQ(recorder.seen, 0);
}

} // namespace
} // namespace zelvo
