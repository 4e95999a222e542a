/*
 * Builds card layers, feeds them file records and checks what they report and paint as a card, a
 * calendar row or a thumbnail tile. A typical test makes a blank layer with card(), pushes facts
 * in through applyCard, applyRow or applyTile, changes one thing, and then compares frames,
 * colours, counters or rendered pixels. Where an exact picture matters, the expected image comes
 * from a second layer that was given the final state directly, not from a stored file. The
 * counters fullApplyCount and statusApplyCount tell which way an apply took. Tests driven by a
 * table make a new layer for each case, so nothing carries over between cases.
 */
#include "canvas_view_fixtures.h"

#include "kit/canvas_view/appearance_reentry.h"
#include "kit/canvas_view/card_layer.h"
#include "kit/vocabulary/design_tokens.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <functional>

namespace zelvo {
namespace {

using namespace testing_canvas_view;
using Mode = CardRecord::DisplayMode;
using Status = FileRefRecord::Status;
using Interaction = CardLayer::InteractionState;

// Holds what the layers of one test share. Each layer keeps a pointer to the driver in this
// fixture, and the layers are locals of the test body, so they are gone before the driver is.
class CardLayerTest : public ::testing::Test
{
protected:
    // Time moves only when a test advances the clock and ticks the driver, so an animation neither
    // runs nor ends by itself.
    ManualDriver manual;
    // Pins the look to Light for the whole test, so colours and images do not depend on the
    // machine. Tests that need Dark open a scope of their own in an inner block.
    AppearanceScope light{Appearance::Light};

