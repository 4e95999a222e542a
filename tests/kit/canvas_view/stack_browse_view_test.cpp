#include "kit/canvas_view/stack_browse_view.h"
#include "kit/base/clock.h"
#include "kit/vocabulary/kit_localization.h"

#include "tests/support/qstring_printer.h"

#include <QApplication>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iterator>

namespace zelvo {
namespace {

using BrowseItem = StackBrowseView::Item;

BrowseItem browseCard(int i, qint64 mtime = 100)
{
    FileRefRecord ref;
    ref.id = QStringLiteral("R%1").arg(i);
    ref.currentPath = QStringLiteral("/tmp/f%1.png").arg(i);
    ref.fileType = FileType::Image;
    ref.mtime = mtime;
    BrowseItem item;
    item.id = QStringLiteral("C%1").arg(i);
    item.name = QStringLiteral("f%1.png").arg(i);
    item.ref = ref;
    return item;
}

BrowseItem browseGroupItem(const char *id)
{
    BrowseItem item;
    item.id = QString::fromLatin1(id);
    item.kind = BrowseItem::Kind::Group;
    item.name = QStringLiteral("子组");
    item.memberCount = 3;
    return item;
}

QList<BrowseItem> browseCards(int count)
{
    QList<BrowseItem> items;
    for (int i = 0; i < count; ++i)
        items.append(browseCard(i));
    return items;
}

class StackBrowseViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_languages = KitLocalization::replaceUiLanguagesForTesting(QStringList{QStringLiteral("zh-Hans")});
        view.resize(560, 480); // the grid is 560 × 400: five columns, four visible rows
        view.grid()->setClock(clock);
        view.requestThumbnail = [this](const FileRefRecord &ref, std::function<void(std::optional<QImage>)> done) {
            requests.append(ref.id);
            pending.append({ref.id, std::move(done)});
            return [this, id = ref.id] { withdrawn.append(id); };
        };
        view.onActivate = [this](const BrowseItem &item, Qt::KeyboardModifiers modifiers) {
            events.append(QStringLiteral("activate %1 %2").arg(item.id).arg(int(modifiers)));
        };
        view.onOpen = [this](const BrowseItem &item) { events.append(QStringLiteral("open ") + item.id); };
        view.onClearSelection = [this] { events.append(QStringLiteral("clear")); };
        view.onPointerInteraction = [this] { ++pointerInteractions; };
        view.onBeginDrag = [this](const BrowseItem &item, QMouseEvent *, QWidget *, const QRectF &tile) {
            events.append(QStringLiteral("drag %1 %2,%3").arg(item.id).arg(tile.x()).arg(tile.y()));
        };
        view.show();
        QApplication::processEvents();
    }
    void TearDown() override { KitLocalization::replaceUiLanguagesForTesting(m_languages); }

    QWidget *gridViewport() const { return view.grid()->viewport(); }
    /// The centre of the tile at `index` in the grid's viewport.
    QPoint tileCentre(int index) const { return view.grid()->viewportTileRect(index).center().toPoint(); }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    // Before the view: its tiles take their requests back as it goes.
    QStringList withdrawn;
    StackBrowseView view;
    QStringList events;
    QStringList requests;
    QList<std::pair<QString, std::function<void(std::optional<QImage>)>>> pending;
    int pointerInteractions = 0;

private:
    std::optional<QStringList> m_languages;
};

TEST_F(StackBrowseViewTest, TilesExistOnlyForVisibleRowsAndAreReusedWhileScrolling)
{
    view.apply({QStringLiteral("组"), 500}, browseCards(500), true);
    ASSERT_EQ(view.grid()->columns(), 5);
    // Rows 0 to 3 show in the 400-point viewport, plus one row below.
    const QList<int> first = view.grid()->liveIndices();
    EXPECT_EQ(first.first(), 0);
    EXPECT_EQ(first.size(), 25);
    EXPECT_EQ(requests.size(), 25);
    const qsizetype created = view.grid()->createdTileCount();

    for (int y = 0; y < 20000; y += 350)
        view.grid()->verticalScrollBar()->setValue(y);
    const QList<int> later = view.grid()->liveIndices();
    // At the end (scrolled to 9620): rows 96 to 99 and one above.
    EXPECT_EQ(later.first(), 475);
    EXPECT_EQ(later.last(), 499);
    // Scrolling reuses pooled tiles: a handful more than one screenful were ever made.
    EXPECT_LE(view.grid()->createdTileCount(), created + 10);
    EXPECT_EQ(view.grid()->createdTileCount(), qsizetype(later.size()) + view.grid()->pooledTileCount());
}

