// The zoom state of a PDF preview: the fit arithmetic as a table, then the controls on a real PDF view.

#include "tests/app/preview/pdf_fixture.h"
#include "tests/support/temp_dir.h"

#include "app/preview/pdf_preview_controls.h"
#include "app/preview/resizing_pdf_preview_view.h"

#include <QCoreApplication>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QProxyStyle>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleFactory>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zelvo {
namespace {

using Fit = PdfFit::Mode;

// Checks the fit arithmetic on plain numbers first, then the controls on a shown view of a PDF
// written to a temporary directory. The view tests build a PdfViewHarness, attach its controls,
// give commands or resize, and compare the view's scale with one worked out from its margins,
// scroller reserve and pixels per point. A command changes the view's scale at once, but the state
// the controls publish follows only after the event loop has run, so settlePublications() comes
// before a read of the published scale.
TEST(PdfFit, ScalesTheShownPageIntoTheView)
{
    struct Case
    {
        const char *name;
        Fit mode;
        QSizeF view;
        QSizeF box;
        int rotation;
        qreal reserve;
        std::optional<qreal> scale;
    };
    // Six on each side takes 12 off both lengths: a view 612 wide leaves 600 for a page 300 wide,
    // which gives 2.0. With 15 reserved for the scroller 585 is left, which gives 1.95. In the
    // one-pixel row 10 - 12 is negative, so the room is raised to 1 and 1 / 0.5 gives 2.0.
    const QMarginsF margins(6, 6, 6, 6);
    const Case cases[] = {
        {"width", Fit::Width, {612, 400}, {300, 400}, 0, 0, 2.0},
        {"legacy scroller kept free", Fit::Width, {612, 400}, {300, 400}, 0, 15, 585.0 / 300},
        {"page, tall page uses the height", Fit::Page, {612, 412}, {300, 800}, 0, 0, 0.5},
        {"page, wide page uses the width", Fit::Page, {312, 1000}, {600, 100}, 0, 0, 0.5},
        {"rotated 90 fits the turned page", Fit::Width, {612, 400}, {600, 300}, 90, 0, 2.0},
        {"rotated 270", Fit::Width, {612, 400}, {600, 300}, 270, 0, 2.0},
        {"rotated -90", Fit::Width, {612, 400}, {600, 300}, -90, 0, 2.0},
        {"rotated 180 keeps the box", Fit::Width, {612, 400}, {600, 300}, 180, 0, 1.0},
        {"upper limit", Fit::Width, {5000, 400}, {10, 10}, 0, 0, 8.0},
        {"lower limit", Fit::Width, {40, 400}, {10000, 10}, 0, 0, 0.1},
        {"room never below one pixel", Fit::Width, {10, 400}, {0.5, 10}, 0, 0, 2.0},
        {"zero-wide view", Fit::Width, {0, 400}, {300, 400}, 0, 0, std::nullopt},
        {"zero-high view", Fit::Page, {400, 0}, {300, 400}, 0, 0, std::nullopt},
        {"empty page", Fit::Width, {400, 400}, {0, 400}, 0, 0, std::nullopt},
    };
    for (const Case &c : cases) {
        PdfFit::Input input;
        input.viewSize = c.view;
        input.pageBox = c.box;
        input.rotation = c.rotation;
        input.pageMargins = margins;
        input.scrollerReserve = c.reserve;
        const std::optional<qreal> scale = PdfFit::scale(c.mode, input);
        // An assertion, because the comparison below dereferences both optionals: once they agree
        // on having a value, testing one of them covers the other.
        ASSERT_EQ(scale.has_value(), c.scale.has_value()) << c.name;
        if (scale)
            EXPECT_NEAR(*scale, *c.scale, 1e-9) << c.name;
    }
}

// A pinch multiplies the scale by 1 + its amount, with that factor held at 0.01 or more, and the
// product is then clamped: 7 × 2 = 14 becomes 8. The starts at 20 lie above the limit on purpose,
// so that 20 × 0.01 = 0.2 stays clear of the lower limit and shows the factor's own floor.
TEST(PdfFit, PinchesAndStepsStayWithinTheLimits)
{
    const qreal nan = std::numeric_limits<qreal>::quiet_NaN();
    const qreal inf = std::numeric_limits<qreal>::infinity();
    EXPECT_NEAR(*PdfFit::magnified(2, 0.5, 0.1, 8), 3, 1e-9);
    EXPECT_NEAR(*PdfFit::magnified(20, -0.99, 0.1, 8), 0.2, 1e-9);
    EXPECT_NEAR(*PdfFit::magnified(20, -5, 0.1, 8), 0.2, 1e-9); // multiplied by 0.01, not by a negative
    EXPECT_NEAR(*PdfFit::magnified(1, -0.99, 0.1, 8), 0.1, 1e-9);
    EXPECT_NEAR(*PdfFit::magnified(7, 1, 0.1, 8), 8, 1e-9);
    // An amount that is not finite gives an empty result instead of a clamped one, so the caller
    // can tell "ignore this" from "go to the limit".
    EXPECT_FALSE(PdfFit::magnified(1, nan, 0.1, 8));
    EXPECT_FALSE(PdfFit::magnified(1, inf, 0.1, 8));
    EXPECT_FALSE(PdfFit::magnified(1, -inf, 0.1, 8));
    EXPECT_NEAR(PdfFit::stepped(1, 0.8, 0.1, 8), 0.8, 1e-9);
    // 0.11 × 0.8 = 0.088 is raised to 0.1, and below 7 × 1.25 = 8.75 is lowered to 8.
    EXPECT_NEAR(PdfFit::stepped(0.11, 0.8, 0.1, 8), 0.1, 1e-9);
    EXPECT_NEAR(PdfFit::stepped(7, 1.25, 0.1, 8), 8, 1e-9);
}

/// Scroll bars that float over the content, or take room beside it.
class ScrollerStyle final : public QProxyStyle
{
public:
    // The proxy style takes ownership of the Fusion style made here. A named base keeps the scroll
    // bar metrics from depending on the desktop the test runs on.
    explicit ScrollerStyle(bool overlay) : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))), m_overlay(overlay)
    {
    }
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        // Only this hint is answered here; the rest goes to the base style, so the two variants
        // differ in nothing but whether the bars float.
        if (hint == SH_ScrollBar_Transient)
            return m_overlay ? 1 : 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