    // The fixed measurer makes text widths the same everywhere, which the exact pill and label
    // frames rely on: "2" is 6 wide and "1:05" is 24. The title is only what the card is named;
    // the path and type come later from the applied record, so a card titled "report.pdf" may well
    // show "/a/b.txt".
    std::unique_ptr<CardLayer> card(const QString &title = QStringLiteral("report.pdf"))
    {
        return std::make_unique<CardLayer>(QStringLiteral("C1"), title, &manual.driver, fixedMeasurer());
    }
    // The arguments of apply() run: record, mode, pending move, calendar row, row size, tile, tile
    // duration. This helper leaves both the row and the tile flag off, which gives the plain card.
    static void applyCard(CardLayer &layer, const FileRefRecord &ref, Mode mode = Mode::Normal, bool pending = false)
    {
        layer.apply(ref, mode, pending, false, std::nullopt, false, std::nullopt);
    }
    // Sets the calendar-row flag. Without a size the layer falls back to its own row size, 126 ×
    // 28.
    static void applyRow(CardLayer &layer, const FileRefRecord &ref, std::optional<QSizeF> size = std::nullopt)
    {
        layer.apply(ref, Mode::Normal, false, true, size, false, std::nullopt);
    }
    // Sets the tile flag. Leaving the duration out passes none on, which also takes away a
    // duration given by an earlier apply.
    static void applyTile(CardLayer &layer, const FileRefRecord &ref, std::optional<QString> duration = std::nullopt)
    {
        layer.apply(ref, Mode::Normal, false, false, std::nullopt, true, duration);
    }
};

// Pins the starting values that later tests build on. Note that the space count starts at 1 and
// not 0, since a card is in one space before anything is said about it.
TEST_F(CardLayerTest, NewLayerIsBlank)
{
    const auto layer = card();
    EXPECT_EQ(layer->thumbnailGeneration, 0);
    EXPECT_FALSE(layer->hasPendingThumbnailRequest());
    EXPECT_FALSE(layer->appliedThumbnailKey());
    EXPECT_EQ(layer->displayMode(), Mode::Normal);
    EXPECT_FALSE(layer->isThumbnailTile());
    EXPECT_FALSE(layer->hasThumbnail());
    EXPECT_FALSE(layer->typePlaceholder());
    EXPECT_FALSE(layer->calendarFilePath());
    EXPECT_FALSE(layer->calendarFileType());
    EXPECT_EQ(layer->overlapPeekLayerCount(), 0);
    EXPECT_EQ(layer->overlapPeekCount(), 0);
    EXPECT_FALSE(layer->isPending());
    EXPECT_EQ(layer->spaceCount(), 1);
    EXPECT_EQ(layer->associationCount(), 0);
    EXPECT_EQ(layer->currentInteraction(), Interaction::Normal);
    EXPECT_FLOAT_EQ(layer->statusOpacity(), 1);
    EXPECT_FALSE(layer->currentStatusPresentation());
    EXPECT_FALSE(layer->searchDimmed());
    EXPECT_FALSE(layer->isMediaPlaying());
    EXPECT_FALSE(layer->hasAppliedKey());
    EXPECT_EQ(layer->renderedAppearance(), Appearance::Light);
    EXPECT_EQ(layer->appearanceHost, nullptr);
    // The optional parts are made only when first needed, so on a new layer each of these is still
    // empty. Taking their addresses in one braced list works only while the accessors return
    // references to one and the same type.
    for (const auto *part : {&layer->referenceGlyph(), &layer->badgeLayer(), &layer->selectionOverlay(),
                             &layer->spacePillLayer(), &layer->linkPillLayer(), &layer->portLayer(),
                             &layer->peerOverlay(), &layer->dockCoverageOverlay(), &layer->playBadgeLayer(),
                             &layer->tileNameTag(), &layer->tileDurationBackground(), &layer->calendarIcon()})
        EXPECT_FALSE(*part);
    // The frame has a size before any apply: 116 of thumbnail plus 30 for the title strip gives
    // 146.
    EXPECT_EQ(layer->modelFrame().size(), QSizeF(162, 146));
}

// A normal card is 162 wide and its thumbnail is width divided by aspect, held between 90 and 320.
// An aspect of 10 gives 16.2 and is raised to 90; 0.1 gives 1620 and is cut to 320; 1.0 gives 162.
// The title strip adds 30, so these cards are 120, 350 and 192 high. No aspect, or an aspect of 0
// that cannot be divided by, gives the default 116.
TEST_F(CardLayerTest, CardSizeFollowsAspectRatioAndDisplayMode)
{
    struct Case
    {
        std::optional<double> aspect;
        Mode mode;
        QSizeF size;
        double thumb;
    };
    const Case cases[] = {
        {std::nullopt, Mode::Normal, {162, 146}, 116}, {std::nullopt, Mode::Preview, {480, 670}, 640},
        {10.0, Mode::Normal, {162, 120}, 90},          {0.1, Mode::Normal, {162, 350}, 320},
        {1.0, Mode::Normal, {162, 192}, 162},          {0.0, Mode::Normal, {162, 146}, 116},
    };
    for (const Case &c : cases) {
        const auto layer = card();
        applyCard(*layer, fileRef(QStringLiteral("R"), QStringLiteral("/a/b.png"), FileType::Image, Status::Ok,
                                  c.aspect),
                  c.mode);
        EXPECT_EQ(layer->boundsSize(), c.size) << c.aspect.value_or(-1);
        EXPECT_EQ(layer->thumbLayer().frame, QRectF(0, 0, c.size.width(), c.thumb));
        // Divider and title hang off the thumbnail's height, so they must move with it. With a
        // thumbnail of 90 the divider sits at 90 and the title at 97, with 9 free on either side.
        EXPECT_EQ(layer->dividerLayer().frame, QRectF(0, c.thumb, c.size.width(), 0.5));
        EXPECT_EQ(layer->titleLayer().frame, QRectF(9, c.thumb + 7, c.size.width() - 18, 16));
    }
}

// Follows the full-apply counter through the three outcomes: same facts leave it at 1, a changed
// fact makes it 2, and facts forgotten by clearStaleThumbnail() make it 3 although the input did
// not change.
TEST_F(CardLayerTest, RepeatedApplyWithTheSameInputsOnlyRefreshesOpacity)
{
    const auto layer = card();
    const FileRefRecord ref = fileRef(QStringLiteral("R"), QStringLiteral("/a/b.txt"));
    applyCard(*layer, ref);
    ASSERT_TRUE(layer->typePlaceholder());
    EXPECT_EQ(layer->fullApplyCount(), 1);
    layer->setSearchDimmed(true);
    applyCard(*layer, ref);
    EXPECT_EQ(layer->fullApplyCount(), 1);
    // The dimming was set between the two applies, so this also shows that the short way does not
    // put the opacity back to 1.
    EXPECT_DOUBLE_EQ(layer->opacity(), 0.25);
    applyCard(*layer, ref, Mode::Normal, true);
    EXPECT_EQ(layer->fullApplyCount(), 2) << "a pending move is a new input";
    // Besides the picture this drops the remembered facts, so the next apply has nothing to
    // compare with and cannot be skipped.
    layer->clearStaleThumbnail();
    applyCard(*layer, ref, Mode::Normal, true);
    EXPECT_EQ(layer->fullApplyCount(), 3) << "a cleared thumbnail forces the full apply";
}

// The image is larger than the plain 162 × 146 card, so parts that stick out, such as overlap
// peeks shifted by 4 and 8, can show up in a comparison.
QImage renderedCard(const CardLayer &layer) { return renderedLayer(layer, QSize(220, 220)); }

// Cards whose placeholders look alike share one; a change of look on one card gives it its own and leaves the others
// drawn as they were, and each draws as a card that had its look from the start.
TEST_F(CardLayerTest, LikePlaceholdersAreSharedAndAChangeOnOneCardLeavesTheOthers)
{
    const auto one = card(QStringLiteral("one.txt"));
    const auto two = card(QStringLiteral("two.txt"));
    const auto pdf = card(QStringLiteral("three.pdf"));
    applyCard(*one, fileRef(QStringLiteral("R1"), QStringLiteral("/a/one.txt")));
    applyCard(*two, fileRef(QStringLiteral("R2"), QStringLiteral("/a/two.txt")));
    applyCard(*pdf, fileRef(QStringLiteral("R3"), QStringLiteral("/a/three.pdf")));
    ASSERT_TRUE(one->typePlaceholder());
    EXPECT_EQ(one->typePlaceholder(), two->typePlaceholder());
    EXPECT_NE(one->typePlaceholder(), pdf->typePlaceholder()) << "another type chip";
    // Taken before the first card changes, so that the second card can be held against its own
    // earlier picture.
    const QImage twoBefore = renderedCard(*two);

    // Declared outside the block because they are compared after the dark scope has ended.
    QImage oneDark, freshDark;
    {
        AppearanceScope dark(Appearance::Dark);
        // Nothing is applied again here: the refresh alone has to swap the placeholder for one in
        // the new look.
        one->refreshAppearance();
        oneDark = renderedCard(*one);
        const auto fresh = card(QStringLiteral("one.txt"));
        applyCard(*fresh, fileRef(QStringLiteral("R1"), QStringLiteral("/a/one.txt")));
        freshDark = renderedCard(*fresh);
        // Sharing also holds after a change of look: the refreshed card and the card made in Dark
        // end up with the same placeholder, not with two equal ones.
        EXPECT_EQ(fresh->typePlaceholder(), one->typePlaceholder());
    }
    EXPECT_NE(one->typePlaceholder(), two->typePlaceholder());
    EXPECT_TRUE(renderedCard(*two) == twoBefore) << "the other card keeps its look";
    EXPECT_TRUE(oneDark == freshDark) << "drawn as a card dark from the start";
    EXPECT_FALSE(oneDark == twoBefore);
}

// What only some cards show lives apart from the card; a card that gains such a part and loses it again draws as a
// card that never had it, and a card re-applied in a plain form keeps none of the calendar-row or tile facts.
TEST_F(CardLayerTest, ACardThatGainsAPartAndLosesItDrawsAsOneThatNeverHadIt)
{
    const FileRefRecord ref = fileRef(QStringLiteral("R"), QStringLiteral("/a/b.txt"));
    struct Case
    {
        const char *name;
        std::function<void(CardLayer &)> gain;
        std::function<void(CardLayer &)> lose;
    };
    // Interactions are set with true as the second argument, which applies them at once. With
    // false an animation would be under way and the image would depend on the clock.
    const Case cases[] = {
        {"pending move badge", [&](CardLayer &l) { applyCard(l, ref, Mode::Normal, true); },
         [&](CardLayer &l) { applyCard(l, ref); }},
        {"space pill", [](CardLayer &l) { l.applySpaceCount(3); }, [](CardLayer &l) { l.applySpaceCount(1); }},
        {"link pill", [](CardLayer &l) { l.applyAssociationCount(2); },
         [](CardLayer &l) { l.applyAssociationCount(0); }},
        {"overlap peeks", [](CardLayer &l) { l.setOverlapCount(2); }, [](CardLayer &l) { l.setOverlapCount(0); }},
        {"link port", [](CardLayer &l) { l.setPortVisible(true); }, [](CardLayer &l) { l.setPortVisible(false); }},
        {"peer overlay", [](CardLayer &l) { l.setAssociationPeer(true); },
         [](CardLayer &l) { l.setAssociationPeer(false); }},
        {"dock overlay", [](CardLayer &l) { l.setAppDockCoverageEmphasis(true); },
         [](CardLayer &l) { l.setAppDockCoverageEmphasis(false); }},
        {"selection", [](CardLayer &l) { l.setInteraction(Interaction::Selected, true); },
         [](CardLayer &l) { l.setInteraction(Interaction::Normal, true); }},
        {"calendar row", [&](CardLayer &l) { applyRow(l, ref); }, [&](CardLayer &l) { applyCard(l, ref); }},
        {"tile with a duration", [&](CardLayer &l) { applyTile(l, ref, QStringLiteral("1:05")); },
         [&](CardLayer &l) { applyCard(l, ref); }},
    };
    // This card never gains anything and gives the expected image. It has the same default title
    // and the same record as the cards in the loop, so only a leftover part could make a
    // difference.
    const auto plain = card();
    applyCard(*plain, ref);
    const QImage never = renderedCard(*plain);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto layer = card();
        applyCard(*layer, ref);
        c.gain(*layer);
        // Without this check a gain step that did nothing would let the comparison after the lose
        // step pass for no reason.
        EXPECT_FALSE(renderedCard(*layer) == never) << "the part shows";
        c.lose(*layer);
        EXPECT_TRUE(renderedCard(*layer) == never);
        // These facts are not visible on a plain card, so pixels cannot show that they are gone;
        // they are read back instead.
        EXPECT_EQ(layer->calendarFilePath(), std::nullopt);
        EXPECT_EQ(layer->calendarFileType(), std::nullopt);
        EXPECT_EQ(layer->tileDuration(), std::nullopt);
    }
    // A tile keeps its duration until it is applied without one.
    const auto tile = card();
    applyTile(*tile, ref, QStringLiteral("1:05"));
    EXPECT_EQ(tile->tileDuration(), QStringLiteral("1:05"));
    applyTile(*tile, ref);
    EXPECT_EQ(tile->tileDuration(), std::nullopt);
    // The label may be absent or only hidden, since a part once made can be kept for later use.
    // Either counts as not shown, and the same two-way check is used for badges and pills.
    EXPECT_TRUE(!tile->tileDurationText() || !tile->tileDurationText()->visible());
}

// Missing and trashed files get the same badge and dimming. The trashed case has a move pending as
// well, which shows that a file that is gone wins over the pending-move badge. Excluded and
// relocated files look like ordinary ones here.
TEST_F(CardLayerTest, StatusGivesBadgeAndBodyOpacity)
{
    struct Case
    {
        Status status;
        bool pending;
        std::optional<CardStatusPresentation> badge;
        float opacity;
    };
    const Case cases[] = {
        {Status::Missing, false, CardStatusPresentation::FileMissing, 0.45f},
        {Status::Trashed, true, CardStatusPresentation::FileMissing, 0.45f},
        {Status::Excluded, false, std::nullopt, 1.0f},
        {Status::Ok, true, CardStatusPresentation::PendingMove, 1.0f},
        {Status::Relocated, false, std::nullopt, 1.0f},
    };
    for (const Case &c : cases) {
        const auto layer = card();
        applyCard(*layer, fileRef(QStringLiteral("R"), QStringLiteral("/a/b.txt"), FileType::Doc, c.status),
                  Mode::Normal, c.pending);
        EXPECT_EQ(layer->currentStatusPresentation(), c.badge);
        EXPECT_FLOAT_EQ(layer->statusOpacity(), c.opacity);
        // The dimming sits on the content container and not on the layer's own opacity, which
        // search dimming uses, so the two can apply together. The expected value is a float
        // widened to double: 0.45f becomes about 0.44999999, so a container holding the double
        // 0.45 would fail this check.
        EXPECT_DOUBLE_EQ(layer->contentContainer().opacity, c.opacity);
        if (c.badge) {
            ASSERT_TRUE(layer->badgeLayer());
            EXPECT_TRUE(layer->badgeLayer()->visible());
            EXPECT_EQ(layer->badgeLayer()->frame, QRectF(7, 7, 16, 16));
            // The glyph is inset by 3 on each side of the 16 × 16 badge: 7 + 3 = 10 and 16 - 6 =
            // 10. Both have their centre at (15, 15).
            EXPECT_EQ(layer->statusGlyphLayer()->frame, QRectF(10, 10, 10, 10));
            EXPECT_TRUE(layer->statusGlyphLayer()->image) << "glyph drawn from the icon set";
        } else {
            EXPECT_TRUE(!layer->badgeLayer() || !layer->badgeLayer()->visible());
        }
    }
}

// The number of peeks is the count less the card itself, held between 0 and 2: 2 cards show 1
// peek, 5 show 2 and not 4, and 1, 0 or a negative count show none.
TEST_F(CardLayerTest, OverlapPeeks)
{
    struct Case
    {
        int count;
        int shown;
    };
    for (const Case &c : {Case{0, 0}, Case{1, 0}, Case{2, 1}, Case{5, 2}, Case{-3, 0}}) {
        const auto layer = card();
        layer->setOverlapCount(c.count);
        EXPECT_EQ(layer->overlapPeekCount(), c.shown) << c.count;
        // Runs over the peeks that exist and not just those shown, so a kept but surplus one must
        // be marked hidden. The first lies 4 right and 4 down from the card, the second 8 and 8.
        for (int i = 0; i < layer->overlapPeekLayerCount(); ++i) {
            const LayerPart &peek = layer->overlapPeekLayers()[size_t(i)];
            EXPECT_EQ(peek.frame, QRectF(4 * (i + 1), 4 * (i + 1), 162, 146));
            EXPECT_EQ(peek.hidden, i >= c.shown);
        }
    }
    const auto layer = card();
    // Going from 5 to 2 makes both peeks and then needs only one, which is how a surplus peek
    // comes about.
    layer->setOverlapCount(5);
    layer->setOverlapCount(2);
    EXPECT_EQ(layer->overlapPeekLayerCount(), 2) << "peeks are kept, only hidden";
    EXPECT_TRUE(layer->overlapPeekLayers()[1].hidden);
    // The shadow covers the card and the visible peek: 162 + 4 by 146 + 4. Counting the hidden
    // second peek would give 170 × 154.
    EXPECT_EQ(layer->shadowPath().boundingRect(), QRectF(0, 0, 166, 150));
}

TEST_F(CardLayerTest, PillsAndTheirGeometry)
{
    const auto layer = card();
    applyCard(*layer, fileRef(QStringLiteral("R"), QStringLiteral("/a/b.txt")));
    // A card in a single space has nothing to tell, so the pill starts at a count of 2. The link
    // pill differs: it goes away at 0.
    layer->applySpaceCount(1);
    EXPECT_FALSE(layer->spacePillLayer());
    layer->applySpaceCount(2);
    ASSERT_TRUE(layer->spacePillLayer());
    EXPECT_EQ(layer->spacePillCount()->text, QStringLiteral("2"));
    // "2" is 6 wide: pill 32 × 16 at the thumbnail's bottom right.
    EXPECT_EQ(layer->spacePillLayer()->frame, QRectF(162 - 7 - 32, 116 - 23, 32, 16));
    // The frame is relative to the pill, not the card: the number starts at 20, is 6 wide and
    // leaves 6 at the right, which adds up to 32.
    EXPECT_EQ(layer->spacePillCount()->frame, QRectF(20, 1.5, 6, 13));
    layer->applyAssociationCount(12);
    ASSERT_TRUE(layer->linkPillLayer());
    EXPECT_EQ(layer->linkPillLayer()->frame, QRectF(7, 93, 38, 16));
    layer->applyAssociationCount(0);
    // The pill still exists at this point and is only hidden, so the pointer can be followed
    // without a null check.
    EXPECT_FALSE(layer->linkPillLayer()->visible());

    // Never on a tile or a calendar row.
    const auto tile = card();
    applyTile(*tile, fileRef(QStringLiteral("R"), QStringLiteral("/a/b.png"), FileType::Image));
    tile->applySpaceCount(3);
    tile->applyAssociationCount(3);
    EXPECT_TRUE(!tile->spacePillLayer() || !tile->spacePillLayer()->visible());
    EXPECT_TRUE(!tile->linkPillLayer() || !tile->linkPillLayer()->visible());
    const auto row = card();
    applyRow(*row, fileRef(QStringLiteral("R"), QStringLiteral("/a/b.pdf")));
    row->applySpaceCount(3);
    EXPECT_TRUE(!row->spacePillLayer() || !row->spacePillLayer()->visible());
}

// The default row puts icon and title side by side: the icon is centred at (28 - 14) / 2 = 7, and
// the title starts at 4 + 14 + 4 = 22 and runs to 4 short of the right edge. The 140 × 29 row
// stacks them: the icon goes to the top, the title below it at y 22 with the full 132 of width,
// and only then does the title wrap.
TEST_F(CardLayerTest, CalendarRowGeometry)
{
    struct Case
    {
        std::optional<QSizeF> size;
        QRectF icon;
        QRectF title;
        bool wraps;
    };
    const Case cases[] = {
        {std::nullopt, {4, 7, 14, 14}, {22, 4, 100, 20}, false},
        {QSizeF(126, 28), {4, 7, 14, 14}, {22, 4, 100, 20}, false},
        {QSizeF(140, 29), {4, 4, 14, 14}, {4, 22, 132, 7}, true},
    };
    for (const Case &c : cases) {
        const auto layer = card();
        applyRow(*layer, fileRef(QStringLiteral("R"), QStringLiteral("/x/plan.pdf")), c.size);
        EXPECT_EQ(layer->calendarFilePath(), QStringLiteral("/x/plan.pdf"));
        // An explicit size is taken as given; 126 × 28 stands in only when there is none.
        EXPECT_EQ(layer->boundsSize(), c.size.value_or(QSizeF(126, 28)));
        ASSERT_TRUE(layer->calendarIcon());
        EXPECT_EQ(layer->calendarIcon()->frame, c.icon);
        EXPECT_TRUE(layer->calendarIcon()->image);
        EXPECT_EQ(layer->titleLayer().frame, c.title);
        EXPECT_EQ(layer->titleLayer().wraps, c.wraps);
        EXPECT_TRUE(layer->dividerLayer().hidden);
        EXPECT_DOUBLE_EQ(layer->contentContainer().cornerRadius, 6);
    }
    const auto layer = card();
    applyRow(*layer, fileRef(QStringLiteral("R"), QStringLiteral("/x/plan.pdf")));
    layer->applyReferenceCount(2);
    // The reference glyph takes 21 from the title: 14 for itself and 7 to the right edge. The
    // title then ends at 22 + 79 = 101, which leaves a gap of 4 before the glyph at 105.
    EXPECT_DOUBLE_EQ(layer->titleLayer().frame.width(), 126 - 22 - 4 - 21);
    ASSERT_TRUE(layer->referenceGlyph());
    EXPECT_EQ(layer->referenceGlyph()->frame, QRectF(105, 7, 14, 14));
}

// A tile is a bare 80 × 80 picture: the thumbnail fills it, the title is hidden, and the name
// appears only as a tag when asked for.
TEST_F(CardLayerTest, TileGeometryDurationAndNameTag)
{
    const auto layer = card(QStringLiteral("clip.mov"));
    applyTile(*layer, fileRef(QStringLiteral("R"), QStringLiteral("/v/clip.mov"), FileType::Video),
              QStringLiteral("1:05"));
    EXPECT_TRUE(layer->isThumbnailTile());
    EXPECT_EQ(layer->boundsSize(), QSizeF(80, 80));
    EXPECT_EQ(layer->thumbLayer().frame, QRectF(0, 0, 80, 80));
    EXPECT_TRUE(layer->titleLayer().hidden);
    ASSERT_TRUE(layer->tileDurationBackground());
    // "1:05" is 24 wide: label 32 wide, 4 points from the bottom-right corner.
    EXPECT_EQ(layer->tileDurationBackground()->frame, QRectF(44, 60, 32, 16));
    EXPECT_FALSE(layer->playBadgeLayer()) << "no play badge on tiles";
    layer->setTileNameTagVisible(true);
    ASSERT_TRUE(layer->tileNameTag());
    // The tag is a strip 18 high over the full width at the bottom edge, 80 - 18 = 62. Its text
    // comes from the layer's title, not from the path.
    EXPECT_EQ(layer->tileNameTag()->frame, QRectF(0, 62, 80, 18));
    EXPECT_EQ(layer->tileNameText()->text, QStringLiteral("clip.mov"));

    const auto plain = card();
    applyTile(*plain, fileRef(QStringLiteral("R"), QStringLiteral("/v/p.png"), FileType::Image));
    EXPECT_TRUE(!plain->tileDurationBackground() || !plain->tileDurationBackground()->visible());
    // Asking for the tag on a plain card must not even make the part, so the check is for null and
    // not for hidden.
    const auto notTile = card();
    applyCard(*notTile, fileRef(QStringLiteral("R"), QStringLiteral("/v/p.png"), FileType::Image));
    notTile->setTileNameTagVisible(true);
    EXPECT_FALSE(notTile->tileNameTag());
}

// The order of the calls matters: Dragging builds on the state before it, so coming from Hover it
// keeps the wider border and coming from Selected it keeps the ring. Normal clears both and the
// lift.
TEST_F(CardLayerTest, InteractionStates)
{
    const auto layer = card();
    applyCard(*layer, fileRef(QStringLiteral("R"), QStringLiteral("/a/b.txt")));
    layer->setInteraction(Interaction::Hover, true);
    EXPECT_DOUBLE_EQ(layer->contentContainer().borderWidth, 1.5);
    layer->setInteraction(Interaction::Dragging, true);
    EXPECT_DOUBLE_EQ(layer->contentContainer().borderWidth, 1.5) << "a hovered card keeps its border while dragged";
    EXPECT_EQ(layer->shadowOffset(), QPointF(0, 10));
    EXPECT_DOUBLE_EQ(layer->shadowRadius(), 28);
    const QTransform lifted = layer->transform();
    // Needed beside the pivot check below, because an identity transform would leave the centre in
    // place as well.
    EXPECT_FALSE(lifted.isIdentity());
    // (81, 73) is the middle of the 162 × 146 card. If the lift turned or scaled about the
    // top-left corner, this point would move and the card would seem to jump as a drag starts.
    EXPECT_NEAR(lifted.map(QPointF(81, 73)).x(), 81, 1e-9) << "pivots about the centre";
    EXPECT_NEAR(lifted.map(QPointF(81, 73)).y(), 73, 1e-9);

    layer->setInteraction(Interaction::Selected, true);
    ASSERT_TRUE(layer->selectionOverlay());
    EXPECT_DOUBLE_EQ(layer->selectionOverlay()->borderWidth, 2);
    layer->setInteraction(Interaction::Dragging, true);
    EXPECT_TRUE(layer->selectionOverlay()->visible()) << "a selected card keeps its ring while dragged";
    layer->setInteraction(Interaction::Normal, true);
    EXPECT_FALSE(layer->selectionOverlay()->visible());
    EXPECT_TRUE(layer->transform().isIdentity());
}

// A row shares the lift with a card but not the drag shadow, and its link port goes away for the
// drag.
TEST_F(CardLayerTest, DraggingACalendarRowHasNoShadowAndHidesThePort)
{
    const auto layer = card();
    applyRow(*layer, fileRef(QStringLiteral("R"), QStringLiteral("/x/plan.pdf")));
    layer->setPortVisible(true);
    // Makes sure the port was on show beforehand; otherwise its absence during the drag would
    // prove nothing.
    ASSERT_TRUE(layer->portLayer()->visible());
    layer->setInteraction(Interaction::Dragging, true);
    EXPECT_DOUBLE_EQ(layer->shadowOpacity(), 0);
    EXPECT_FALSE(layer->portLayer()->visible());
    EXPECT_FALSE(layer->transform().isIdentity());
}

// With false as the second argument the change is animated: it needs the clock moved on and a tick
// before it ends. Asking again for the state the card is already in must not start the animation a
// second time, even after the first one has ended.
TEST_F(CardLayerTest, AnimatedInteractionAndRepeatedCallsStartNothingNew)
{
    const auto layer = card();
    applyCard(*layer, fileRef(QStringLiteral("R"), QStringLiteral("/a/b.txt")));
    layer->setInteraction(Interaction::Dragging, false);
    EXPECT_TRUE(layer->hasAnimation(QStringLiteral("transform")));
    // Advancing the clock alone changes nothing in the layer; the tick makes the driver look at
    // the new time and finish what has run out.
    manual.clock->advance(1);
    manual.driver.tick();
    EXPECT_FALSE(layer->hasAnimations());
    layer->setInteraction(Interaction::Dragging, false);
    EXPECT_FALSE(layer->hasAnimations());
}

// Picture and type placeholder take turns: setting a picture hides the placeholder, and clearing a
// stale one brings it back, so the card is not left empty.
TEST_F(CardLayerTest, SearchDimmingAndThumbnail)
{
    const auto layer = card();
    applyCard(*layer, fileRef(QStringLiteral("R"), QStringLiteral("/a/b.png"), FileType::Image));
    layer->setSearchDimmed(true);
    EXPECT_DOUBLE_EQ(layer->opacity(), 0.25);
    layer->setSearchDimmed(false);
    EXPECT_DOUBLE_EQ(layer->opacity(), 1);

    EXPECT_FALSE(layer->typePlaceholderHidden());
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::red);
    layer->setThumbnail(image);
    EXPECT_TRUE(layer->hasThumbnail());
    EXPECT_TRUE(layer->typePlaceholderHidden());
    layer->clearStaleThumbnail();
    EXPECT_FALSE(layer->hasThumbnail());
    EXPECT_FALSE(layer->typePlaceholderHidden());
}

