// The search results island over a fake model: its states, list heights, rows, keys and the screenshots.

#include "app/chrome/search_results_island.h"
#include "app/chrome/search_results_list_layout.h"
#include "app/chrome/search_results_localization.h"
#include "tests/app/window/window_widget_support.h"
#include "tests/support/qstring_printer.h"

#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

// Builds a result from pairs of space id and hit count, in the order given. Hit ids are the space
// id and a running number, so {"A", 2} gives "A-0" and "A-1", and the tests find rows by these
// ids. A count of 0 still adds a section, one without hits.
CrossSpaceSearchResult searchIslandResult(const QList<std::pair<QString, int>> &sections)
{
    CrossSpaceSearchResult result;
    for (const auto &[space, count] : sections) {
        CrossSpaceSearchResult::Section section;
        section.space.id = space;
        section.space.name = QStringLiteral("空间 ") + space;
        for (int i = 0; i < count; ++i) {
            CrossSpaceSearchResult::Hit hit;
            hit.id = space + QStringLiteral("-%1").arg(i);
            hit.name = QStringLiteral("Report %1.pdf").arg(i);
            hit.directory = QStringLiteral("Documents");
            hit.fileType = FileType::Doc;
            section.hits.append(hit);
        }
        result.sections.append(section);
    }
    return result;
}

/// Changes the hit at `place` of `section` by `edit`.
template<typename Edit>
void editHit(CrossSpaceSearchResult::Section &section, qsizetype place, Edit edit)
{
    // at() gives read-only access, so the edit works on a copy; without replace() the section
    // would stay as it was. `place` must be an index that exists.
    CrossSpaceSearchResult::Hit hit = section.hits.at(place);
    edit(hit);
    section.hits.replace(place, hit);
}

/// The session's state as the test sets it, and what the island asked.
class FakeIslandModel final : public SearchResultsIslandModel
{
public:
    State state;
    // One line of text for each request, in order, so that a test can compare the whole sequence
    // at once.
    QStringList calls;

    // Derives canToggleOtherResults from the other fields, so a value a test sets for it is
    // overwritten. Twelve hits allow the toggle when idle, but not during a search or after a
    // failure.
    State searchState() const override
    {
        State s = state;
        s.canToggleOtherResults = s.results.count() > 0 && !s.isSearching && !s.queryFailed;
        return s;
    }
    // The requests are only logged and change nothing in `state`. A test that wants their effect
    // sets the state itself and calls refresh().
    void toggleOtherResults() override { calls.append(QStringLiteral("toggle")); }
    void expandSection(const QString &spaceId) override { calls.append(QStringLiteral("expand ") + spaceId); }
    void moveFocus(int step) override { calls.append(QStringLiteral("move %1").arg(step)); }
    void returnFocusToField() override { calls.append(QStringLiteral("field")); }
    void goTo(const QString &spaceId, const QString &hitId) override
    {
        calls.append(QStringLiteral("go %1 %2").arg(spaceId, hitId));
    }
    void goToFocused() override { calls.append(QStringLiteral("go focused")); }
};