private:
    bool m_overlay;
};

void settlePublications()
{
    // Several rounds, so that work queued while one round runs is handled in the next.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

/// A PDF view of a written document, shown at a size, with the re-fit on layout that the embedded preview gives it.
struct PdfViewHarness
{
    // The controls are left unattached, so that a test can change the view's style, scroll
    // position or scale before the first fit.
    explicit PdfViewHarness(const QList<test::PdfFixturePage> &pages, QSize size = {400, 300})
    {
        const QString path = dir.writeFile(QStringLiteral("doc.pdf"), test::pdfFixtureBytes(pages));
        // An expectation rather than an assertion, since gtest's ASSERT macros return from the
        // function and cannot be used in a constructor.
        EXPECT_EQ(document.load(path), QPdfDocument::Error::None);
        view.setDocument(&document);
        view.resize(size);
        view.show();
        view.onLayout = [this] {
            // Fits only while these controls hold this view, since a test may attach them to
            // another one. The size comparison skips layouts that leave the size as it was last
            // fitted, so a fit cannot keep setting off further fits.
            if (controls.view() == &view && QSizeF(view.size()) != controls.lastFittedSize())
                controls.applyFit();
        };
    }

    void resize(int width, int height)
    {
        view.resize(width, height);
        // Lets a layout that follows the resize run, and with it the re-fit, before the test reads
        // the scale.
        QCoreApplication::processEvents();
    }

    // The expected fit-width scale, worked out apart from PdfFit. The page width is in points and
    // as shown, so a page turned by 90 degrees passes its stored height. With margins of 6, no
    // reserve and one pixel per point, a view 400 wide over a page 612 wide gives 388 / 612, about
    // 0.634.
    qreal widthFit(qreal pageWidth) const
    {
        const QMargins margins = view.documentMargins();
        return std::clamp((view.width() - margins.left() - margins.right() - view.scrollerReserve()) /
                              (pageWidth * view.pixelsPerPoint()),
                          0.1, 8.0);
    }

    // Members are destroyed in reverse order: the controls go before the view they hold, the view
    // before its document, and the directory with the file last.
    test::TempDir dir;
    QPdfDocument document;
    ResizingPdfPreviewView view;
    PdfPreviewControls controls;
};

TEST(PdfPreviewControls, AFreshDocumentIsShownAtFitWidthFromItsTopLeftCorner)
{
    PdfViewHarness h(test::pdfFixturePages(4));
    // Scrolled to the end beforehand, so that the zero checked below comes from attaching and not
    // from a view that never moved.
    h.view.verticalScrollBar()->setValue(h.view.verticalScrollBar()->maximum());
    h.controls.attach(&h.view);
    EXPECT_EQ(h.controls.fit(), Fit::Width);
    EXPECT_NEAR(h.view.scaleFactor(), h.widthFit(612), 1e-6);
    EXPECT_EQ(h.view.verticalScrollBar()->value(), 0);
    EXPECT_EQ(h.view.minimumScaleFactor(), 0.1);
    EXPECT_EQ(h.view.maximumScaleFactor(), 8.0);

    // Published after the turn of the event loop.
    EXPECT_FALSE(h.controls.isAvailable());
    settlePublications();
    EXPECT_TRUE(h.controls.isAvailable());
    EXPECT_NEAR(h.controls.scaleFactor(), h.view.scaleFactor(), 1e-9);
}

TEST(PdfPreviewControls, AttachingAgainChangesNothingAndAnotherViewDetachesTheFirst)
{
    PdfViewHarness h(test::pdfFixturePages(2));
    h.controls.attach(&h.view);
    // The pinch ends the fit and leaves a scale that a second fit would overwrite, which is how a
    // repeated attach that starts afresh would show.
    h.controls.magnify(0.5);
    const qreal zoomed = h.view.scaleFactor();
    h.controls.attach(&h.view);
    EXPECT_EQ(h.controls.fit(), std::nullopt);
    EXPECT_EQ(h.view.scaleFactor(), zoomed);

    ResizingPdfPreviewView other;
    other.setDocument(&h.document);
    other.resize(300, 300);
    h.controls.attach(&other);
    EXPECT_EQ(h.controls.view(), &other);
    EXPECT_EQ(h.controls.fit(), Fit::Width);
    // The first view's zoom no longer reaches the controls.
    h.view.setScaleFactor(3);
    EXPECT_EQ(h.controls.fit(), Fit::Width);
    settlePublications();
    EXPECT_NEAR(h.controls.scaleFactor(), other.scaleFactor(), 1e-9);
}

TEST(PdfPreviewControls, ResizingRefitsUnderAFitAndKeepsAPinchedScale)
{
    PdfViewHarness h(test::pdfFixturePages(3));
    h.controls.attach(&h.view);
    h.resize(600, 300);
    EXPECT_NEAR(h.view.scaleFactor(), h.widthFit(612), 1e-6);

    h.controls.fitPage();
    const qreal pageFit = h.view.scaleFactor();
    // Only the height grows. It is the limiting side for a 612 × 792 page in a view 600 × 300, so
    // the page fit must grow with it.
    h.resize(600, 500);
    EXPECT_GT(h.view.scaleFactor(), pageFit);
    EXPECT_EQ(h.controls.fit(), Fit::Page);

    h.controls.magnify(0.25);
    const qreal pinched = h.view.scaleFactor();
    h.resize(300, 200);
    // Compared exactly: without a fit nothing recalculates the scale, so not even a rounding
    // difference is expected.
    EXPECT_EQ(h.view.scaleFactor(), pinched);
    EXPECT_EQ(h.controls.fit(), std::nullopt);

    // Actual size after fit width ends the fit: resizing keeps 100 %.
    h.controls.fitWidth();
    h.controls.actualSize();
    h.resize(500, 300);
    EXPECT_EQ(h.view.scaleFactor(), 1.0);
}

TEST(PdfPreviewControls, FitPageUsesTheLimitingSideAndARotatedPageItsTurnedSize)
{
    {
        // Height limits here: before margins, 300 / 1200 = 0.25 against 500 / 300 = 1.67 for the
        // width. In the wide case below it is the other way round, 500 / 1200 = 0.42 against 300 /
        // 300 = 1.
        PdfViewHarness tall(test::pdfFixturePages(1, {300, 1200, 0}), {500, 300});
        tall.controls.attach(&tall.view);
        tall.controls.fitPage();
        const QMargins m = tall.view.documentMargins();
        EXPECT_NEAR(tall.view.scaleFactor(), (300.0 - m.top() - m.bottom()) / (1200 * tall.view.pixelsPerPoint()),
                    1e-6);
    }
    {
        PdfViewHarness wide(test::pdfFixturePages(1, {1200, 300, 0}), {500, 300});
        wide.controls.attach(&wide.view);
        wide.controls.fitPage();
        EXPECT_NEAR(wide.view.scaleFactor(), wide.widthFit(1200), 1e-6);
    }
    {
        // Stored as 800 wide and 400 high, shown turned: 400 wide.
        PdfViewHarness rotated(test::pdfFixturePages(1, {800, 400, 90}), {500, 300});
        // Attaching already fits the width, so no command is needed. A fit that ignored the
        // rotation would divide by 800 and come out at half the expected scale.
        rotated.controls.attach(&rotated.view);
        EXPECT_NEAR(rotated.view.scaleFactor(), rotated.widthFit(400), 1e-6);
    }
}

TEST(PdfPreviewControls, LegacyScrollBarsGetRoomBesideThePage)
{
    for (const bool overlay : {true, false}) {
        PdfViewHarness h(test::pdfFixturePages(2));
        ScrollerStyle style(overlay);
        // Set before attaching, so that the first fit already sees the reserve.
        h.view.setStyle(&style);
        h.controls.attach(&h.view);
        const QMargins m = h.view.documentMargins();
        const qreal reserve = overlay ? 0 : style.pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &h.view);
        EXPECT_EQ(h.view.scrollerReserve(), reserve) << overlay;
        EXPECT_NEAR(h.view.scaleFactor(),
                    (400.0 - m.left() - m.right() - reserve) / (612 * h.view.pixelsPerPoint()), 1e-6)
            << overlay;
        // The view does not own the style, and the style is destroyed before the harness because
        // it was declared later. The view therefore gives it up here, with the controls detached
        // first so that the change of style concerns them no longer.
        h.controls.detach();
        h.view.setStyle(nullptr);
    }
}