// A document's picture is a page from its top: a card cuts it at the bottom, so its title and first lines show (a
// short text's few lines are all at the top). Other pictures are cut evenly at both ends.
TEST_F(CardLayerTest, DocumentPicturesKeepTheirTopOthersTheirMiddle)
{
    QImage page(100, 300, QImage::Format_ARGB32);
    page.fill(Qt::white);
    // Each painter is a temporary that ends with its statement. That matters because only one
    // painter may be active on an image at a time, and the next line opens another on the same
    // page.
    QPainter(&page).fillRect(0, 0, 100, 30, Qt::red); // the first lines
    QPainter(&page).fillRect(0, 140, 100, 20, Qt::blue); // the middle
    struct Case
    {
        FileType type;
        QString path;
        QColor top;
        QColor middle;
    };
    const Case cases[] = {
        {FileType::Doc, QStringLiteral("/a/report.pdf"), Qt::red, Qt::white},
        {FileType::Doc, QStringLiteral("/a/notes.txt"), Qt::red, Qt::white},
        {FileType::Image, QStringLiteral("/a/scan.png"), Qt::white, Qt::blue},
    };
    // At aspect 1.0 the thumbnail is 162 × 162. The 100 × 300 page scaled to fill the width is 486
    // high, so only a third of it, 100 rows, fits. A document shows rows 0 to 100: the upper
    // sample falls near row 8 (red) and the middle near row 50 (white). The image shows rows 100
    // to 200: near row 108 (white) and 150 (blue).
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const auto layer = card();
        applyCard(*layer, fileRef(QStringLiteral("R"), c.path, c.type, Status::Ok, 1.0));
        layer->setThumbnail(page);
        layer->setShadowOpacity(0);
        const QSizeF size = layer->boundsSize();
        QImage canvas(size.toSize(), QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        {
            // Lives in its own block so that painting has ended before pixels are read from the
            // canvas.
            QPainter painter(&canvas);
            layer->paint(painter);
        }
        const QRectF thumb = layer->thumbLayer().frame;
        // Guards the two samples: on a very low thumbnail they would fall almost on the same row
        // and could not tell the two ways of cutting apart.
        ASSERT_GT(thumb.height(), 40);
        const int x = int(thumb.center().x());
        EXPECT_EQ(canvas.pixelColor(x, int(thumb.top() + thumb.height() * 0.08)).rgb(), c.top.rgb());
        EXPECT_EQ(canvas.pixelColor(x, int(thumb.center().y())).rgb(), c.middle.rgb());
    }
}

