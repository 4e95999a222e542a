/*
 * Supplies the interface's fixed dimensions as compile-time numbers, usable in constant
 * expressions and static assertions. Each value is a literal of its own, even where several add up
 * to another, so changing one does not carry over to its partners. Only the card's height is
 * checked against its parts by the compiler; the other sums noted below have to be kept by hand.
 * Being inline, each constant is one object across the program, and a change takes effect once the
 * including sources are rebuilt.
 */
#pragma once

#include <QSizeF>
#include <QtGlobal>

#include <array>

// The sizes, spacings, radii, stroke widths and factors of the interface. Lengths are device-independent pixels,
// `draggingRotationDegrees` is in degrees, the zoom tokens are canvas scale factors and `int` tokens are counts.
// Build-time constants, so the canvas reads them on every frame without synchronisation or allocation.
namespace zelvo::DesignTokens::Metrics {

// Spacing, radii and strokes
inline constexpr qreal spacingXS = 4;
// The four spacing steps are multiples of 4: 4, 8, 12 and 16.
inline constexpr qreal spacingS = 8;
inline constexpr qreal spacingM = 12;
inline constexpr qreal spacingL = 16;
inline constexpr qreal radiusChip = 6;
inline constexpr qreal radiusButton = 9;
inline constexpr qreal radiusCard = 10;
inline constexpr qreal radiusIsland = 14;
inline constexpr qreal radiusRegion = 16;
// Half a unit is one physical pixel at a device pixel ratio of 2, and less than one at a ratio of
// 1.
inline constexpr qreal hairlineWidth = 0.5;
inline constexpr qreal selectedBorderWidth = 2;
inline constexpr qreal hoverBorderWidth = 1.5;
inline constexpr qreal badgeHeight = 16;
// At a factor of 2, a 162 × 146 card takes 324 × 292 pixels, four times the memory of a factor of
// 1.
inline constexpr qreal layerContentsScale = 2;

// Canvas surface and manipulation
inline constexpr qreal canvasMinZoom = 0.25;
inline constexpr qreal canvasMaxZoom = 4;
// A canvas length of 24 shrinks to 6 at zoom 0.25 and grows to 96 at zoom 4.
inline constexpr qreal dotGridSpacing = 24;
inline constexpr qreal dotGridDotSize = 2;
inline constexpr qreal canvasAutoLayoutGap = 40;
// Five cards of 162 with four gaps of 40 make 970 and stay under the limit; a sixth would bring
// the row to 1172.
inline constexpr qreal canvasAutoLayoutRowWidthLimit = 1000;
inline constexpr qreal smartGuideSnapThreshold = 8;
inline constexpr qreal smartGuideLineWidth = 1;
// A 162 × 146 card grows to 168.48 × 151.84, about 3 on each side when scaled around its centre.
inline constexpr qreal draggingScale = 1.04;
// Qt's painter and transform rotations take degrees; the standard trigonometric functions would
// need about 0.021 radians instead.
inline constexpr qreal draggingRotationDegrees = 1.2;

// Cards
inline constexpr QSizeF cardSize{162, 146};
// Tied to `cardSize`: 116 plus the name bar's 30 must equal its height of 146, or the assertion at
// the end stops the build. Whole numbers keep that exact floating-point comparison reliable.
inline constexpr qreal cardThumbHeight = 116;
inline constexpr qreal cardNameBarHeight = 30;
// Added to the card size, this gives a grid step of 182 across and 166 down.
inline constexpr qreal cardGridGap = 20;
// The range from 90 to 320 has to include the standard 116. With the name bar of 30, a card is
// then 120 to 350 high.
inline constexpr qreal cardMinThumbHeight = 90;
inline constexpr qreal cardMaxThumbHeight = 320;
inline constexpr qreal cardPreviewWidth = 480;
// At the preview width of 480, the limits 240 and 640 correspond to aspect ratios of 2:1 and 3:4.
inline constexpr qreal cardPreviewMinThumbHeight = 240;
inline constexpr qreal cardPreviewMaxThumbHeight = 640;
// Two peeking cards at 4 each reach 8 beyond the front card.
inline constexpr int cardOverlapPeekCount = 2;
inline constexpr qreal cardOverlapPeekOffset = 4;
// Applied on both sides, the insets leave 144 of the 162 width and 16 of the name bar's 30 height.
inline constexpr qreal cardTitleInsetX = 9;
inline constexpr qreal cardTitleInsetY = 7;
inline constexpr qreal cardBadgeInset = 7;
// Centred in the lowest thumbnail of 90, the badge still has 17 above and below.
inline constexpr qreal cardPlayBadgeDiameter = 56;
inline constexpr qreal cardPlayBadgeGlyphSize = 22;
inline constexpr qreal photoGlyphSize = 26;
inline constexpr qreal referenceGlyphSize = 14;

// Type placeholder drawn on cards without a thumbnail
inline constexpr qreal tpColumnWidthRatio = 0.62;
// The size is part of the type: a sixth ratio fails to compile, while leaving one out compiles and
// makes the last ratio 0.
inline constexpr std::array<qreal, 5> tpLineWidthRatios{0.55, 1, 0.88, 0.72, 0.8};
// One strong line, four plain ones and four gaps add up to 4.5 + 14 + 28 = 46.5, well within the
// smallest thumbnail height of 90.
inline constexpr qreal tpLineHeightStrong = 4.5;
inline constexpr qreal tpLineHeight = 3.5;
inline constexpr qreal tpLineGap = 7;
inline constexpr qreal tpLineRadius = 2;
inline constexpr qreal tpChipInset = 8;

// Group regions, collapsed groups and group thumbnails
inline constexpr qreal regionLabelInsetX = 12;
inline constexpr qreal regionLabelInsetY = 10;
inline constexpr qreal regionLabelPadH = 9;
inline constexpr qreal regionLabelPadV = 4;
inline constexpr qreal regionLabelGap = 6;
inline constexpr int collapsedStackPeekCount = 2;
// Counted per level, offset and inset put the second level 8 lower and 12 further in on each side.
inline constexpr qreal collapsedStackPeekOffsetY = 4;
inline constexpr qreal collapsedStackPeekInsetX = 6;
inline constexpr qreal collapsedStackPeekHeight = 60;
inline constexpr qreal collapsedBoxPadding = 12;
inline constexpr qreal collapsedBoxThumbnailOriginY = 8;
inline constexpr qreal collapsedBoxThumbnailGap = 4;
// Two rows with one gap of 4 between them leave 44 for each.
inline constexpr qreal collapsedBoxThumbnailGridHeight = 92;
// Four slots in two columns fill two rows. Keep this a multiple of the column count, or the last
// row stays partly empty.
inline constexpr int collapsedBoxThumbnailSlotCount = 4;
inline constexpr int collapsedBoxThumbnailColumnCount = 2;
inline constexpr qreal collapsedBoxStatusHeight = 18;
inline constexpr qreal collapsedBoxCountWidth = 20;
inline constexpr qreal collapsedBoxStatusPaddingH = 6;
inline constexpr qreal collapsedBoxChevronSize = 22;
inline constexpr qreal collapsedBoxChevronInset = 8;
// Two tiles with the gap between them measure 164, which is the room a span of 2 takes.
inline constexpr qreal groupThumbnailTileSize = 80;
inline constexpr qreal groupThumbnailTileGap = 4;
inline constexpr int groupThumbnailStackSpan = 2;
inline constexpr qreal groupThumbnailNameTagHeight = 18;

// Flow blocks
inline constexpr qreal flowLaneWidth = 186;
// The lane width depends on this: a 162 wide card with 12 on either side makes 186. A wider card
// or gap needs a wider lane.
inline constexpr qreal flowLaneInnerGap = 12;
inline constexpr qreal flowLaneHeaderHeight = 20;
inline constexpr qreal flowLanePadTop = 8;
inline constexpr qreal flowLanePadBottom = 12;
// Header 20, top padding 8 and bottom padding 12 leave 180, enough for one card of 146 but not for
// two.
inline constexpr qreal flowBlockMinLaneHeight = 220;
inline constexpr qreal flowStageDotSize = 6;
inline constexpr qreal flowLaneHoverRadius = 10;
inline constexpr qreal flowLaneSeparatorWidth = 0.5;
inline constexpr qreal flowChipIconTile = 18;
inline constexpr qreal flowKindGlyphSize = 12;
inline constexpr qreal flowCollapsedDotSize = 5;
inline constexpr qreal flowCollapsedBarHeight = 14;
inline constexpr qreal flowCollapsedBarGap = 5;
inline constexpr qreal flowCollapsedColumnPad = 5;
// Three bars of 14 with two gaps of 5 make a column 52 high.
inline constexpr int flowCollapsedBarMaxCount = 3;

// Calendar blocks and the calendar panel
inline constexpr qreal calendarTrayWidth = 184;
// Seven days take 952; with the tray of 184 that is 1136, more than the minimum window width of
// 1000.
inline constexpr qreal calendarDayWidth = 136;
inline constexpr qreal calendarPanelGap = 12;
inline constexpr qreal calendarPadding = 14;
inline constexpr qreal calendarHeadingHeight = 50;
inline constexpr qreal calendarWeekdayHeight = 34;
inline constexpr qreal calendarDayHeaderHeight = 32;
// Equals the day header of 32, two rows of 28 with a gap of 4, and 20 for the "more" line. Raising
// one of these without the minimum costs a row its room.
inline constexpr qreal calendarDayMinHeight = 112;
inline constexpr qreal calendarWeekMinHeight = 460;
inline constexpr qreal calendarRowHeight = 28;
inline constexpr qreal calendarWeekRowHeight = 52;
inline constexpr qreal calendarRowGap = 4;
inline constexpr qreal calendarCellInset = 5;
inline constexpr qreal calendarMoreHeight = 20;
inline constexpr qreal calendarTrayHeaderHeight = 88;
inline constexpr qreal calendarFooterHeight = 32;
inline constexpr qreal calendarPanelHeadingHeight = 68;
inline constexpr qreal calendarPanelFooterHeight = 54;
inline constexpr qreal calendarCompactWidth = 760;
inline constexpr qreal calendarDrawerWidth = 330;
// Together with the bottom distance of 86 this takes 162, so a window at its minimum height of 680
// leaves 518 between them.
inline constexpr qreal calendarDrawerTop = 76;
inline constexpr qreal calendarDrawerBottom = 86;
inline constexpr qreal calendarRowIconSize = 14;
inline constexpr qreal calendarRowBorderInset = 1;
inline constexpr qreal calendarDragOpacity = 0.5;
inline constexpr qreal calendarNavigationButtonWidth = 76;
inline constexpr qreal calendarWeekLabelWidth = 220;
inline constexpr qreal calendarTodayButtonWidth = 72;
inline constexpr qreal calendarNavigationHeight = 28;

// Stack browse overlay
inline constexpr qreal stackBrowseWidth = 560;
// Header 44 and footer 36 leave 400, or 376 inside a grid padding of 12 at top and bottom.
inline constexpr qreal stackBrowseMaxHeight = 480;
// Inside the padding, 536 of the 560 width remains. Five tiles of 96 with four gaps of 4 need 496;
// a sixth would need 596.
inline constexpr qreal stackBrowseTileSize = 96;
inline constexpr qreal stackBrowseTileGap = 4;
inline constexpr qreal stackBrowseAnchorGap = 12;
inline constexpr qreal stackBrowseHeaderHeight = 44;
inline constexpr qreal stackBrowseFooterHeight = 36;
inline constexpr qreal stackBrowseGridPadding = 12;
inline constexpr qreal stackBrowseButtonHeight = 24;
inline constexpr qreal stackBrowseNameTagHeight = 18;
inline constexpr qreal stackBrowseSelectionStroke = 2;
inline constexpr qreal stackBrowseGroupBarHeight = 22;
// Three tiles, two gaps and the padding on both sides need a width of 320.
inline constexpr int stackBrowseMinColumns = 3;

// Floating islands, spaces rail and search
inline constexpr qreal islandMargin = 14;
inline constexpr qreal islandButtonSize = 28;
inline constexpr qreal islandBlurRadius = 24;
inline constexpr qreal identityIslandHeight = 44;
inline constexpr qreal identityIslandMaxWidth = 500;
inline constexpr qreal identityNameMinWidth = 48;
inline constexpr qreal overviewIslandWidth = 292;
inline constexpr qreal previewIslandWidth = 480;
inline constexpr qreal commandCapsuleWidth = 520;
inline constexpr qreal controlIslandSceneActionWidth = 200;
inline constexpr qreal disclosureIconSize = 12;
inline constexpr qreal disclosureLabelGap = 6;
inline constexpr qreal railWidth = 48;
// Centred in the rail of 48, an item has 7 on either side and the divider of 22 has 13.
inline constexpr qreal railItemSize = 34;
inline constexpr qreal railDividerWidth = 22;
inline constexpr qreal railFlyoutWidth = 240;
inline constexpr qreal searchResultsWidth = 340;
// Holds ten result rows of 40 with 20 to spare, or nine rows below one section header of 28.
inline constexpr qreal searchResultsMaxHeight = 420;
inline constexpr qreal searchDisclosureBarHeight = 36;
inline constexpr qreal searchDisclosureIconSlot = 16;
inline constexpr qreal searchResultRowHeight = 40;
inline constexpr qreal searchResultSectionHeaderHeight = 28;
inline constexpr qreal searchControlMinWidth = 656;
inline constexpr qreal searchFieldWidth = 120;

// Panels, lists, buttons and notices
inline constexpr qreal selectionRowPadding = 10;
inline constexpr qreal selectionRowGap = 6;
inline constexpr qreal selectionRowIconSlot = 18;
inline constexpr qreal inspectorSubheadTop = 8;
inline constexpr qreal inspectorSubheadBottom = 4;
inline constexpr qreal inspectorNestedIndent = 14;
inline constexpr qreal inspectorActionRowHeight = 28;
inline constexpr qreal toastStackSpacing = 8;
inline constexpr qreal noticeHeight = 34;
inline constexpr qreal noticeCloseInset = 6;
inline constexpr qreal noticeLineSpacing = 2;
inline constexpr qreal noticeSuccessDotSize = 7;
inline constexpr qreal dockWidth = 300;
inline constexpr qreal dockCloseButtonSize = 22;
inline constexpr qreal dockHeaderPaddingH = 14;
// Matches the header's padding, so both line up; 272 of the dock's 300 remain for content.
inline constexpr qreal dockContentPaddingH = 14;
inline constexpr qreal dockHeaderPaddingBottom = 11;
inline constexpr qreal auditDetailThumbHeight = 118;
inline constexpr qreal timelineStepIconSlot = 24;
inline constexpr qreal treeRowIconSlot = 16;
inline constexpr qreal treeRowPaddingV = 2;
inline constexpr qreal reviewFileIconSize = 16;
inline constexpr qreal reviewRowIndent = 20;
inline constexpr qreal reviewRowContentSpacing = 9;
inline constexpr qreal reviewRowTitleSpacing = 2;
inline constexpr qreal reviewGroupRowGap = 6;
inline constexpr qreal reviewFooterActionMinimumScale = 0.9;
inline constexpr qreal footerActionButtonHeight = 30;
inline constexpr qreal actionButtonHeightCompact = 22;
inline constexpr qreal ctaButtonHeight = 34;
inline constexpr qreal editPopoverCaptionGap = 2;
inline constexpr qreal editPopoverRowGap = 6;
inline constexpr qreal editPopoverListMaxHeight = 132;
inline constexpr qreal commandSlotReviewMaxHeight = 240;
inline constexpr qreal relatedFileRowHeight = 26;
inline constexpr qreal relatedFileMemberIndent = 26;
// Five rows of 26 take 130. The filter threshold of 8 lies above this limit.
inline constexpr int relatedFileInitialItemLimit = 5;
inline constexpr int relatedFileFilterThreshold = 8;
inline constexpr qreal relatedFileFilterPaddingV = 2;
inline constexpr qreal relatedFileExplainWidth = 178;
inline constexpr qreal relatedConnectorWidth = 18;
inline constexpr qreal relatedConnectorHeight = 8;
inline constexpr qreal relatedConnectorLineWidth = 1.5;
// One dash and one gap repeat every 5.5.
inline constexpr qreal relatedConnectorDashLength = 2.5;
inline constexpr qreal relatedConnectorDashGap = 3;
// The head takes 4 of the connector's 18 length, leaving 14 for the line. Twice the half height is
// 6, which fits the connector height of 8.
inline constexpr qreal relatedConnectorArrowDepth = 4;
inline constexpr qreal relatedConnectorArrowHalfHeight = 3;
inline constexpr qreal workspaceEditorTypeColumnWidth = 112;
inline constexpr qreal workspaceEditorMaxHeight = 840;
inline constexpr qreal workspaceEditorPadding = 14;
inline constexpr qreal workspaceEditorIconSize = 24;
inline constexpr qreal workspaceEditButtonSize = 24;
inline constexpr qreal workspaceReorderIndicatorHeight = 2;
// One more than the trailing side, which moves the content's centre half a unit towards the
// trailing edge.
inline constexpr qreal workspaceItemPaddingLeading = 11;
inline constexpr qreal workspaceItemPaddingTrailing = 10;
inline constexpr qreal pendingIndicatorPaddingV = 2;

// Application dock of a space
inline constexpr qreal appDockIconSize = 44;
// 12 more than at rest, a factor of about 1.27.
inline constexpr qreal appDockMagnifiedSize = 56;
inline constexpr qreal appDockWaveHalfWidth = 110;
inline constexpr qreal appDockGreetLift = 11;
inline constexpr qreal appDockBounceHeight = 14;
inline constexpr qreal appDockDividerWidth = 2;
inline constexpr qreal appDockDividerHeight = 32;
// A magnified icon of 56 raised by the bounce of 14 reaches 70, within this height.
inline constexpr qreal appDockClearanceHeight = 96;

// Shelf and status item
inline constexpr qreal shelfPanelWidth = 232;
// Below the header of 36, 384 remains: seven rows of 52 and part of an eighth.
inline constexpr qreal shelfPanelMaxHeight = 420;
inline constexpr qreal shelfPanelHeaderHeight = 36;
inline constexpr qreal shelfItemRowHeight = 52;
inline constexpr qreal shelfItemIconSize = 32;
inline constexpr qreal shelfGroupHeaderRowHeight = 28;
inline constexpr qreal shelfHeaderMarkSize = 15;
inline constexpr qreal shelfRemoveButtonSize = 20;
inline constexpr qreal shelfHintRowHeight = 40;
inline constexpr qreal shelfRowCardInsetV = 1.5;
inline constexpr qreal shelfPreviewHeight = 360;
inline constexpr qreal shelfDragEdgeWidth = 24;
inline constexpr qreal shelfDragEdgeHeight = 120;
inline constexpr qreal shelfDragSourceAlpha = 0.35;
inline constexpr qreal shelfEmptyStateHeight = 108;
inline constexpr qreal shelfEmptyStrokeWidth = 1;
inline constexpr qreal shelfEmptyDashLength = 4;
inline constexpr qreal shelfEmptyDashGap = 3;
inline constexpr qreal shelfEmptyStrokeAlpha = 0.4;
inline constexpr qreal statusItemIconSize = 18;

// Windows, sheets and full-panel cards; "licenseReader…" size the open-source notices window
inline constexpr qreal windowMinWidth = 1000;
inline constexpr qreal windowMinHeight = 680;
inline constexpr qreal settingsWindowWidth = 480;
inline constexpr qreal settingsWindowHeight = 560;
inline constexpr qreal settingsAboutIconSize = 96;
inline constexpr qreal licenseReaderWidth = 720;
inline constexpr qreal licenseReaderHeight = 560;
inline constexpr qreal licenseReaderMinWidth = 600;
inline constexpr qreal licenseReaderMinHeight = 440;
// Leaves 530 for the text at the standard width of 720, and 410 at the minimum of 600.
inline constexpr qreal licenseReaderSidebarWidth = 190;
inline constexpr qreal documentQuickPreviewWidth = 720;
inline constexpr qreal documentQuickPreviewHeight = 640;
inline constexpr qreal emptyStateCardWidth = 340;
inline constexpr qreal emptyStateIconSize = 34;
// On both sides this leaves 284 of the card's 340 width.
inline constexpr qreal emptyStateCardPadding = 28;
inline constexpr qreal welcomeCardWidth = 440;
inline constexpr qreal welcomePillarIconSize = 22;
inline constexpr qreal welcomePillarIconColumn = 28;
inline constexpr qreal cheatsheetWidth = 520;
inline constexpr qreal cheatsheetMaxHeight = 640;
inline constexpr qreal cheatsheetKeycapPaddingV = 2;
inline constexpr qreal startupDiagnosticWidth = 520;
inline constexpr qreal agentContextSheetWidth = 464;
inline constexpr qreal agentContextSheetHeight = 520;
// Leaves 416 × 472 of the 464 × 520 sheet; the opening of 64 and the task list of 220 take 284 of
// that height.
inline constexpr qreal agentContextContentPadding = 24;
inline constexpr qreal agentContextAppIconSize = 36;
inline constexpr qreal agentContextOpeningHeight = 64;
inline constexpr qreal agentContextTaskListHeight = 220;
inline constexpr qreal agentDockSettingsIconSize = 30;
inline constexpr qreal archivedSheetWidth = 440;
inline constexpr qreal archivedSheetHeight = 460;

// A card is its thumbnail above its name bar.
static_assert(cardSize.height() == cardThumbHeight + cardNameBarHeight);

} // namespace zelvo::DesignTokens::Metrics
