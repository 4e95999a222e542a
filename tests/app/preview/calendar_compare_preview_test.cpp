// The previews where the calendar column and the compare overlay show files: the preview island in place of the
// day list, with its way back to the list, and compare tiles showing real files through the file preview. Pictures
// of both in light and dark: with ZELVO_SCREENSHOT_DIR set they are kept there, else under the test's build folder.

#include "app/preview/file_preview_view.h"
#include "app/preview/preview_island.h"
#include "app/preview/preview_unavailable_view.h"
#include "app/window/calendar_panel_islands.h"
#include "app/window/canvas_area.h"
#include "app/window/canvas_host_view.h"
#include "app/window/compare_overlay.h"
#include "kit/canvas_view/calendar_day_drawer.h"
#include "kit/canvas_view/canvas_view.h"
#include "kit/coordinator/selection/selection.h"
#include "kit/coordinator/view_requests/view_requests.h"
#include "kit/database/block_config.h"
#include "kit/database/calendar_block_configuration.h"
#include "kit/database/database.h"
#include "tests/app/window/session_window_fixture.h"
#include "tests/kit/coordinator/coordinator_field_access.h"
#include "tests/support/qstring_printer.h"

#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace zelvo::test {
namespace {

// Writes real files into a temporary folder, records them as cards in the fixture's session and
// shows a CanvasArea over a coordinator opened on that session. Database writes come before the
// coordinator is opened; after that the tests change state through its selection, docks and view
// requests. Each such change is followed by settling before widgets are looked at, because islands
// and overlay are judged by their final visibility and geometry. The folder lives as long as the
// test object, so the recorded paths stay valid while previews read them.
class CalendarComparePreviewTest : public SessionWindowFixture
{
protected:
    void SetUp() override
    {
        SessionWindowFixture::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so no test writes into a
        // folder that was never made.
        ASSERT_TRUE(folder.isValid());
    }

    // Checks with EXPECT because a fatal assertion cannot be used in a function that returns a
    // value. The file is flushed and closed when it goes out of scope on return, so the text is on
    // disk before a caller records the path. An existing file of the same name is overwritten.
    QString writeFile(const QString &name, const QByteArray &text)
    {
        const QString path = QDir(folder.path()).filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return path;
    }

    /// A week calendar block focused on 3 March 2026 holding a file per name on that day; the cards in order.
    QStringList calendarWithFiles(const QStringList &names)
    {
        const QString block = addGroup(sessionId, QStringLiteral("本周安排"), QRectF(40, 60, 760, 460));
        BlockConfig config;
        // The week is given by its Monday, 2 March; the focused day below is the Tuesday. The
        // parsed day is dereferenced directly, so the literal has to be a valid day.
        config.calendar = CalendarBlockConfiguration(CalendarBlockConfiguration::Mode::Week,
                                                     *CalendarDay::fromRawValue(u"2026-03-02"));
        // Must be the same string as the slot written to the cards below, or the focused day would
        // not be the one holding them.
        config.calendar->focusedSlot = QStringLiteral("2026-03-03");
        SessionStore(queue).setGroupKind(block, GroupRecord::Kind::Calendar, config, sessionId);
        QStringList cards;
        for (int i = 0; i < names.size(); ++i) {
            // The first arg fills %1 with the name and the second fills %2 with the index, so the
            // first file of the first test reads "周报.txt" and then "第 0 份的内容。".
            const QString path = writeFile(names[i], QStringLiteral("%1\n第 %2 份的内容。\n").arg(names[i]).arg(i).toUtf8());
            const QString card = addCard(sessionId, addRef(sessionId, path), 60, 100, block);
            queue->write([&](Database &db) {
                // The cards all get the same position in the block, so their order within the day
                // rests on slot_order: 0 for the first name, 1 for the second, matching the
                // returned list.
                db.execute("UPDATE cards SET slot = '2026-03-03', slot_order = ? WHERE id = ?", {i, card});
            });
            cards.append(card);
        }
        return cards;
    }

