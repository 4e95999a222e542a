// The compare overlay: files side by side in rows, closing through the space by a click on the dimmed background,
// the close button, or Escape and Shift+Space in its own window only.

#include "app/window/compare_overlay.h"

#include "app/window/canvas_area.h"
#include "app/window/canvas_transient_localization.h"
#include "app/window/island_close_button.h"
#include "app/window/island_header.h"
#include "kit/coordinator/view_requests/view_requests.h"
#include "tests/app/window/session_window_fixture.h"
#include "tests/support/qstring_printer.h"

#include <QKeyEvent>
#include <QLabel>
#include <QTest>

namespace zelvo::test {
namespace {

/// Counts the presses of keys other than modifiers that reach it.
class CompareKeyRecorder final : public QWidget
{
public:
    using QWidget::QWidget;
    // Public so a test can read it directly; an unchanged count shows that a key was consumed
    // before it got here.
    int presses = 0;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // QTest sends a separate press of Shift before a key clicked with the Shift modifier.
        // Counting it would make Shift+Space two presses, and the totals in the tests below would
        // no longer mean one per key.
        if (event->key() != Qt::Key_Shift && event->key() != Qt::Key_Control)
            ++presses;
        // Accepting ends the key's way here; an ignored one would travel on to the parent, which
        // is the canvas area for the recorder placed inside it.
        event->accept();
    }
};

// Id and path both follow from the index, so two calls with the same index name the same file:
// index 2 gives "r2" and "/files/compare/file 2.txt". The test on kept tiles relies on this.
FileRefRecord compareRef(int index, FileRefRecord::Status status = FileRefRecord::Status::Ok)
{
    FileRefRecord ref;
    ref.id = QStringLiteral("r%1").arg(index);
    ref.currentPath = QStringLiteral("/files/compare/file %1.txt").arg(index);
    ref.status = status;
    return ref;
}

TEST(CompareOverlayTest, FilesAreLaidOutInRowsOfTwoOrThree)
{
    CompareOverlay overlay({}, {});
    overlay.resize(1200, 800);
    struct Case
    {
        int count;
        QList<int> rows;
    };
    // Four files split as 2 + 2 rather than 3 + 1, and five put the fuller row first, 3 + 2.
    for (const Case &c : {Case{2, {2}}, Case{3, {3}}, Case{4, {2, 2}}, Case{5, {3, 2}}, Case{6, {3, 3}}}) {
        SCOPED_TRACE(c.count);
        QList<FileRefRecord> refs;
        for (int i = 0; i < c.count; ++i)
            refs.append(compareRef(i));
        // One overlay serves all cases, so each count is also reached by changing the one before
        // it, and rows() has to be read anew after each call.
        overlay.setRefs(refs);
        QList<int> shape;
        QStringList names;
        // Flattens the rows into their lengths and a single list of names: five files give the
        // shape {3, 2} and five names.
        for (const QList<CompareTile *> &row : overlay.rows()) {
            shape.append(int(row.size()));
            for (const CompareTile *tile : row)
                names.append(tile->name());
        }
        EXPECT_EQ(shape, c.rows);
        EXPECT_EQ(names.size(), c.count);
        EXPECT_EQ(names.first(), QStringLiteral("file 0.txt"));
        EXPECT_EQ(overlay.header()->title(), CanvasTransientLocalization::compareTitle(c.count));
    }
}

TEST(CompareOverlayTest, ATileOfAFileStillComparedIsKeptAndAMissingFileSaysSo)
{
    int made = 0;
    // Counts how often content is asked for and leaves the making to the default, so the count
    // tells a kept tile from a rebuilt one. The counter is captured by reference and is therefore
    // declared before the overlay.
    CompareOverlay overlay({}, [&made](const FileRefRecord &ref, QWidget *parent) -> QWidget * {
        ++made;
        return CompareTile::defaultContent(ref, parent);
    });
    overlay.setRefs({compareRef(0), compareRef(1)});
    CompareTile *first = overlay.rows().at(0).at(0);
    EXPECT_EQ(made, 2);
    // The first two records are new objects with the ids of the old ones; only the third file is
    // new, so the count goes from 2 to 3.
    overlay.setRefs({compareRef(0), compareRef(1), compareRef(2, FileRefRecord::Status::Trashed)});
    EXPECT_EQ(overlay.rows().at(0).at(0), first);
    EXPECT_EQ(made, 3);
    // The trashed file keeps its name bar and says it was deleted.
    CompareTile *trashed = overlay.rows().at(0).at(2);
    EXPECT_EQ(trashed->name(), QStringLiteral("file 2.txt"));
    // The cast gives null for any other kind of widget, and the assertion then stops the test
    // before the text is read.
    auto *label = qobject_cast<QLabel *>(trashed->content());
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->text().startsWith(
        CanvasTransientLocalization::text(CanvasTransientLocalization::Key::Deleted)));
    // A file whose status is Ok gets no widget from the default maker, unlike the trashed one
    // above.
    EXPECT_EQ(CompareTile::defaultContent(compareRef(3), &overlay), nullptr);
}

