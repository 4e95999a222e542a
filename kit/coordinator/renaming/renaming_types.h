#pragma once

// The rename values the renaming part stores, named once here so that the proposal and resolution types it reads
// stay behind two aliases.

#include "kit/coordinator/renaming/rename_proposal.h"
#include "kit/skills/rename_item.h"
#include "kit/skills/rename_resolver.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace zelvo {

using OptRenameProposal = std::optional<RenameProposal>;
/// The files a rename input offers, in card order.
using RenameItemList = QList<RenameItem>;

/// How each entry of a proposal lands on disk, by file reference id: its final name and whether a taken name was
/// avoided, or skipped when no usable name is left.
using RenameResolvedMap = QHash<QString, RenameResolver::Resolved>;

} // namespace zelvo