    // The preview content comes in through three factories, one each for the canvas, the calendar
    // column and a compare tile. The size is set before showing so that the first layout already
    // uses it, and settling before the return lets callers read geometry at once.
    std::unique_ptr<CanvasArea> makeArea(const std::shared_ptr<SessionCoordinator> &coordinator, QSize size)
    {
        CanvasAreaServices services;
        services.thumbnails = thumbnails;
        services.makePreviewIsland = &PreviewIsland::forCanvasArea;
        services.makeCalendarPreviewIsland = &PreviewIsland::forCalendarPanel;
        services.makeCompareTileContent = &PreviewIsland::compareTileContent;
        auto area = std::make_unique<CanvasArea>(coordinator, std::move(services));
        area->resize(size);
        area->show();
        settle();
        return area;
    }

    // Settles on both sides of a short wait: the wait gives work that finishes later time to
    // arrive, and the second round applies what it brought. An empty ZELVO_SCREENSHOT_DIR counts
    // as unset.
    void shoot(QWidget &widget, const QString &name)
    {
        settle();
        QTest::qWait(150);
        settle();
        const QByteArray dir = qgetenv("ZELVO_SCREENSHOT_DIR");
        if (dir.isEmpty()) {
            saveScreenshot(&widget, name);
            return;
        }
        // Saving an image does not create folders, so the path is made first.
        QDir().mkpath(QString::fromLocal8Bit(dir));
        widget.grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(name + QStringLiteral(".png")));
    }

    QTemporaryDir folder;
};