// Starts each test with a shown area of 1200 by 800 whose space already compares its five cards.
// The tests then close the comparison and, where needed, request it again with the same cards.
class CompareOverlayAreaTest : public SessionWindowFixture
{
protected:
    // The base comes first because the cards need its session. The area is shown and settled
    // before the comparison is requested, and settled again so that the overlay is laid out when a
    // test begins.
    void SetUp() override
    {
        SessionWindowFixture::SetUp();
        cards = addCards(sessionId, 5);
        coordinator = open(sessionId);
        CanvasAreaServices services;
        services.thumbnails = thumbnails;
        area = std::make_unique<CanvasArea>(coordinator, std::move(services));
        area->resize(1200, 800);
        area->show();
        settle();
        coordinator->viewRequests().requestCompare(cards);
        settle();
    }
    // Undoes SetUp in reverse: the area was built on the coordinator and goes before it, and the
    // base is torn down last.
    void TearDown() override
    {
        area.reset();
        coordinator.reset();
        SessionWindowFixture::TearDown();
    }
    // Asks the space rather than the widget, so a close counts only once it has reached the
    // coordinator.
    bool compareOpen() const { return !coordinator->viewRequests().compareRefs().isEmpty(); }
    QWidget *slot() const { return area->island(CanvasArea::Island::Compare); }

    QStringList cards;
    std::shared_ptr<SessionCoordinator> coordinator;
    std::unique_ptr<CanvasArea> area;
};

TEST_F(CompareOverlayAreaTest, TheAreaShowsTheSpacesFilesOverEverything)
{
    ASSERT_TRUE(compareOpen());
    EXPECT_FALSE(slot()->isHidden());
    EXPECT_EQ(slot()->geometry(), area->rect());
    CompareOverlay *overlay = area->compareOverlay();
    // The island stands in by 28 on each side of the area, which leaves 1144 by 744.
    EXPECT_EQ(overlay->panel()->geometry(), QRect(28, 28, 1200 - 56, 800 - 56));
    EXPECT_EQ(overlay->rows().size(), 2);
    EXPECT_EQ(overlay->header()->title(), CanvasTransientLocalization::compareTitle(5));
    EXPECT_TRUE(overlay->monitorsKeys());

    coordinator->viewRequests().closeCompare();
    settle();
    EXPECT_TRUE(slot()->isHidden());
    // The overlay object outlives the close and is only hidden, so it has to stop watching keys by
    // itself.
    EXPECT_FALSE(overlay->monitorsKeys());
}