// A hit is 40 high, a section header and a show-all row 28 each, and a fixed 8 is added once. A
// folded section lists at most five hits, and the height is capped at 355 while the number of rows
// is not.
TEST(SearchResultsListLayout, HeightsAreArithmeticOverCounts)
{
    struct Case
    {
        const char *name;
        QList<std::pair<QString, int>> sections;
        QSet<QString> expanded;
        qreal height;
        int rows;
    };
    // Seven and three folded are 5 + 3 hits, two headers and one show-all row: 320 + 84 + 8 = 412,
    // cut to 355, with 11 rows. Unfolding the seven gives 400 + 56 + 8 = 464 and 12 rows, cut to
    // the same height. The step from five hits to six adds only a show-all row, 236 to 264.
    const Case cases[] = {
        {"one section of two", {{"A", 2}}, {}, 40 * 2 + 28 * 1 + 8, 3},
        {"7 and 3, folded: capped", {{"A", 7}, {"B", 3}}, {}, 355, 1 + 5 + 1 + 1 + 3},
        {"7 unfolded and 3: capped", {{"A", 7}, {"B", 3}}, {u"A"_qs}, 355, 1 + 7 + 1 + 3},
        {"exactly five: no show-all", {{"A", 5}}, {}, 40 * 5 + 28 + 8, 6},
        {"six: five and show-all", {{"A", 6}}, {}, 40 * 5 + 28 * 2 + 8, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const CrossSpaceSearchResult result = searchIslandResult(c.sections);
        EXPECT_EQ(SearchResultsListLayout::listHeight(result, c.expanded), c.height);
        EXPECT_EQ(SearchResultsListLayout::rows(result, c.expanded).size(), c.rows);
    }
    // Uncapped, the two examples would be 412 and 464.
    const CrossSpaceSearchResult both = searchIslandResult({{"A", 7}, {"B", 3}});
    EXPECT_EQ(40 * 8 + 28 * 3 + 8, 412);
    EXPECT_LT(SearchResultsListLayout::listHeight(both, {}), 412);
}

// Runs the island through the session's states. A failure outranks a running search, a search
// outranks the count, and the list needs both a usable toggle and the expanded flag.
TEST(SearchResultsIsland, TopRowFollowsTheSessionState)
{
    struct Case
    {
        const char *name;
        bool failed;
        bool searching;
        int hits;
        bool expanded;
        QString text;
        bool toggle;
        bool list;
    };
    const QString count12 = SearchResultsLocalization::otherCount(12);
    const Case cases[] = {
        {"no hits", false, false, 0, false, u"其他空间没有"_qs, false, false},
        {"searching hides the list", false, true, 12, true, u"搜索中…"_qs, false, false},
        {"failure wins over searching", true, true, 0, true, u"暂时无法搜索"_qs, false, false},
        {"hits, folded", false, false, 12, false, count12, true, false},
        {"hits, unfolded", false, false, 12, true, count12, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeIslandModel model;
        model.state.queryFailed = c.failed;
        model.state.isSearching = c.searching;
        model.state.results = searchIslandResult({{"A", c.hits}});
        // A count of 0 would leave section "A" standing without hits; this case is meant to have
        // no sections at all.
        if (c.hits == 0)
            model.state.results = {};
        model.state.otherResultsExpanded = c.expanded;
        SearchResultsIsland island(model);
        // isVisible() is false for every child until the island itself is shown, so the checks
        // below need this.
        island.show();
        EXPECT_EQ(SearchResultsIslandText::countLabel(model.searchState()), c.text);
        EXPECT_EQ(island.toggle()->isVisible(), c.toggle);
        // The toggle and the status text share the top row and exclude each other.
        EXPECT_EQ(island.statusText()->isVisible(), !c.toggle);
        EXPECT_EQ(island.list()->isVisible(), c.list);
        EXPECT_EQ(island.keyHint()->isVisible(), c.list);
        if (!c.toggle) {
            EXPECT_EQ(island.statusText()->text(), c.text);
            EXPECT_EQ(island.statusText()->objectName(), u"search.otherCount");
            // Without a toggle there is no list either, and the island shrinks to its top row.
            EXPECT_EQ(island.height(), 36);
        }
    }
}

// The range is a start and a length, as mid() takes them. A label in which the number does not
// occur gives no range.
TEST(SearchResultsIsland, CountDigitsAreEmphasised)
{
    const QString label = SearchResultsLocalization::otherCount(12);
    const auto digits = SearchResultsIslandText::emphasizedDigits(label, 12);
    ASSERT_TRUE(digits);
    EXPECT_EQ(label.mid(digits->first, digits->second), u"12");
    EXPECT_FALSE(SearchResultsIslandText::emphasizedDigits(QStringLiteral("none"), 12));
}

TEST(SearchResultsIsland, RowsShowAllAndBadges)
{
    FakeIslandModel model;
    model.state.results = searchIslandResult({{"A", 7}, {"B", 3}});
    CrossSpaceSearchResult::Space other;
    other.id = QStringLiteral("C");
    other.name = QStringLiteral("照片");
    CrossSpaceSearchResult::Space another = other;
    another.id = QStringLiteral("D");
    another.name = QStringLiteral("旅行");
    // Only A-0 is also held by other spaces; A-1 stays unchanged to show that a badge is not given
    // to its neighbours.
    editHit(model.state.results.sections[0], 0, [&](CrossSpaceSearchResult::Hit &hit) {
        hit.otherSpaces = {other, another};
    });
    model.state.otherResultsExpanded = true;
    SearchResultsIsland island(model);
    island.show();
    QWidget *root = &island;
    // Five of seven hits, three more, two headers and a show-all row would be 412, so the cap
    // applies.
    EXPECT_EQ(island.list()->height(), 355);
    EXPECT_TRUE(test::findByIdentifier<QAbstractButton>(root, u"search.expand.A"_qs));
    EXPECT_FALSE(test::findByIdentifier<QAbstractButton>(root, u"search.expand.B"_qs));
    // Folded, section A ends at its fifth hit, A-4. B has three hits and needs no show-all row.
    EXPECT_TRUE(test::findByIdentifier<QAbstractButton>(root, u"search.hit.A-4"_qs));
    EXPECT_FALSE(test::findByIdentifier<QAbstractButton>(root, u"search.hit.A-5"_qs));
    // Only a hit held by other spaces has a badge; its help names both.
    auto *badge = test::findByIdentifier<QToolButton>(root, u"search.badge.A-0"_qs);
    ASSERT_TRUE(badge);
    EXPECT_TRUE(badge->toolTip().contains(u"照片") && badge->toolTip().contains(u"旅行"));
    EXPECT_FALSE(test::findByIdentifier<QToolButton>(root, u"search.badge.A-1"_qs));

    test::findByIdentifier<QAbstractButton>(root, u"search.expand.A"_qs)->click();
    // The badge names the spaces C and D, but clicking it goes to the hit in its own section's
    // space, which is why "go A A-0" is expected.
    badge->click();
    test::findByIdentifier<QAbstractButton>(root, u"search.hit.B-2"_qs)->click();
    EXPECT_EQ(model.calls, (QStringList{u"expand A"_qs, u"go A A-0"_qs, u"go B B-2"_qs}));

    // The session unfolds the section: seven rows, no show-all.
    model.state.expandedSections = {QStringLiteral("A")};
    // The island does not notice a changed state by itself; refresh() makes it read the model
    // again.
    island.refresh();
    EXPECT_TRUE(test::findByIdentifier<QAbstractButton>(root, u"search.hit.A-6"_qs));
    EXPECT_FALSE(test::findByIdentifier<QAbstractButton>(root, u"search.expand.A"_qs));
}

// Setting a focused hit in the model and refreshing moves the keyboard to the list, and clearing
// the hit takes it away again. In between, each key has to turn into one request to the model.
TEST(SearchResultsIsland, TheListTakesTheKeyboardWhileAHitIsFocused)
{
    FakeIslandModel model;
    model.state.results = searchIslandResult({{"A", 3}});
    model.state.otherResultsExpanded = true;
    QWidget window;
    // The search field the keyboard returns to.
    auto *field = new QLineEdit(&window);
    // Asked for before the window is shown; Qt remembers the choice and gives the field the focus
    // once the window is active.
    field->setFocus();
    auto *island = new SearchResultsIsland(model, &window);
    island->move(0, 40);
    window.show();
    window.activateWindow();
    // A widget has keyboard focus only in an active window, so without this wait the focus checks
    // could fail for an unrelated reason.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_FALSE(island->listFocused());
    model.state.focusedResultID = QStringLiteral("A-1");
    island->refresh();
    EXPECT_TRUE(island->listFocused());
    // The keys go straight to the list. Focus stays where it is between them, because the fake
    // only logs the moves.
    for (const auto key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_Escape, Qt::Key_Return})
        QTest::keyClick(island->list(), key);
    EXPECT_EQ(model.calls, (QStringList{u"move 1"_qs, u"move -1"_qs, u"field"_qs, u"go focused"_qs}));
    model.state.focusedResultID.reset();
    island->refresh();
    EXPECT_FALSE(island->listFocused());
}

// Returns the ids of the hit rows that exist as widgets at this moment, which may be far fewer
// than the hits in the model. The prefix "search.hit." is 11 characters long, so mid(11) leaves
// the id.
QStringList searchIslandBuiltHits(QWidget *island)
{
    QStringList ids;
    for (QAbstractButton *button : island->findChildren<QAbstractButton *>())
        if (button->objectName().startsWith(u"search.hit."))
            ids.append(button->objectName().mid(11));
    return ids;
}

// With 10003 hits a widget for each would be too many. The test moves through the list by focus
// and by scroll bar, and checks each time that the wanted row exists, is in view, and that few
// others were built.
TEST(SearchResultsIsland, AHugeSectionBuildsOnlyTheRowsNearTheVisiblePart)
{
    FakeIslandModel model;
    model.state.results = searchIslandResult({{"A", 10000}, {"B", 3}});
    model.state.expandedSections = {QStringLiteral("A")};
    model.state.otherResultsExpanded = true;
    QWidget window;
    window.resize(380, 480);
    auto *island = new SearchResultsIsland(model, &window);
    window.show();
    test::settle();
    QScrollBar *bar = island->list()->verticalScrollBar();
    // The scroll range covers all rows, built or not: 28 + 400000 + 28 + 120 + 8 = 400184 of
    // content, less the visible 355, is 399829.
    EXPECT_EQ(bar->maximum(), 28 + 40 * 10000 + 28 + 40 * 3 + 8 - 355);
    struct Case
    {
        const char *name;
        std::optional<int> scrollTo;
        std::optional<QString> focus;
        QString visibleHit;
    };
    // The order counts, as each case starts from the scroll position the last one left. A-4990
    // lies ten rows or 400 above A-5000, more than the visible 355, so showing it takes a real
    // move upwards.
    const Case cases[] = {
        {"at the top", std::nullopt, std::nullopt, u"A-0"_qs},
        {"focus far down", std::nullopt, u"A-5000"_qs, u"A-5000"_qs},
        {"focus back up", std::nullopt, u"A-4990"_qs, u"A-4990"_qs},
        {"scrolled to the end", bar->maximum(), std::nullopt, u"B-2"_qs},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        model.state.focusedResultID = c.focus;
        island->refresh();
        // The bar moves after the refresh, so the position set here is the one the rows are
        // checked against.
        if (c.scrollTo)
            bar->setValue(*c.scrollTo);
        test::settle();
        const QStringList built = searchIslandBuiltHits(island);
        // The visible part holds about nine rows; a list height of margin on each side, no more.
        EXPECT_LE(built.size(), 3 * 355 / 28 + 2);
        EXPECT_TRUE(built.contains(c.visibleHit)) << built.join(u' ').toStdString();
        auto *row = test::findByIdentifier<QAbstractButton>(island, u"search.hit."_qs + c.visibleHit);
        ASSERT_TRUE(row);
        // Measured from the top of the visible part, not of the whole content, where A-5000 lies
        // at about 28 + 40 * 5000 = 200028.
        const QRect inViewport(row->mapTo(island->list()->viewport(), QPoint(0, 0)), row->size());
        EXPECT_GE(inViewport.top(), 0);
        EXPECT_LE(inViewport.bottom(), island->list()->viewport()->height());
        EXPECT_EQ(row->width(), island->list()->viewport()->width() - 8);
    }
    // A row built by scrolling still goes to its hit.
    test::findByIdentifier<QAbstractButton>(island, u"search.hit.B-2"_qs)->click();
    EXPECT_EQ(model.calls.last(), u"go B B-2");
}

// Saves one light and one dark picture with the unusual rows in a single list. Only the saving is
// checked, so a change in looks does not fail the test.
TEST(SearchResultsIsland, Screenshots)
{
    for (const bool dark : {false, true}) {
        // Set before any widget is made and kept for the whole pass, so the window is built and
        // pictured in one appearance.
        test::ScopedAppearance appearance(dark);
        FakeIslandModel model;
        model.state.results = searchIslandResult({{"A", 7}, {"B", 2}});
        model.state.results.sections[0].space.color = QStringLiteral("#4A90E2");
        model.state.results.sections[1].space.isArchived = true;
        // A reference into the list of sections: adding or removing sections while it is in use
        // could leave it dangling.
        CrossSpaceSearchResult::Section &first = model.state.results.sections[0];
        // This hit matches in its summary and not only by name; it is also the focused one below,
        // so one row shows both.
        editHit(first, 1, [](CrossSpaceSearchResult::Hit &hit) {
            hit.match = CrossSpaceSearchResult::Match{CrossSpaceSearchResult::Field::Summary,
                                                      QStringLiteral("季度报告的摘要：收入增长，report 里写明了下一步。")};
        });
        // Copies the second section's space, so this has to come after that space was marked as
        // archived.
        editHit(first, 0, [&](CrossSpaceSearchResult::Hit &hit) {
            hit.otherSpaces = {model.state.results.sections[1].space};
        });
        // A title far wider than the row: elided with its match in view.
        editHit(first, 2, [](CrossSpaceSearchResult::Hit &hit) {
            hit.name = QStringLiteral("2024 年第三季度各部门预算执行情况汇总与 report 附表（最终修订版）.xlsx");
        });
        // Each name here contains the word when case is ignored, "Report 3.pdf" as well as the
        // long title.
        model.state.query = QStringLiteral("report");
        model.state.otherResultsExpanded = true;
        model.state.focusedResultID = QStringLiteral("A-1");
        QWidget window;
        window.resize(380, 480);
        auto *island = new SearchResultsIsland(model, &window);
        island->move(20, 20);
        window.show();
        test::settle();
        EXPECT_TRUE(test::saveScreenshot(&window, dark ? u"search_results_island_dark"_qs
                                                       : u"search_results_island_light"_qs));
    }
}

} // namespace
} // namespace zelvo
