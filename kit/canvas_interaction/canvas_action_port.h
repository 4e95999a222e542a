#pragma once

#include "kit/canvas_interaction/canvas_menu_vocabulary.h"
#include "kit/vocabulary/alignment_action.h"
#include "kit/vocabulary/partition_dimension.h"

#include <QSet>
#include <QString>

#include <optional>

namespace zelvo {

/// One canvas action for the canvas view to carry out on a target, exactly as the item of its own context menu
/// would (the island and the menu bar take this path).
struct CanvasActionRequest
{
    CanvasActionKind kind = CanvasActionKind::Open;
    CanvasMenuTarget target;
    std::optional<PartitionDimension> dimension;
    std::optional<AlignmentAction> alignment;
    std::optional<QString> leafGroupId;
    std::optional<GroupRecord::Kind> blockKind;
    std::optional<NewFileKind> newFileKind;

    friend bool operator==(const CanvasActionRequest &, const CanvasActionRequest &) = default;
};

/// What the space asks of its canvas view's menus: carrying a chosen action out, and the facts only the view knows.
/// The canvas view's port implements it; a port without menus does not.
class CanvasActionPort
{
public:
    virtual ~CanvasActionPort() = default;

    /// Carries the action out; false when the view has no menus to do it with (nothing happened).
    virtual bool performCanvasAction(const CanvasActionRequest &request) = 0;
    /// Why the cards cannot be aligned now (some of them are tiles of a stack being browsed); none when they can.
    virtual std::optional<QString> stackBrowseAlignBlockedReason(const QSet<QString> &cardIds) const
    {
        Q_UNUSED(cardIds);
        return std::nullopt;
    }
};

} // namespace zelvo