TEST_F(CompareOverlayAreaTest, TheSpaceCapsuleAndTheRailCoverNeitherTheTitleNorTheTiles)
{
    // The space's capsule at the top left and the rail of spaces under it float over the canvas area.
    const QRectF capsule(14, 14, 246, 42);
    // Both frames reach into the panel's usual place, which begins at (28, 28): the capsule spans
    // x 14 to 260 and y 14 to 56, the rail x 14 to 60 and y 70 to 170.
    const QRectF rail(14, 70, 46, 100);
    area->setIdentityIslandFrame(capsule);
    area->setRailFrame(rail);
    settle();
    CompareOverlay *overlay = area->compareOverlay();
    const QRect panel = overlay->panel()->geometry();
    // Header and tiles are nested deeper, so their places are mapped to the overlay before they
    // are compared with the frames.
    const QRect header(overlay->header()->mapTo(overlay, QPoint(0, 0)), overlay->header()->size());
    EXPECT_FALSE(QRectF(header).intersects(capsule)) << header.top();
    EXPECT_FALSE(QRectF(panel).intersects(rail)) << panel.left();
    for (const QList<CompareTile *> &row : overlay->rows()) {
        for (const CompareTile *tile : row) {
            const QRectF place(QRectF(tile->mapTo(overlay, QPoint(0, 0)), QSizeF(tile->size())));
            EXPECT_FALSE(place.intersects(capsule));
            EXPECT_FALSE(place.intersects(rail));
        }
    }
    // The margin on the other sides stays; without the floating islands, the panel takes its usual place again.
    EXPECT_EQ(panel.right(), 1200 - 28 - 1);
    // QRect's bottom is the last row inside it, hence the extra 1: 800 - 28 - 1 = 771.
    EXPECT_EQ(panel.bottom(), 800 - 28 - 1);
    area->setIdentityIslandFrame(std::nullopt);
    area->setRailFrame(std::nullopt);
    settle();
    EXPECT_EQ(overlay->panel()->geometry(), QRect(28, 28, 1200 - 56, 800 - 56));
}

TEST_F(CompareOverlayAreaTest, ClicksOnTheBackgroundAndTheCloseButtonCloseButNotInsideTheIsland)
{
    CompareOverlay *overlay = area->compareOverlay();
    // The click goes to the overlay itself even though the island lies at that point, so the
    // overlay has to judge by the position.
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(600, 400));
    settle();
    EXPECT_TRUE(compareOpen()) << "a click inside the island";
    // x = 10 is left of the island's edge at 28.
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(10, 400));
    settle();
    EXPECT_FALSE(compareOpen()) << "a click in the margin";

    coordinator->viewRequests().requestCompare(cards);
    settle();
    ASSERT_TRUE(compareOpen());
    QTest::mouseClick(overlay->header()->closeButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(compareOpen());
}

TEST_F(CompareOverlayAreaTest, EscapeAndShiftSpaceCloseOnlyInTheOverlaysOwnWindow)
{
    // Keys of another window pass through and the overlay stays.
    CompareKeyRecorder other;
    other.resize(200, 100);
    other.show();
    settle();
    QTest::keyClick(&other, Qt::Key_Escape);
    QTest::keyClick(&other, Qt::Key_Space, Qt::ShiftModifier);
    // One for Escape and one for Space.
    EXPECT_EQ(other.presses, 2);
    EXPECT_TRUE(compareOpen());

    // In the overlay's window plain Space and a repeated Shift+Space pass through.
    auto *inWindow = new CompareKeyRecorder(area.get());
    QTest::keyClick(inWindow, Qt::Key_Space);
    // Built by hand to set the last argument, auto-repeat: keeping the keys held down must not
    // close the overlay.
    QKeyEvent repeated(QEvent::KeyPress, Qt::Key_Space, Qt::ShiftModifier, QStringLiteral(" "), true);
    QCoreApplication::sendEvent(inWindow, &repeated);
    EXPECT_EQ(inWindow->presses, 2);
    EXPECT_TRUE(compareOpen());

    // Escape there closes it and is consumed.
    QTest::keyClick(inWindow, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(compareOpen());
    // Still the two presses from before, so Escape never reached the widget it was sent to.
    EXPECT_EQ(inWindow->presses, 2);

    coordinator->viewRequests().requestCompare(cards);
    settle();
    ASSERT_TRUE(compareOpen());
    QTest::keyClick(inWindow, Qt::Key_Space, Qt::ShiftModifier);
    settle();
    EXPECT_FALSE(compareOpen());
    EXPECT_EQ(inWindow->presses, 2);
}

} // namespace
} // namespace zelvo::test