TEST_F(CalendarComparePreviewTest, APreviewedFileTakesTheDayListsPlaceAndLeadsBackToIt)
{
    const QStringList cards = calendarWithFiles({QStringLiteral("周报.txt"), QStringLiteral("会议纪要.txt")});
    const auto coordinator = open(sessionId);
    auto area = makeArea(coordinator, {1200, 800});
    QWidget *dayList = area->island(CanvasArea::Island::CalendarDayList);
    QWidget *slot = area->island(CanvasArea::Island::Preview);
    ASSERT_FALSE(dayList->isHidden());
    // Taken while the list is still showing, as the place the preview slot is compared with once
    // the list is hidden.
    const QRect listPlace = dayList->geometry();

    // The preview needs something to show and somewhere to stand: one selected card, the inspector
    // open and the preview island requested. All three are set before settling, so only the
    // combined result is checked.
    coordinator->selection().selectCardsOnCanvas({cards[0]});
    DocksTesting::setInspectorOpen(coordinator->docks(), true);
    ViewRequestsTesting::setPreviewIslandOpen(coordinator->viewRequests(), true);
    settle();
    ASSERT_FALSE(slot->isHidden());
    EXPECT_TRUE(dayList->isHidden());
    auto *island = slot->findChild<PreviewIsland *>();
    ASSERT_NE(island, nullptr);
    EXPECT_EQ(island->width(), int(PreviewIsland::calendarWidth));
    ASSERT_NE(island->backRow(), nullptr);
    // Where the day list stood, as high as the column allows.
    EXPECT_EQ(slot->geometry().topLeft(), listPlace.topLeft());
    // 800 is the height of the area made above; the column keeps reservedHeight of it for itself.
    EXPECT_EQ(slot->height(), 800 - int(CalendarPanelColumn::reservedHeight));

    // The row back closes the preview and brings the list back; outside a calendar the canvas's island returns.
    QTest::mouseClick(island->backRow(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(slot->isHidden());
    EXPECT_FALSE(dayList->isHidden());
    // Checks the request as well as the widgets, since a slot that was merely hidden would leave
    // the preview still asked for.
    EXPECT_FALSE(coordinator->viewRequests().previewIslandOpen());
}

TEST_F(CalendarComparePreviewTest, CompareTilesShowTheFilesOrSayTheyAreGone)
{
    const QString kept = writeFile(QStringLiteral("a.txt"), "first");
    const QString cardA = addCard(sessionId, addRef(sessionId, kept), 40, 40);
    // This path is never written, and the status is set to missing by hand before the session
    // opens, so the outcome does not wait on a scan noticing the absent file.
    const QString goneRef = addRef(sessionId, QDir(folder.path()).filePath(QStringLiteral("gone.txt")));
    queue->write([&](Database &db) { db.execute("UPDATE file_refs SET status = 'missing' WHERE id = ?", {goneRef}); });
    const QString cardB = addCard(sessionId, goneRef, 400, 40);
    const auto coordinator = open(sessionId);
    auto area = makeArea(coordinator, {1000, 700});
    coordinator->viewRequests().requestCompare({cardA, cardB});
    settle();
    // Tiles are read in the order the cards were requested: rows[0][0] belongs to cardA and
    // rows[0][1] to cardB.
    const QList<QList<CompareTile *>> rows = area->compareOverlay()->rows();
    ASSERT_EQ(rows.size(), 1);
    ASSERT_EQ(rows[0].size(), 2);
    // The cast gives null for any other widget class, so the assertion below also proves which
    // kind of content the tile holds.
    auto *preview = qobject_cast<FilePreviewView *>(rows[0][0]->content());
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->url(), QUrl::fromLocalFile(kept));
    auto *gone = qobject_cast<PreviewUnavailableView *>(rows[0][1]->content());
    ASSERT_NE(gone, nullptr);
    EXPECT_EQ(gone->status(), FileRefRecord::Status::Missing);

    // The preview's tile turns a spinner until the file has drawn; the unavailable view draws at once.
    ASSERT_NE(rows[0][0]->spinner(), nullptr);
    EXPECT_EQ(rows[0][1]->spinner(), nullptr);
    // Polls in steps of 20 ms, at most 500 times or about 10 seconds, and runs the event loop
    // during each step so that drawing can go on. The assertion after it tells a finished drawing
    // from a timeout.
    for (int waited = 0; !preview->isDrawn() && waited < 10000; waited += 20)
        QTest::qWait(20);
    ASSERT_TRUE(preview->isDrawn());
    EXPECT_FALSE(rows[0][0]->showsSpinner());

    // The content keeps inside the tile's rounded lower corners and fills the rest.
    for (QWidget *content : {rows[0][0]->content(), rows[0][1]->content()}) {
        const QRect area = content->rect();
        const QRegion shown = content->mask();
        // A widget without a mask reports an empty region, which would contain no corner and so
        // satisfy the two corner checks below for the wrong reason.
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_FALSE(shown.contains(area.bottomLeft()));
        EXPECT_FALSE(shown.contains(area.bottomRight()));
        EXPECT_TRUE(shown.contains(area.topLeft()));
        EXPECT_TRUE(shown.contains(area.center()));
        // QRect::bottom() is the last row inside the rectangle, so at a height of 100 this tests
        // row 98. Only the corners may be cut, not the whole lower edge.
        EXPECT_TRUE(shown.contains(QPoint(area.center().x(), area.bottom() - 1)));
    }
}

TEST_F(CalendarComparePreviewTest, PicturesOfTheCalendarColumnAndTheCompareOverlay)
{
    // Built once for both looks; each round of the loop opens the session again on the same five
    // cards.
    const QStringList cards = calendarWithFiles({QStringLiteral("周报_第9周.txt"), QStringLiteral("会议纪要.txt"),
                                                 QStringLiteral("预算表.csv"), QStringLiteral("设计稿说明.md"),
                                                 QStringLiteral("读书笔记.txt")});
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const ScopedAppearance appearance(dark);
        const QString tone = dark ? QStringLiteral("dark") : QStringLiteral("light");
        const auto coordinator = open(sessionId);
        auto area = makeArea(coordinator, {1280, 800});
        ASSERT_FALSE(area->island(CanvasArea::Island::CalendarDayList)->isHidden());
        shoot(*area, QStringLiteral("calendar_column_wide_") + tone);

        // Narrow with the inspector open: the tab bar over the day list.
        DocksTesting::setInspectorOpen(coordinator->docks(), true);
        area->resize(720, 800);
        settle();
        EXPECT_FALSE(area->island(CanvasArea::Island::CalendarTabs)->isHidden());
        shoot(*area, QStringLiteral("calendar_column_narrow_") + tone);
        // Closed again so that the compare picture is taken without the inspector.
        DocksTesting::setInspectorOpen(coordinator->docks(), false);

        area->resize(1280, 800);
        coordinator->viewRequests().requestCompare(cards);
        settle();
        // Five tiles break into two rows, where the two tiles of the test above fit in one.
        ASSERT_EQ(area->compareOverlay()->rows().size(), 2);
        shoot(*area, QStringLiteral("compare_overlay_five_") + tone);
        coordinator->viewRequests().closeCompare();
        // Destroyed by hand while the coordinator and the appearance are still alive, so that
        // settling can finish any cleanup before the next look is applied.
        area.reset();
        settle();
    }
}

} // namespace
} // namespace zelvo::test
