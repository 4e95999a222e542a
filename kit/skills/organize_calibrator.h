#pragma once

#include "kit/skills/organize_item.h"
#include "kit/skills/organize_proposal.h"

#include <QList>

namespace zelvo {

/// The last step of every smart-organize proposal: makes it consistent with the files actually sent. Drops unknown
/// and repeated ids, groups left too small and containers left with one subgroup, clears summaries that no longer
/// describe their group and recomputes the unsorted list. Earlier groups win files that several claim.
class OrganizeCalibrator final
{
public:
    OrganizeCalibrator() = delete;

    /// Pure; reads only the items' ids and never the proposal's own unsorted list.
    static OrganizeProposal calibrate(const OrganizeProposal &proposal, const QList<OrganizeItem> &items);
};

} // namespace zelvo