// Thumbnails are asked for only by tiles in the range (the visible rows and one more), only once the grid rests
// after scrolling, and a tile that leaves the range takes its request back.
TEST_F(StackBrowseViewTest, OnlyTilesInRangeAskForThumbnailsAndRecycledTilesTakeTheirRequestsBack)
{
    view.apply({QStringLiteral("组"), 5000}, browseCards(5000), true);
    const auto idsOf = [](const QList<int> &indices) {
        QStringList ids;
        for (int index : indices)
            ids.append(QStringLiteral("R%1").arg(index));
        return ids;
    };
    // Opening asks at once, for the 25 tiles of rows 0 to 4.
    EXPECT_EQ(requests, idsOf(view.grid()->liveIndices()));
    ASSERT_EQ(requests.size(), 25);

    // A fast scroll through 700 rows, one step a frame, asks for nothing on the way; the tiles it passed took
    // their requests back.
    requests.clear();
    QScrollBar *bar = view.grid()->verticalScrollBar();
    for (int y = 0; y <= 70000; y += 350) {
        bar->setValue(y);
        clock->advance(std::chrono::milliseconds(16));
    }
    EXPECT_TRUE(requests.isEmpty());
    withdrawn.sort(Qt::CaseSensitive);
    QStringList opened = idsOf({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24});
    opened.sort(Qt::CaseSensitive);
    EXPECT_EQ(withdrawn, opened);

    // At rest the tiles now in range ask, top first.
    clock->advance(std::chrono::milliseconds(StackBrowseGrid::thumbnailRequestRestMs));
    const QList<int> live = view.grid()->liveIndices();
    EXPECT_EQ(requests, idsOf(live));

    // A step of one row asks for the row that came in; tiles that stayed keep their requests.
    requests.clear();
    withdrawn.clear();
    bar->setValue(bar->value() + 100);
    clock->advance(std::chrono::milliseconds(StackBrowseGrid::thumbnailRequestRestMs));
    const QList<int> after = view.grid()->liveIndices();
    QList<int> entered, left;
    std::copy_if(after.cbegin(), after.cend(), std::back_inserter(entered), [&](int i) { return !live.contains(i); });
    std::copy_if(live.cbegin(), live.cend(), std::back_inserter(left), [&](int i) { return !after.contains(i); });
    ASSERT_EQ(entered.size(), 5);
    EXPECT_EQ(requests, idsOf(entered));
    withdrawn.sort(Qt::CaseSensitive);
    QStringList leftIds = idsOf(left);
    leftIds.sort(Qt::CaseSensitive);
    EXPECT_EQ(withdrawn, leftIds);

    // A cached thumbnail shows while scrolling, without a request.
    QImage green(8, 8, QImage::Format_ARGB32);
    green.fill(Qt::green);
    view.cachedThumbnail = [&](const FileRefRecord &) -> std::optional<QImage> { return green; };
    requests.clear();
    bar->setValue(0);
    EXPECT_FALSE(view.grid()->tile(0)->image.isNull());
    clock->advance(std::chrono::milliseconds(StackBrowseGrid::thumbnailRequestRestMs));
    EXPECT_TRUE(requests.isEmpty());
}

TEST_F(StackBrowseViewTest, LateThumbnailsForReusedTilesAreDropped)
{
    view.apply({}, browseCards(200), true);
    ASSERT_FALSE(pending.isEmpty());
    auto [firstRef, firstDone] = pending.first();
    ASSERT_EQ(firstRef, QStringLiteral("R0"));
    // Tile 0 leaves the range and its tile is reused for another item before the image comes.
    view.grid()->verticalScrollBar()->setValue(5000);
    clock->advance(std::chrono::milliseconds(StackBrowseGrid::thumbnailRequestRestMs));
    EXPECT_TRUE(withdrawn.contains(QStringLiteral("R0")));
    QImage red(8, 8, QImage::Format_ARGB32);
    red.fill(Qt::red);
    firstDone(red);
    for (int index : view.grid()->liveIndices())
        EXPECT_TRUE(view.grid()->tile(index)->image.isNull()) << index;
    // A current request's image lands.
    const auto [ref, done] = pending.last();
    done(red);
    bool landed = false;
    for (int index : view.grid()->liveIndices())
        landed = landed || (view.grid()->tile(index)->item->ref->id == ref && !view.grid()->tile(index)->image.isNull());
    EXPECT_TRUE(landed);
    // No image: the placeholder stays.
    pending.at(pending.size() - 2).second(std::nullopt);
}