// The badge needs the preview mode, a file that is there (relocated counts, missing does not) and
// a path that can be played.
TEST_F(CardLayerTest, PlayBadgeOnlyForPresentPlayablePreviewCards)
{
    struct Case
    {
        QString path;
        Mode mode;
        Status status;
        bool badge;
    };
    const Case cases[] = {
        {QStringLiteral("/m/a.mp4"), Mode::Preview, Status::Ok, true},
        {QStringLiteral("/m/a.mp3"), Mode::Preview, Status::Relocated, true},
        {QStringLiteral("/m/a.mp4"), Mode::Normal, Status::Ok, false},
        {QStringLiteral("/m/a.mp4"), Mode::Preview, Status::Missing, false},
        {QStringLiteral("/m/a.txt"), Mode::Preview, Status::Ok, false},
    };
    for (const Case &c : cases) {
        const auto layer = card();
        // Every case passes the Video type, even for ".txt" and ".mp3". What differs between those
        // two is the path, so the path decides whether a file can be played, not the recorded
        // type.
        applyCard(*layer, fileRef(QStringLiteral("R"), c.path, FileType::Video, c.status), c.mode);
        EXPECT_EQ(layer->mediaPlayBadgeVisible(), c.badge) << c.path.toStdString();
        if (c.badge) {
            // A 56 × 56 badge in the middle of the 480 × 640 preview thumbnail: 240 - 28 = 212 and
            // 320 - 28 = 292.
            EXPECT_EQ(layer->mediaPlayBadgeRect(), QRectF(212, 292, 56, 56));
            // Centred in the badge the 22 wide glyph would start at 17. While nothing plays it
            // sits 2 further right, and once media plays it moves to the true centre.
            EXPECT_EQ(layer->playBadgeGlyph()->frame, QRectF(19, 17, 22, 22));
            layer->setMediaPlaying(true);
            EXPECT_EQ(layer->playBadgeGlyph()->frame, QRectF(17, 17, 22, 22));
        }
    }
}

