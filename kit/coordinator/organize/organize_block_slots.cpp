// Stage placements of a flow block, reviewed in the command bar: they land only on the canvas they were made for.

#include "kit/coordinator/organize/organize.h"

#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/skills/block_slot_proposal.h"

#include <algorithm>

namespace zelvo {

namespace {

// The pointer looks into `snapshot.groups`, so it holds only while that list lives unchanged; null
// when no group has the id.
const GroupRecord *blockSlotGroup(const CanvasSnapshot &snapshot, const QString &groupId)
{
    const auto group = std::find_if(snapshot.groups.cbegin(), snapshot.groups.cend(),
                                    [&groupId](const GroupRecord &group) { return group.id == groupId; });
    return group == snapshot.groups.cend() ? nullptr : &*group;
}

} // namespace

bool Organize::blockSlotProposalFits(const BlockSlotProposal &proposal, const CanvasSnapshot &snapshot)
{
    const GroupRecord *block = blockSlotGroup(snapshot, proposal.blockId);
    // The order matters: the null test guards the reads of `block`, and `blockConfig` is tested
    // before its stages are read.
    if (!block || block->kind != GroupRecord::Kind::Flow || block->name != proposal.blockName
        || block->note != proposal.blockNote || !block->blockConfig || block->blockConfig->stages != proposal.stages)
        return false;
    // A proposal without items fits as soon as its block does.
    return std::all_of(proposal.items.cbegin(), proposal.items.cend(), [&](const BlockSlotProposal::Item &item) {
        return std::any_of(snapshot.cards.cbegin(), snapshot.cards.cend(), [&](const CardRecord &card) {
            // One card must meet all three: a file with one card in the right group and another at
            // the right stage does not fit.
            return card.fileRefId == item.fileRefId && card.groupId == item.sourceGroupId
                && card.slot == item.sourceStage;
        });
    });
}

} // namespace zelvo
