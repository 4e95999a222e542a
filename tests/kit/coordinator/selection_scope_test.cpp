// The scope an AI request reads of the selection: the files of the chosen cards, the block the selection lies in,
// and the block target a natural-language request carries while it is in flight.

#include "editing_fixture.h"

#include "kit/coordinator/selection/selection.h"

#include <QSignalSpy>

namespace zelvo::test {
namespace {

class SelectionScopeTest : public EditingFixture
{
protected:
    Selection &s() { return c().selection(); }
};

TEST_F(SelectionScopeTest, TheFilesOfTheChosenCards)
{
    const QString group = namedGroup("G");
    const QString refA = addRef("/f/a.pdf");
    const QString refB = addRef("/f/b.pdf");
    // a1 and a2 are two cards of one file, one inside the group and one loose, so a count of cards
    // and a count of files give different answers.
    const QString a1 = addCard(refA, group, 20, 60);
    const QString a2 = addCard(refA, {}, 0, 600);
    const QString b = addCard(refB, {}, 300, 600);
    // An unset override means that the current selection is read, while a set one replaces it even
    // when empty. Ids without a card are passed over in both.
    const struct
    {
        const char *name;
        QSet<QString> selected;
        std::optional<QSet<QString>> override;
        QSet<QString> expected;
    } cases[] = {
        {"nothing selected", {}, std::nullopt, {}},
        {"the selected cards", {a1, b}, std::nullopt, {refA, refB}},
        {"two cards of one file give it once", {a1, a2}, std::nullopt, {refA}},
        {"the override in place of the selection", {a1}, QSet<QString>{b}, {refB}},
        {"an empty override is no card", {a1, b}, QSet<QString>{}, {}},
        {"override ids not on the canvas", {a1}, QSet<QString>{"GONE", "ALSO-GONE"}, {}},
        {"selected ids without a card give nothing", {"GONE", b}, std::nullopt, {refB}},
    };
    for (const auto &scope : cases) {
        SCOPED_TRACE(scope.name);
        // Selecting replaces the cards of the row before, so the rows do not add up even though
        // they share one fixture.
        s().selectCards(scope.selected);
        EXPECT_EQ(s().selectedFileRefIds(scope.override), scope.expected);
    }
}

TEST_F(SelectionScopeTest, TheBlockOfTheWholeSelection)
{
    // Membership comes from the parent argument; the rectangles agree with it, each child lying
    // inside its block. For example Mon spans 20 to 320 across and 550 to 850 down, within the
    // calendar's 0 to 800 and 500 to 900.
    const QString flow = namedGroup("Stages", {}, QRectF(0, 0, 800, 400), "flow");
    const QString inFlow = namedGroup("Drafts", flow, QRectF(20, 50, 300, 300));
    const QString calendar = namedGroup("Days", {}, QRectF(0, 500, 800, 400), "calendar");
    const QString dayA = namedGroup("Mon", calendar, QRectF(20, 550, 300, 300));
    const QString dayB = namedGroup("Tue", calendar, QRectF(400, 550, 300, 300));
    const QString plain = namedGroup("Plain", {}, QRectF(1000, 0, 400, 400));
    const QString draft = addCard(addRef("/f/draft.pdf"), inFlow, 40, 100);
    const QString monday = addCard(addRef("/f/mon.pdf"), dayA, 40, 600);
    const QString loose = addCard(addRef("/f/loose.pdf"), {}, 0, 1200);
    // Every chosen item has to lead to the same block. Mon and Tue both climb to the calendar,
    // while Mon with Drafts ends in two blocks and gives none. In the last row the draft alone
    // would give the flow, but the override looks only at monday, which leads through Mon to the
    // calendar.
    const struct
    {
        const char *name;
        std::optional<QString> group;
        QSet<QString> cards;
        QSet<QString> spatial;
        std::optional<QSet<QString>> override;
        std::optional<QString> expected;
    } cases[] = {
        {"a group nested one level in a flow block", inFlow, {}, {}, std::nullopt, flow},
        {"a plain top-level group", plain, {}, {}, std::nullopt, std::nullopt},
        {"a marquee over two days of one calendar", std::nullopt, {}, {dayA, dayB}, std::nullopt, calendar},
        {"a marquee over groups of two blocks", std::nullopt, {}, {dayA, inFlow}, std::nullopt, std::nullopt},
        {"cards inside the flow", std::nullopt, {draft}, {}, std::nullopt, flow},
        {"one loose card among them", std::nullopt, {draft, loose}, {}, std::nullopt, std::nullopt},
        {"the override's cards in place of the selection", std::nullopt, {draft}, {}, QSet<QString>{monday},
         calendar},
    };
    for (const auto &scope : cases) {
        SCOPED_TRACE(scope.name);
        // Each row writes all three fields, empty ones included, so that nothing left from the row
        // before can decide the answer.
        s().selectCards(scope.cards);
        s().selectGroup(scope.group);
        s().selectSpatialGroups(scope.spatial);
        EXPECT_EQ(s().currentSelectedBlockId(scope.override), scope.expected);
    }

    // A link lies in no block, whatever else is selected.
    s().selectCards({draft});
    // With the group unset and the draft card selected, the answer would be the flow, as in the
    // table above, so only the link can account for nullopt.
    s().selectGroup(std::nullopt);
    s().selectAssociationId(QStringLiteral("LINK"));
    EXPECT_EQ(s().currentSelectedBlockId(), std::nullopt);
}

TEST_F(SelectionScopeTest, TheBlockTargetFlightIsObserved)
{
    EXPECT_EQ(s().nlBlockTargetFlight(), std::nullopt);
    EXPECT_TRUE(Selection::isObserved(Selection::Field::nlBlockTargetFlight));
    // Attached after the first reads, so the spy counts just the writes made below.
    QSignalSpy spy(&s(), &Selection::fieldChanged);

    // The two flights used here differ in shape: this one has no text and names a block, while the
    // next has the request's text and no block.
    const NLBlockTargetFlight search{std::nullopt, QStringLiteral("B1")};
    s().recordNLBlockTargetFlight(search);
    s().recordNLBlockTargetFlight(search);
    // Has to stop the test on failure, since the next line reads the first recorded signal and
    // needs one to exist.
    ASSERT_EQ(spy.size(), 1) << "writing the same flight again notifies nobody";
    EXPECT_EQ(spy.at(0).at(0).value<Selection::Field>(), Selection::Field::nlBlockTargetFlight);

    s().recordNLBlockTargetFlight(NLBlockTargetFlight{QStringLiteral("把草稿排进阶段"), std::nullopt});
    EXPECT_EQ(s().nlBlockTargetFlight(), (NLBlockTargetFlight{QStringLiteral("把草稿排进阶段"), std::nullopt}));
    s().recordNLBlockTargetFlight(std::nullopt);
    EXPECT_EQ(s().nlBlockTargetFlight(), std::nullopt);
    // Three changes in all: the first flight, its replacement and the clearing. The repeated write
    // added none.
    EXPECT_EQ(spy.size(), 3);
}

} // namespace
} // namespace zelvo::test