// Colours are resolved when applied and then kept, so a change of look reaches a card only through
// refreshAppearance(). The record is missing and the space count is 2 so that a badge and a pill
// exist and their colours can be checked along with title and background.
TEST_F(CardLayerTest, AppearanceChangeReresolvesColoursOnce)
{
    const auto layer = card();
    applyCard(*layer, fileRef(QStringLiteral("R"), QStringLiteral("/a/b.txt"), FileType::Doc, Status::Missing));
    layer->applySpaceCount(2);
    const QColor lightTitle = layer->titleLayer().textColor;
    {
        AppearanceScope dark(Appearance::Dark);
        layer->refreshAppearance();
        EXPECT_EQ(layer->renderedAppearance(), Appearance::Dark);
        EXPECT_EQ(layer->titleLayer().textColor, DesignTokens::Colors::textPrimary().dark());
        EXPECT_EQ(layer->contentContainer().background, DesignTokens::Colors::cardBackground().dark());
        EXPECT_EQ(layer->badgeLayer()->background, DesignTokens::Colors::statusMissing().dark());
        EXPECT_EQ(layer->spacePillCount()->textColor, DesignTokens::Colors::textSecondary().dark());
        layer->refreshAppearance(); // no change: nothing to do
        EXPECT_EQ(layer->renderedAppearance(), Appearance::Dark);
    }
    // If the light and dark title colours were equal, the check inside the block would pass
    // without any refresh.
    EXPECT_NE(lightTitle, DesignTokens::Colors::textPrimary().dark());
}

