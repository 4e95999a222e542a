#pragma once

// The geometry of groups that organize results create, and how a proposal's files resolve to the cards that stand
// for them. Pure functions over rows read once: the materializing step plans everything in memory, then writes.

#include "kit/database/card_record.h"
#include "kit/database/group_record.h"
#include "kit/skills/organize_proposal.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace zelvo::proposal_layout {

/// Space above a group's content: the 13 px semibold header font plus 30.
inline constexpr double headerHeight = 13 + 30;
inline constexpr double sidePadding = 12;
inline constexpr double bottomPadding = 12;
inline constexpr int gridColumns = 5;
/// A card that cannot be found is sized as a normal card.
inline const QSizeF fallbackCardSize{162, 146};
/// A new group of more cards than this is created collapsed.
inline constexpr qsizetype collapseThreshold = 24;
/// Between new top-level items, and between what stays and what is new.
inline constexpr double itemGap = 40;
inline constexpr double rowWidthLimit = 1000;
inline constexpr double childGap = 12;

/// The masonry positions of the cards (relative to the content's top-left) and the group's outer size.
struct GridLayout
{
    QList<QPointF> positions;
    QSizeF groupSize;
};
GridLayout gridLayout(const QList<QSizeF> &cardSizes);
/// The outer size of a container whose children hold cards of these sizes, side by side in one row.
QSizeF nestedContainerSize(const QList<QList<QSizeF>> &childSizes);

/// Where new content goes: 40 below everything that stays, aligned with its left edge; where nothing stays, at the
/// top-left of what is being reorganized (0, 0 when there is nothing).
QPointF placementOrigin(const QList<GroupRecord> &groups, const QList<CardRecord> &cards,
                        const QSet<QString> &movingCardIds, const std::function<QSizeF(const CardRecord &)> &cardSize);
/// The origins of new top-level items of these sizes, packed into rows no wider than 1000 from `origin`.
QList<QPointF> packRows(QPointF origin, const QList<QSizeF> &itemSizes);

/// Which card stands for each file of a proposal.
struct CardResolution
{
    /// Each file with exactly one card in scope, to that card.
    QHash<QString, QString> cardIdByRef;
    /// Requested files with two or more cards in scope.
    QSet<QString> multiReferenceRefIds;
    /// A requested file has cards on the canvas but none in scope.
    bool hasUnscopedRequest = false;
};
/// `cards` are the cards on the canvas now. The scope is `scopeCardIds` when given; otherwise the selected cards
/// of a file, or all of them when none of them is selected.
CardResolution resolveProposalCards(const OrganizeProposal &proposal, const QList<CardRecord> &cards,
                                    const std::optional<QSet<QString>> &scopeCardIds,
                                    const QSet<QString> &selectedCardIds);
/// The proposal without these files: emptied groups go, changed groups and their parents lose their summaries.
OrganizeProposal proposalExcludingRefIds(const OrganizeProposal &proposal, const QSet<QString> &excludedRefIds);

} // namespace zelvo::proposal_layout

namespace zelvo {

/// What materializing a proposal did.
struct ProposalMaterialization
{
    enum class Result {
        /// Refused, or the step did not run; the text (when any) is in `lastCommandMessage`.
        NotApplied,
        /// The step ran.
        Applied,
        /// Nothing changed: every file that would have moved has several cards in scope.
        TargetsMissing,
    };
    Result result = Result::NotApplied;
    /// Files left out because several of their cards lie in the scope.
    qint64 skippedCount = 0;
    /// A store error stopped the writes half way; what was written is one step the user can undo.
    bool interrupted = false;
    /// The groups made, with the frames they were laid out at, in proposal order.
    QList<std::pair<QString, QRectF>> createdGroups;
};

/// What splitting a group into the child groups of a proposal did.
struct SubdivisionMaterialization
{
    qint64 childCount = 0;
    /// Former child groups the new ones replaced.
    qint64 dissolvedCount = 0;
    /// The child groups made, with the frames they were laid out at, in proposal order.
    QList<std::pair<QString, QRectF>> createdGroups;
    friend bool operator==(const SubdivisionMaterialization &, const SubdivisionMaterialization &) = default;
};

} // namespace zelvo