TEST(PdfPreviewControls, ZoomCommandsAndPinchesStayWithinTheLimits)
{
    PdfViewHarness h(test::pdfFixturePages(1));
    h.controls.attach(&h.view);
    // More steps than the whole range needs: at 1.25 a step, 0.1 reaches 8 in 20 steps, and 0.8 a
    // step takes as many back. The surplus presses against each limit.
    for (int i = 0; i < 40; ++i)
        h.controls.zoomIn();
    EXPECT_NEAR(h.view.scaleFactor(), 8.0, 1e-9);
    for (int i = 0; i < 60; ++i)
        h.controls.zoomOut();
    EXPECT_NEAR(h.view.scaleFactor(), 0.1, 1e-9);
    h.controls.actualSize();
    h.controls.zoomIn();
    EXPECT_NEAR(h.view.scaleFactor(), 1.25, 1e-9);
    // 1.25 × 0.8 = 1, so one step out undoes one step in as long as neither is clamped.
    h.controls.zoomOut();
    EXPECT_NEAR(h.view.scaleFactor(), 1.0, 1e-9);

    h.view.setScaleFactor(2);
    h.controls.magnify(-0.99);
    EXPECT_NEAR(h.view.scaleFactor(), 0.1, 1e-9); // 2 × 0.01, raised to the limit

    h.controls.fitWidth();
    const qreal fitted = h.view.scaleFactor();
    // A pinch that is not finite must leave the fit mode standing as well as the scale; ending the
    // fit would stop later resizes from re-fitting.
    h.controls.magnify(std::numeric_limits<qreal>::quiet_NaN());
    h.controls.magnify(std::numeric_limits<qreal>::infinity());
    EXPECT_EQ(h.view.scaleFactor(), fitted);
    EXPECT_EQ(h.controls.fit(), Fit::Width);
}