// A host that answers Dark whatever the surrounding scope says, so a test can set the two against
// each other.
class FixedHost : public AppearanceHost
{
public:
    std::optional<Appearance> effectiveAppearance() const override { return Appearance::Dark; }
};

// The fixture's scope says Light and the host says Dark, and the host has to win. The host is
// declared before the layer because the layer holds a plain pointer to it and is destroyed first.
TEST_F(CardLayerTest, ColoursResolveInTheHostsLookWhoeverCalls)
{
    FixedHost host;
    const auto layer = card();
    // Set before the apply, since that is where the colours are resolved. The pending move is
    // there to give the card a badge whose colour can be read.
    layer->appearanceHost = &host;
    applyCard(*layer, fileRef(QStringLiteral("R"), QStringLiteral("/a/b.txt")), Mode::Normal, true);
    EXPECT_EQ(layer->badgeLayer()->background, DesignTokens::Colors::panelBackground().dark());
}

// Paints cards with an empty or very long title, extreme proportions and odd row sizes, and looks
// for stray pixels in a margin around the frame.
TEST_F(CardLayerTest, BadInputDrawsNothingOutsideTheFrame)
{
    // 400 wide characters and an ending, far beyond any width a title has here, so it must be cut
    // or clipped to stay inside.
    const QString longName = QString(400, QChar(u'長')) + QStringLiteral(".txt");
    struct Case
    {
        QString title;
        std::optional<double> aspect;
        bool row;
        std::optional<QSizeF> rowSize;
    };
    const Case cases[] = {
        {QString(), std::nullopt, false, std::nullopt},
        {longName, 1e-9, false, std::nullopt},
        {longName, 1e9, false, std::nullopt},
        {longName, std::nullopt, true, QSizeF(0, 0)},
        {longName, std::nullopt, true, QSizeF(5000, 5000)},
    };
    for (const Case &c : cases) {
        // Built directly and not through card(), so no fixed measurer is passed and the text is
        // measured by the layer's default.
        auto layer = std::make_unique<CardLayer>(QStringLiteral("C"), c.title, &manual.driver);
        layer->apply(fileRef(QStringLiteral("R"), QStringLiteral("/a/") + c.title, FileType::Doc, Status::Ok,
                             c.aspect),
                     Mode::Normal, true, c.row, c.rowSize, false, std::nullopt);
        // A five-digit count makes the pill much wider than in the other tests. On the rows it
        // must not show at all.
        layer->applySpaceCount(99999);
        const QSizeF size = layer->boundsSize();
        // Paint into an image with a margin of 40 px and check that nothing landed outside the layer's frame (the
        // shadow below excepted: it is switched off here).
        layer->setInteraction(CardLayer::InteractionState::Normal, true);
        // Comes after setInteraction(), since interaction states carry shadow values of their own
        // and could put a shadow back.
        layer->setShadowOpacity(0);
        const int margin = 40;
        // The canvas is capped at 600 × 900 plus margins so that the 5000 × 5000 row does not need
        // a huge image. For that row the right and bottom edges lie beyond the canvas, so only the
        // left and top margins are really tested. A 0 × 0 row still gets an 80 × 80 canvas.
        QImage canvas(int(qMin(size.width(), 600.0)) + 2 * margin, int(qMin(size.height(), 900.0)) + 2 * margin,
                      QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        {
            QPainter painter(&canvas);
            painter.translate(margin, margin);
            layer->paint(painter);
        }
        for (int y = 0; y < canvas.height(); ++y) {
            for (int x = 0; x < canvas.width(); ++x) {
                // One pixel of slack on each side allows for soft edges from antialiasing.
                const bool inside = x >= margin - 1 && y >= margin - 1 && x <= margin + size.width() + 1
                    && y <= margin + size.height() + 1;
                if (!inside)
                    ASSERT_EQ(qAlpha(canvas.pixel(x, y)), 0) << x << "," << y << " title " << c.title.size();
            }
        }
    }
}

// A waiting thumbnail request reads back as it was kept, whether it asks for what the card shows (held over the
// applied facts) or for something else, and keeps its facts when the card then shows another file or drops its
// applied facts.
TEST_F(CardLayerTest, PendingThumbnailRequestReadsBackAsKept)
{
    const FileRefRecord shown = fileRef(QStringLiteral("R1"), QStringLiteral("/a/one.jpg"), FileType::Image, Status::Ok,
                                        1.5);
    const FileRefRecord other = fileRef(QStringLiteral("R2"), QStringLiteral("/a/two.jpg"), FileType::Image,
                                        Status::Relocated, 0.5);
    // This variant and the next two each differ from the shown record in one field, so a request
    // that wrongly counted as "what the card shows" would read back with that one field changed.
    FileRefRecord movedPath = shown;
    movedPath.currentPath = QStringLiteral("/b/one.jpg");
    FileRefRecord noAspect = shown;
    noAspect.aspectRatio.reset();
    FileRefRecord missing = shown;
    missing.status = Status::Missing;
    struct Case
    {
        const char *name;
        PendingThumbnailRequest request;
    };
    const Case cases[] = {
        {"the shown file", PendingThumbnailRequest::of(shown, Mode::Normal)},
        {"the shown file in another mode", PendingThumbnailRequest::of(shown, Mode::Preview)},
        {"another file", PendingThumbnailRequest::of(other, Mode::Normal)},
        {"another path", PendingThumbnailRequest::of(movedPath, Mode::Normal)},
        {"no proportions", PendingThumbnailRequest::of(noAspect, Mode::Normal)},
        {"another status", PendingThumbnailRequest::of(missing, Mode::Normal)},
    };
    // Compares field by field, so a failure names the fact that was lost. An ASSERT in here leaves
    // only the lambda; the test itself goes on with its next step.
    const auto expectKept = [](const CardLayer &layer, const PendingThumbnailRequest &want) {
        ASSERT_TRUE(layer.hasPendingThumbnailRequest());
        const std::optional<PendingThumbnailRequest> got = layer.pendingThumbnailRequest();
        ASSERT_TRUE(got);
        EXPECT_EQ(got->refId, want.refId);
        EXPECT_EQ(got->currentPath, want.currentPath);
        EXPECT_EQ(got->aspectRatio, want.aspectRatio);
        EXPECT_EQ(got->status, want.status);
        EXPECT_EQ(got->displayMode, want.displayMode);
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto layer = card();
        // Kept before the card shows anything, then once it shows its file.
        layer->setPendingThumbnailRequest(c.request);
        expectKept(*layer, c.request);
        applyCard(*layer, shown);
        expectKept(*layer, c.request);
        // Set again although the value is the same: now there are applied facts to hold it over,
        // which there were not the first time.
        layer->setPendingThumbnailRequest(c.request);
        expectKept(*layer, c.request);
        // The card shows another file, then the same file in another mode: the request is unchanged.
        applyCard(*layer, other, Mode::Preview);
        expectKept(*layer, c.request);
        applyCard(*layer, shown);
        layer->setPendingThumbnailRequest(c.request);
        // Drops the very facts that a request for the shown file may be held over, so the request
        // has to keep a full set of its own from here on.
        layer->clearStaleThumbnail();
        EXPECT_FALSE(layer->hasAppliedKey());
        expectKept(*layer, c.request);
        layer->clearPendingThumbnailRequest();
        EXPECT_FALSE(layer->hasPendingThumbnailRequest());
        EXPECT_FALSE(layer->pendingThumbnailRequest());
        // A request for the shown file that replaces one of its own reads as the new one.
        applyCard(*layer, shown);
        layer->setPendingThumbnailRequest(c.request);
        layer->setPendingThumbnailRequest(PendingThumbnailRequest::of(shown, Mode::Normal));
        expectKept(*layer, PendingThumbnailRequest::of(shown, Mode::Normal));
        // The way back: a request held over the applied facts is replaced by one that may differ
        // from them, and nothing of the earlier one may remain.
        layer->setPendingThumbnailRequest(c.request);
        expectKept(*layer, c.request);
    }
}

// The thumbnail a card shows and the key it was cached under read back as set, each without the other, and go
// together when the card's picture goes stale.
TEST_F(CardLayerTest, ThumbnailAndItsKeyReadBackAsSet)
{
    QImage picture(8, 6, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::red);
    QImage other(8, 6, QImage::Format_ARGB32_Premultiplied);
    other.fill(Qt::blue);
    // Only compared here, never taken apart, so its form has no effect on the test.
    const QString key = QStringLiteral("R@324x232");
    // Copies of a QImage share one cache key until one of them is changed, so equal keys mean that
    // the layer draws the very picture it was given. That is stricter than comparing pixels.
    // Without a picture the result is empty.
    const auto drawnImageKey = [](const CardLayer &layer) {
        const std::optional<QImage> image = layer.thumbLayer().image;
        return image ? std::optional<qint64>(image->cacheKey()) : std::nullopt;
    };

    const auto layer = card();
    applyCard(*layer, fileRef(QStringLiteral("R"), QStringLiteral("/a/r.jpg"), FileType::Image));
    EXPECT_FALSE(drawnImageKey(*layer));
    // A key alone, then taken back: nothing shown.
    layer->setAppliedThumbnailKey(key);
    EXPECT_EQ(layer->appliedThumbnailKey(), key);
    EXPECT_FALSE(layer->hasThumbnail());
    layer->clearAppliedThumbnailKey();
    EXPECT_FALSE(layer->appliedThumbnailKey());

    // The picture, then its key; another picture keeps the key; the key taken back keeps the picture.
    layer->setThumbnail(picture);
    EXPECT_TRUE(layer->hasThumbnail());
    EXPECT_EQ(drawnImageKey(*layer), picture.cacheKey());
    EXPECT_FALSE(layer->appliedThumbnailKey());
    layer->setAppliedThumbnailKey(key);
    // A new picture leaves the key in place, so code that sets a picture from elsewhere has to set
    // or clear the key itself.
    layer->setThumbnail(other);
    EXPECT_EQ(drawnImageKey(*layer), other.cacheKey());
    EXPECT_EQ(layer->appliedThumbnailKey(), key);
    layer->clearAppliedThumbnailKey();
    EXPECT_FALSE(layer->appliedThumbnailKey());
    EXPECT_TRUE(layer->hasThumbnail());
    EXPECT_EQ(drawnImageKey(*layer), other.cacheKey());

    // Gone stale: neither stays, and a later picture comes without the old key.
    layer->setAppliedThumbnailKey(key);
    layer->clearStaleThumbnail();
    EXPECT_FALSE(layer->hasThumbnail());
    EXPECT_FALSE(drawnImageKey(*layer));
    EXPECT_FALSE(layer->appliedThumbnailKey());
    // Shows that the key was really dropped and not just hidden along with the picture; otherwise
    // it would turn up again here.
    layer->setThumbnail(picture);
    EXPECT_EQ(drawnImageKey(*layer), picture.cacheKey());
    EXPECT_FALSE(layer->appliedThumbnailKey());
}

// A card applied again with the same facts keeps what it drew; any one fact changed, a fact gained or lost (a
// proportion of 0 is not none, nor is a calendar row of no size) draws it anew, and the same facts again keep it.
TEST_F(CardLayerTest, ApplyingTheSameFactsAgainKeepsTheCardAndAnyChangeRedrawsIt)
{
    struct Facts
    {
        FileRefRecord ref;
        Mode mode = Mode::Normal;
        bool pendingMove = false;
        bool calendarRow = false;
        std::optional<QSizeF> rowSize;
        bool tile = false;
    };
    // The tile duration is left out of Facts and is passed as none throughout, so this test says
    // nothing about changes of duration.
    const auto apply = [](CardLayer &layer, const Facts &f) {
        layer.apply(f.ref, f.mode, f.pendingMove, f.calendarRow, f.rowSize, f.tile, std::nullopt);
    };
    Facts base{fileRef(QStringLiteral("R"), QStringLiteral("/a/r.jpg"), FileType::Image, Status::Ok, 1.5)};
    // Works on a fresh copy of base each time, so the changes of one case do not add up with those
    // of another.
    const auto with = [&](auto change) {
        Facts f = base;
        change(f);
        return f;
    };
    struct Case
    {
        const char *name;
        Facts from;
        Facts to;
    };
    // In most cases only one field differs between the two sides. The proportions-of-0 case is
    // easy to miss: 0 and none give the same 162 × 146 card, yet going from one to the other still
    // counts as a change.
    const Case cases[] = {
        {"another path", base, with([](Facts &f) { f.ref.currentPath = QStringLiteral("/b/r.jpg"); })},
        {"another file", base, with([](Facts &f) { f.ref.id = QStringLiteral("R2"); })},
        {"other proportions", base, with([](Facts &f) { f.ref.aspectRatio = 0.75; })},
        {"proportions lost", base, with([](Facts &f) { f.ref.aspectRatio.reset(); })},
        {"proportions of 0 gained", with([](Facts &f) { f.ref.aspectRatio.reset(); }),
         with([](Facts &f) { f.ref.aspectRatio = 0.0; })},
        {"another status", base, with([](Facts &f) { f.ref.status = Status::Missing; })},
        {"another type", base, with([](Facts &f) { f.ref.fileType = FileType::Video; })},
        {"another mode", base, with([](Facts &f) { f.mode = Mode::Preview; })},
        {"a pending move", base, with([](Facts &f) { f.pendingMove = true; })},
        {"a tile", base, with([](Facts &f) { f.tile = true; })},
        {"a calendar row", base, with([](Facts &f) { f.calendarRow = true; })},
        {"a row of another size", with([](Facts &f) { f.calendarRow = true; f.rowSize = QSizeF(300, 36); }),
         with([](Facts &f) { f.calendarRow = true; f.rowSize = QSizeF(320, 36); })},
        {"a row of no size gains one", with([](Facts &f) { f.calendarRow = true; }),
         with([](Facts &f) { f.calendarRow = true; f.rowSize = QSizeF(0, 0); })},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto layer = card();
        apply(*layer, c.from);
        // Later counts are taken relative to this one. On a new layer it is 1, so the steps below
        // read 1 for the same facts, 2 for the change, 2 for its repeat and 3 once the facts were
        // forgotten.
        const int first = layer->fullApplyCount();
        apply(*layer, c.from);
        EXPECT_EQ(layer->fullApplyCount(), first);
        apply(*layer, c.to);
        EXPECT_EQ(layer->fullApplyCount(), first + 1);
        apply(*layer, c.to);
        EXPECT_EQ(layer->fullApplyCount(), first + 1);
        // The facts forgotten, the same facts draw again.
        layer->clearStaleThumbnail();
        EXPECT_FALSE(layer->hasAppliedKey());
        apply(*layer, c.to);
        EXPECT_EQ(layer->fullApplyCount(), first + 2);
        EXPECT_TRUE(layer->hasAppliedKey());
    }
}

} // namespace
} // namespace zelvo

