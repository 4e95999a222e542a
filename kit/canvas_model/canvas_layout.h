#pragma once

#include "kit/database/card_record.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

namespace zelvo {

struct GroupRecord;

/// The canvas's card metrics and placement rules: card sizes per aspect ratio and display mode, masonry columns,
/// group chrome, appending into a group, packing groups below what lies on the canvas. Pure functions of plain
/// numbers; every path that sizes or places a card goes through here so that all agree on the 182-point columns.
/// Masonry positions are relative to the content origin (0, 0); callers add the origin of the area they fill.
namespace CanvasLayout {

inline constexpr double cardWidthNormal = 162;
inline constexpr double cardWidthPreview = 480;
/// Horizontal distance between column starts: a normal card plus the gap.
inline constexpr double columnPitch = 182;
/// Vertical distance between rows of uniform cards (146 + the gap).
inline constexpr double rowPitch = 166;
/// Space below every masonry item and between columns.
inline constexpr double masonryGap = 20;
/// Every card is this much taller than its thumbnail.
inline constexpr double cardThumbAllowance = 30;
/// Space between a group's edge and its content, left, right and below.
inline constexpr double groupPadding = 12;
/// The group header's font is set by pixel size (13 px semibold), never from the desktop's font settings.
inline constexpr double groupHeaderFontPixelSize = 13;
/// The header band: the font size plus 8 + 4 + 10 + 8.
inline constexpr double groupHeaderHeight = groupHeaderFontPixelSize + 30;
/// Two column tops closer than this count as equal.
inline constexpr double masonryTolerance = 1e-6;

/// The size of a normal card without an aspect ratio.
inline constexpr double defaultCardHeight = 146;

/// A group with more direct members than this starts collapsed.
inline constexpr int largeGroupCollapseThreshold = 24;
/// The view point at which files added to an open space start.
inline constexpr QPointF defaultImportOrigin{76, 80};
/// The offset between successive groups dropped at one point.
inline constexpr double groupDropStagger = 81;

/// Where a stowed top-level group goes.
struct GroupStowPlacement
{
    QString groupId;
    QPointF origin;

    friend bool operator==(const GroupStowPlacement &, const GroupStowPlacement &) = default;
};

/// Positions in input order and the size of the laid-out content.
struct MasonryResult
{
    QList<QPointF> positions;
    QSizeF contentSize{0, 0};

    friend bool operator==(const MasonryResult &, const MasonryResult &) = default;
};

/// An existing card of a group, taken as a normal card wide.
struct ExistingCard
{
    double x = 0;
    double y = 0;
    double height = 0;
};

/// An existing member of a group of any width.
struct ExistingItem
{
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

/// A usable aspect ratio: nothing for a missing, zero, negative or NaN value.
std::optional<double> usableAspectRatio(std::optional<double> aspectRatio);

// Card metrics. A missing, zero, negative or NaN aspect ratio means "no aspect ratio".
double cardWidth(CardRecord::DisplayMode displayMode);
/// Normal-mode thumbnail height: 116 without an aspect ratio, else 162 ÷ aspect clamped into 90 ... 320.
double thumbHeight(std::optional<double> aspectRatio);
/// Preview-mode thumbnail height: 640 without an aspect ratio, else 480 ÷ aspect clamped into 240 ... 640.
double previewThumbHeight(std::optional<double> aspectRatio);
double thumbHeight(std::optional<double> aspectRatio, CardRecord::DisplayMode displayMode);
QSizeF thumbSize(std::optional<double> aspectRatio, CardRecord::DisplayMode displayMode);
/// Normal-mode card height: the thumbnail height + 30.
double cardHeight(std::optional<double> aspectRatio);
QSizeF cardSize(std::optional<double> aspectRatio, CardRecord::DisplayMode displayMode);
/// The largest frame any card can have, of any aspect ratio and mode: what bounds a read of the cards whose frames
/// may meet a rectangle by their top-left corners.
QSizeF largestCardSize();

/// Between what lies on the canvas and new content placed below it.
inline constexpr double contentGapBelow = 40;

/// Whether `frame` shares an area with any of `content` (frames that only touch stay apart).
bool overlapsAny(const QRectF &frame, const QList<QRectF> &content);

/// The free spot below everything in `content`: left-aligned with its leftmost edge, `contentGapBelow` under its
/// lowest one; `emptyFallback` when `content` is empty.
QPointF spotBelowContent(const QList<QRectF> &content, QPointF emptyFallback);

/// Where new content that would stand at `preferred` goes: that corner when the frame covers nothing of `content`,
/// otherwise the free spot below it all. Every path that puts new cards, groups or blocks on a canvas that holds
/// something already asks this one rule.
QPointF freeOrigin(const QRectF &preferred, const QList<QRectF> &content);

/// `freeOrigin` for a block of new cards of `blockSize` whose top-left would be `origin`: the block is kept clear
/// with a group's margins and header around it (so that it can become a group where it lies), and the answer is the
/// block's own top-left.
QPointF freeBlockOrigin(QPointF origin, QSizeF blockSize, const QList<QRectF> &content);

// Placement. Column counts below 1 count as 1.
MasonryResult masonryLayout(const QList<QSizeF> &sizes, int cols);
/// Every item a normal card wide.
MasonryResult masonryLayout(const QList<double> &heights, int cols);
/// The column count for loose imported cards: roughly as wide as tall, never below 5.
int looseImportColumns(const QList<double> &heights);
MasonryResult looseImportLayout(const QList<double> &heights);
/// origin + ((index mod cols) × 182, (index div cols) × 166); `cols` must be positive.
QPointF gridPosition(QPointF origin, int index, int cols);
/// The size of a group that holds these items in that many columns.
QSizeF groupContentSize(const QList<QSizeF> &sizes, int cols);
QSizeF groupContentSize(const QList<double> &heights, int cols);
/// The size of a group of `count` (at least 1) cards of 162 × 146.
QSizeF groupGridSize(int count, int cols);
/// The group frame around a content rectangle: padding left, right and below, the header above.
QRectF wrappedGroupFrame(const QRectF &content);
/// Where a new normal-width card goes in a group whose content starts at `origin`.
QPointF masonryAppendPosition(QPointF origin, const QList<ExistingCard> &existing, int cols);
/// Where a new card `newCardWidth` wide goes.
QPointF masonryAppendPosition(QPointF origin, const QList<ExistingItem> &existing, int cols, double newCardWidth);
/// One origin per size, in rows below the existing frames (or from the fallback origin on an empty canvas).
QList<QPointF> packBelow(const QList<QSizeF> &sizes, const QList<QRectF> &existing, double gap,
                         double rowWidthLimit, QPointF emptyFallbackOrigin);
/// Card-sized slots for the top-level groups, in reading order, packed below the existing frames.
QList<GroupStowPlacement> stowGroupPlacements(const QList<GroupRecord> &groups, const QList<QRectF> &existing,
                                              double gap, double rowWidthLimit, QPointF emptyFallbackOrigin);
/// Whether a new group with this many direct members starts collapsed.
bool initiallyCollapsed(int directMemberCount);

} // namespace CanvasLayout

} // namespace zelvo
