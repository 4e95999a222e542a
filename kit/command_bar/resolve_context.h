#pragma once

#include "kit/agent/file_facts.h"
#include "kit/base/canonical_language.h"
#include "kit/database/block_config.h"
#include "kit/database/file_ref_record.h"
#include "kit/skills/block_slot_proposal.h"
#include "kit/store/understanding_facts.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zelvo {

class ModelProvider;
class SemanticDecisionRouter;

/// The open space as one command sees it, frozen when the command is produced: the command pipeline and the tool it
/// runs read nothing else. The space's coordinator fills every field afresh for each command.
struct ResolveContext
{
    /// The file rows of the canvas-visible cards; their order is the order of the facts a tool gets.
    QList<FileRefRecord> records;
    /// The selected files, or the caller's selection override.
    QSet<QString> selection;
    /// Nanoseconds since 1970 (UTC).
    qint64 now = 0;
    QHash<QString, UnderstandingFacts> understandings;
    /// Empty when the space's row cannot be read.
    QString spaceName;
    /// The text model, when the caller selected one for this command.
    std::shared_ptr<ModelProvider> provider;
    QHash<QString, QSet<QString>> groupMembers;
    QHash<QString, bool> groupCollapsed;
    CanonicalLanguage languageAnchor = CanonicalLanguage::ZhHans;
    /// Every block placement of a file (a file may lie in several blocks through several cards).
    QHash<QString, QList<SlotFacts>> placements;
    /// The block and stage of a file's card.
    QHash<QString, SlotFacts> slots;
    QSet<QString> calendarBlockIds;
    /// Block id → its stages in order.
    QHash<QString, QList<BlockConfig::Stage>> blockStages;
    /// The block selected when the instruction was submitted.
    std::optional<QString> selectedBlockId;
    QHash<QString, QString> blockNames;
    /// The instruction as typed; empty when the command has none.
    QString utterance;
    std::shared_ptr<SemanticDecisionRouter> decisionRouter;
    QHash<QString, QString> blockNotes;
    /// File id → the group holding its card.
    QHash<QString, QString> cardGroups;
    /// Progress of a slot proposal; a tool may call it from any thread.
    std::function<void(const SlotProposalProgress &)> slotProgress;
};

} // namespace zelvo