TEST(PdfPreviewControls, PublishesOnceWithTheFinalStateAndReportsNoDocumentAsUnavailable)
{
    PdfViewHarness h(test::pdfFixturePages(2));
    // Connected before attaching, so that the count covers the attach and the three zoom steps:
    // four changes, one signal.
    QSignalSpy published(&h.controls, &PdfPreviewControls::stateChanged);
    h.controls.attach(&h.view);
    h.controls.zoomIn();
    h.controls.zoomIn();
    h.controls.zoomOut();
    settlePublications();
    EXPECT_EQ(published.count(), 1);
    EXPECT_NEAR(h.controls.scaleFactor(), h.view.scaleFactor(), 1e-9);

    // The view loses its document: unavailable.
    h.view.setDocument(nullptr);
    // Asked for by hand, so the test does not depend on the view announcing the loss of its
    // document.
    h.controls.publishState();
    settlePublications();
    EXPECT_FALSE(h.controls.isAvailable());

    // No view at all: scale 1.
    h.controls.detach();
    settlePublications();
    EXPECT_EQ(h.controls.scaleFactor(), 1.0);
    EXPECT_FALSE(h.controls.isAvailable());
    // The commands do nothing without a view.
    h.controls.zoomIn();
    h.controls.magnify(1);
    h.controls.fitPage();
    settlePublications();
    EXPECT_EQ(h.controls.scaleFactor(), 1.0);
}

TEST(PdfPreviewControls, AViewWithoutWidthIsFittedOnceItHasOne)
{
    PdfViewHarness h(test::pdfFixturePages(2), {0, 300});
    h.view.setScaleFactor(1.5);
    h.controls.attach(&h.view);
    EXPECT_EQ(h.view.scaleFactor(), 1.5);
    EXPECT_EQ(h.controls.fit(), Fit::Width);
    EXPECT_TRUE(h.controls.lastFittedSize().isEmpty());
    h.resize(400, 300);
    EXPECT_NEAR(h.view.scaleFactor(), h.widthFit(612), 1e-6);
}

} // namespace
} // namespace zelvo
