#pragma once

#include "kit/database/group_record.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace zelvo {

/// The grid and panel arithmetic of the stack browse panel: 96-point square tiles 4 apart, 12 of padding around the
/// grid, a 44-point header and a 36-point footer. Grid coordinates grow downwards from the grid's top-left corner.
namespace StackBrowseLayout {

/// Tile plus gap.
inline constexpr double tilePitch = 100;
/// The panel keeps this far from the view's edges and from obstacles.
inline constexpr double margin = 14;
/// The fallback width never drops below three columns, unless the wanted width is smaller still.
inline constexpr double minimumFallbackWidth = 320;

/// The half-open range `start` ..< `end` of item indices.
struct IndexRange
{
    int start = 0;
    int end = 0;
    bool isEmpty() const { return end <= start; }
    friend bool operator==(const IndexRange &, const IndexRange &) = default;
};

/// How many columns a grid `width` wide holds, at least 1.
int columns(double width);
/// The rectangle of the tile at `index` in a grid of `columns` columns.
QRectF tileRect(int index, int columns);
/// The height of the grid document: 24 when empty, else the rows' heights, gaps and paddings. `columns` ≥ 1.
double gridHeight(int itemCount, int columns);
/// The panel height the content asks for: grid, header and footer, at most 480. `columns` ≥ 1.
double preferredHeight(int itemCount, int columns);
/// The indices whose tiles must exist for the visible rectangle: the rows it touches and one more above and below.
IndexRange visibleRange(const QRectF &visible, int columns, int count);
/// The tile under a grid point; none in the padding, in the gaps or past the last item.
std::optional<int> index(QPointF point, int columns, int count);
/// Where the panel goes beside `anchor` (the browsed group's frame) inside `bounds`, keeping clear of the chrome's
/// insets and of `obstacles`; `height` gives the wanted panel height for a panel width.
QRectF frame(const QRectF &anchor, const QRectF &bounds, double topInset, double leftInset,
             const QList<QRectF> &obstacles, const std::function<double(double)> &height);
/// The rectangle to scroll into view to show the tile at `index`: the tile grown by 12 above and below.
QRectF revealRect(int index, int columns);

} // namespace StackBrowseLayout

/// The group browsed and the way down to the level shown.
struct StackBrowseSession
{
    QString rootGroupId;
    /// From the root to the level shown; the root is the first element.
    QStringList path;

    static StackBrowseSession opening(const QString &groupId) { return {groupId, {groupId}}; }
    /// The level shown: the last element, or the root when the path is empty.
    QString currentGroupId() const { return path.isEmpty() ? rootGroupId : path.last(); }
    /// The level before the one shown; none at the root.
    std::optional<QString> parentGroupId() const;
    /// Appends `groupId` when its parent is the level shown; false (and nothing changes) otherwise.
    bool enter(const QString &groupId, const QList<GroupRecord> &groups);
    /// Drops the last level while two or more remain; false at the root.
    bool back();
    /// Keeps the root and each following level while it still exists and nests in the one kept before it.
    void trim(const QList<GroupRecord> &groups);

    friend bool operator==(const StackBrowseSession &, const StackBrowseSession &) = default;
};

/// What dropping cards dragged out of the panel means at the drop point.
struct StackBrowseDropDecision
{
    enum class Kind { Move, Copy, Rejected, SameGroup };
    Kind kind = Kind::Rejected;
    /// For a move or a copy: the group the cards go to; none for the canvas.
    std::optional<QString> targetGroupId;

    static StackBrowseDropDecision move(std::optional<QString> target) { return {Kind::Move, std::move(target)}; }
    static StackBrowseDropDecision copy(std::optional<QString> target) { return {Kind::Copy, std::move(target)}; }
    static StackBrowseDropDecision rejected() { return {Kind::Rejected, std::nullopt}; }
    static StackBrowseDropDecision sameGroup() { return {Kind::SameGroup, std::nullopt}; }

    bool accepts() const { return kind == Kind::Move || kind == Kind::Copy; }

    /// `hitGroupId` is the group under the drop point with the dragged cards left out; none over empty canvas.
    /// Blocks, groups inside blocks and the source group itself refuse the drop.
    static StackBrowseDropDecision resolve(const QString &sourceGroupId, const std::optional<QString> &hitGroupId,
                                           const QList<GroupRecord> &groups, bool copy);

    friend bool operator==(const StackBrowseDropDecision &, const StackBrowseDropDecision &) = default;
};

/// Whether the canvas draws the group as a stack: a collapsed plain group that is not a calendar row and not hidden,
/// or a child of a thumbnail grid.
bool isRenderedAsStack(const QString &groupId, const QList<GroupRecord> &groups, const QSet<QString> &hiddenGroupIds);

/// The panel's selection rules for a click on a card tile.
namespace StackBrowseSelection {

struct Result
{
    QSet<QString> selection;
    std::optional<QString> anchor;
    friend bool operator==(const Result &, const Result &) = default;
};

/// A click on `item` with Ctrl (`toggle`, tested first) or Shift (`extend`): `selection` is the current card
/// selection, `cardOrder` the panel's card ids in display order. Cards selected outside the panel are dropped.
Result activate(const QString &item, bool toggle, bool extend, const QSet<QString> &selection,
                const QStringList &cardOrder, const std::optional<QString> &anchor);

} // namespace StackBrowseSelection

} // namespace zelvo