TEST_F(StackBrowseViewTest, CachedThumbnailsShowAtOnceAndUnavailableFilesAskForNone)
{
    QImage blue(8, 8, QImage::Format_ARGB32);
    blue.fill(Qt::blue);
    view.cachedThumbnail = [&](const FileRefRecord &ref) -> std::optional<QImage> {
        if (ref.id == QStringLiteral("R1"))
            return blue;
        return std::nullopt;
    };
    QList<BrowseItem> items = browseCards(3);
    items[2].ref->status = FileRefRecord::Status::Trashed;
    view.apply({}, items, true);
    EXPECT_FALSE(view.grid()->tile(1)->image.isNull());
    EXPECT_EQ(requests, QStringList{QStringLiteral("R0")});
}

TEST_F(StackBrowseViewTest, DisplayEqualItemsKeepTilesAndScrollButAChangedFileReloads)
{
    view.apply({}, browseCards(200), true);
    view.grid()->verticalScrollBar()->setValue(1000);
    clock->advance(std::chrono::milliseconds(StackBrowseGrid::thumbnailRequestRestMs));
    const qsizetype asked = requests.size();
    QList<BrowseItem> same = browseCards(200);
    same[0].ref->bookmarkData = QByteArray("ignored"); // not part of the key
    view.apply({QStringLiteral("新标题"), 200}, same, false);
    EXPECT_EQ(view.grid()->verticalScrollBar()->value(), 1000);
    EXPECT_EQ(requests.size(), asked);

    QList<BrowseItem> modified = browseCards(200);
    modified[50] = browseCard(50, 999); // row 10, in view
    view.apply({}, modified, false);
    EXPECT_GT(requests.size(), asked); // reloaded: the visible tiles ask again
    EXPECT_TRUE(requests.mid(asked).contains(QStringLiteral("R50")));
    view.apply({}, modified, true);
    EXPECT_EQ(view.grid()->verticalScrollBar()->value(), 0);
}

TEST_F(StackBrowseViewTest, HeaderAndFooterTexts)
{
    view.apply({QStringLiteral("照片"), 12, QStringLiteral("上级"), false, false}, browseCards(3), true);
    EXPECT_EQ(view.titleLabel()->text(), QStringLiteral("照片"));
    EXPECT_EQ(view.countLabel()->text(), QStringLiteral("12"));
    EXPECT_FALSE(view.backButton()->isHidden());
    EXPECT_EQ(view.backButton()->toolTip(), QStringLiteral("返回 上级"));
    EXPECT_TRUE(view.expandButton()->isHidden());
    EXPECT_TRUE(view.hintLabel()->isHidden());
    EXPECT_EQ(view.selectedLabel()->text(), QString());
    // Only card items count as selected.
    QList<BrowseItem> items = browseCards(3);
    items.append(browseGroupItem("G"));
    view.apply({QStringLiteral("照片"), 12}, items, true);
    view.updateSelection({QStringLiteral("C0"), QStringLiteral("C2"), QStringLiteral("G"), QStringLiteral("X")});
    EXPECT_EQ(view.selectedIds(), (QSet<QString>{QStringLiteral("C0"), QStringLiteral("C2")}));
    EXPECT_EQ(view.selectedLabel()->text(), QStringLiteral("已选 2 项"));
    EXPECT_TRUE(view.backButton()->isHidden());
    EXPECT_FALSE(view.expandButton()->isHidden());
    // Items going away drop their selection.
    view.apply({}, browseCards(1), true);
    EXPECT_EQ(view.selectedIds(), QSet<QString>{QStringLiteral("C0")});
}