namespace zelvo {
namespace {

// A layer whose file's state alone moved (its folder gone or back, a move pending) takes the short way, and ends
// exactly as a layer applied the new state from the start: the same badge, dimming, playback and face.
TEST_F(CardLayerTest, AChangeOfTheFileStateAloneEndsAsAFreshApply)
{
    struct Case
    {
        const char *name;
        FileType type;
        QString path;
        Status from;
        Status to;
        bool pendingFrom;
        bool pendingTo;
        bool tile;
    };
    const QList<Case> cases{
        {"document goes missing", FileType::Doc, QStringLiteral("/f/report.txt"), Status::Ok, Status::Missing, false,
         false, false},
        {"document comes back", FileType::Doc, QStringLiteral("/f/report.txt"), Status::Missing, Status::Ok, false,
         false, false},
        {"video goes missing and loses its play badge", FileType::Video, QStringLiteral("/f/clip.mov"), Status::Ok,
         Status::Missing, false, false, false},
        {"video found elsewhere", FileType::Video, QStringLiteral("/f/clip.mov"), Status::Missing, Status::Relocated,
         false, false, false},
        {"a move becomes pending", FileType::Image, QStringLiteral("/f/pic.png"), Status::Ok, Status::Ok, false, true,
         false},
        {"a tile's file is trashed", FileType::Video, QStringLiteral("/f/clip.mov"), Status::Ok, Status::Trashed,
         false, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Passes everything but status and pending move unchanged within a case, because a
        // difference in anything else would lead to the full apply.
        const auto apply = [&](CardLayer &layer, Status status, bool pending) {
            layer.apply(fileRef(QStringLiteral("R1"), c.path, c.type, status), Mode::Normal, pending, false,
                        std::nullopt, c.tile, std::nullopt);
        };
        const auto changed = card();
        apply(*changed, c.from, c.pendingFrom);
        ASSERT_EQ(changed->fullApplyCount(), 1);
        // A picture asked for with the file's old state, held with the applied facts.
        changed->setPendingThumbnailRequest(
            PendingThumbnailRequest::of(fileRef(QStringLiteral("R1"), c.path, c.type, c.from), Mode::Normal));
        apply(*changed, c.to, c.pendingTo);
        ASSERT_TRUE(changed->pendingThumbnailRequest());
        EXPECT_EQ(changed->pendingThumbnailRequest()->status, c.from) << "the request keeps the state it asked with";
        EXPECT_EQ(changed->fullApplyCount(), 2);
        // The short way counts in both counters: fullApplyCount goes to 2 as for any changed
        // input, and statusApplyCount tells that only the state was redone. Checking just the
        // first would not tell the two ways apart.
        EXPECT_EQ(changed->statusApplyCount(), 1) << "the geometry and the placeholder are not made again";

        const auto fresh = card();
        apply(*fresh, c.to, c.pendingTo);
        EXPECT_EQ(changed->statusOpacity(), fresh->statusOpacity());
        EXPECT_EQ(changed->currentStatusPresentation(), fresh->currentStatusPresentation());
        EXPECT_EQ(changed->isPending(), fresh->isPending());
        EXPECT_EQ(changed->mediaPlayBadgeVisible(), fresh->mediaPlayBadgeVisible());
        EXPECT_EQ(changed->opacity(), fresh->opacity());
        EXPECT_EQ(changed->modelFrame(), fresh->modelFrame());
        // Catches what the single values above do not cover, such as a badge left behind or a
        // dimming not taken back.
        EXPECT_TRUE(renderedCard(*changed) == renderedCard(*fresh)) << "the face is the fresh one's";
    }
}

// Anything besides the file's state (here its aspect ratio) takes the full apply.
TEST_F(CardLayerTest, AChangeBesidesTheFileStateTakesTheFullApply)
{
    const auto layer = card();
    applyCard(*layer, fileRef(QStringLiteral("R1"), QStringLiteral("/f/pic.png"), FileType::Image, Status::Ok, 1.0));
    // Missing instead of Ok keeps the frame, since status only affects badge and dimming and not
    // the size.
    EXPECT_TRUE(layer->keepsFrameFor(
        fileRef(QStringLiteral("R1"), QStringLiteral("/f/pic.png"), FileType::Image, Status::Missing, 1.0)));
    const FileRefRecord wider =
        fileRef(QStringLiteral("R1"), QStringLiteral("/f/pic.png"), FileType::Image, Status::Missing, 2.0);
    // Going from 1.0 to 2.0 takes the thumbnail from 162 to 81, which is raised to the minimum of
    // 90, so the card shrinks from 192 to 120 high.
    EXPECT_FALSE(layer->keepsFrameFor(wider));
    applyCard(*layer, wider);
    // Only the two applies have counted; asking keepsFrameFor() twice in between added nothing.
    EXPECT_EQ(layer->fullApplyCount(), 2);
    EXPECT_EQ(layer->statusApplyCount(), 0);
}

} // namespace
} // namespace zelvo
