#pragma once

// The proposal under review in the rename sheet and the final names it resolves to are the rename skills' types:
// `RenameProposal` (entries and skipped files) and `RenameResolver::Resolved` (where each file lands).

#include "kit/skills/rename_proposal.h"
#include "kit/skills/rename_resolver.h"