TEST_F(StackBrowseViewTest, PressRules)
{
    QList<BrowseItem> items = browseCards(3);
    items.append(browseGroupItem("G"));
    view.apply({}, items, true);
    view.updateSelection({QStringLiteral("C1")});

    // An unselected card activates at once with its modifiers.
    QTest::mousePress(gridViewport(), Qt::LeftButton, Qt::ControlModifier, tileCentre(0));
    QTest::mouseRelease(gridViewport(), Qt::LeftButton, Qt::ControlModifier, tileCentre(0));
    // A selected card waits for the release.
    QTest::mousePress(gridViewport(), Qt::LeftButton, Qt::NoModifier, tileCentre(1));
    EXPECT_EQ(events, QStringList{QStringLiteral("activate C0 %1").arg(int(Qt::ControlModifier))});
    QTest::mouseRelease(gridViewport(), Qt::LeftButton, Qt::NoModifier, tileCentre(1));
    EXPECT_EQ(events.last(), QStringLiteral("activate C1 0"));
    // A selected card with Shift activates at once.
    events.clear();
    QTest::mousePress(gridViewport(), Qt::LeftButton, Qt::ShiftModifier, tileCentre(1));
    EXPECT_EQ(events, QStringList{QStringLiteral("activate C1 %1").arg(int(Qt::ShiftModifier))});
    QTest::mouseRelease(gridViewport(), Qt::LeftButton, Qt::ShiftModifier, tileCentre(1));
    // A group activates on release only.
    events.clear();
    QTest::mousePress(gridViewport(), Qt::LeftButton, Qt::NoModifier, tileCentre(3));
    EXPECT_TRUE(events.isEmpty());
    QTest::mouseRelease(gridViewport(), Qt::LeftButton, Qt::NoModifier, tileCentre(3));
    EXPECT_EQ(events, QStringList{QStringLiteral("activate G 0")});
    // Empty space clears; the gap between tiles is empty space.
    events.clear();
    QTest::mouseClick(gridViewport(), Qt::LeftButton, Qt::NoModifier, QPoint(110, 50));
    EXPECT_EQ(events, QStringList{QStringLiteral("clear")});
    EXPECT_GE(pointerInteractions, 5);
}

TEST_F(StackBrowseViewTest, DoubleClickOpensCardsOnly)
{
    QList<BrowseItem> items = browseCards(1);
    items.append(browseGroupItem("G"));
    view.apply({}, items, true);
    QTest::mouseDClick(gridViewport(), Qt::LeftButton, Qt::NoModifier, tileCentre(0));
    EXPECT_TRUE(events.contains(QStringLiteral("open C0")));
    events.clear();
    QTest::mouseDClick(gridViewport(), Qt::LeftButton, Qt::NoModifier, tileCentre(1));
    EXPECT_FALSE(events.join(' ').contains(QStringLiteral("open")));
}

TEST_F(StackBrowseViewTest, DragStartsOncePastFourPointsAndCancelsDeferredActivation)
{
    QList<BrowseItem> items = browseCards(3);
    items.append(browseGroupItem("G"));
    view.apply({}, items, true);
    view.updateSelection({QStringLiteral("C1")});
    QTest::mousePress(gridViewport(), Qt::LeftButton, Qt::NoModifier, tileCentre(1));
    const auto move = [&](QPoint to) {
        QMouseEvent event(QEvent::MouseMove, to, gridViewport()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(gridViewport(), &event);
    };
    move(tileCentre(1) + QPoint(3, 2)); // within 4 points
    EXPECT_TRUE(events.isEmpty());
    move(tileCentre(1) + QPoint(5, 0));
    move(tileCentre(1) + QPoint(30, 0));
    EXPECT_EQ(events, QStringList{QStringLiteral("drag C1 112,12")});
    QTest::mouseRelease(gridViewport(), Qt::LeftButton, Qt::NoModifier, tileCentre(1) + QPoint(30, 0));
    EXPECT_EQ(events.size(), 1); // no activation after a drag
    // A group tile never drags.
    events.clear();
    QTest::mousePress(gridViewport(), Qt::LeftButton, Qt::NoModifier, tileCentre(3));
    move(tileCentre(3) + QPoint(30, 0));
    EXPECT_TRUE(events.isEmpty());
    // The pressed item went away before the release: nothing more.
    view.apply({}, browseCards(2), false);
    QTest::mouseRelease(gridViewport(), Qt::LeftButton, Qt::NoModifier, tileCentre(3));
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(StackBrowseViewTest, ScrollToItemRevealsItsRow)
{
    view.apply({}, browseCards(500), true);
    EXPECT_TRUE(view.scrollToItem(QStringLiteral("C250")));
    const QRectF tile = view.grid()->viewportTileRect(250);
    EXPECT_GE(tile.top(), 0);
    EXPECT_LE(tile.bottom(), gridViewport()->height());
    EXPECT_TRUE(view.grid()->tile(250));
    EXPECT_FALSE(view.scrollToItem(QStringLiteral("nope")));
}

} // namespace
} // namespace zelvo
