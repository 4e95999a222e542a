#pragma once

#include "kit/agent/file_facts.h"
#include "kit/agent/tool_scope_origin.h"
#include "kit/base/canonical_language.h"
#include "kit/database/block_config.h"
#include "kit/skills/block_slot_proposal.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

namespace zelvo {

class ModelProvider;
class SemanticDecisionRouter;

/// The facts of the open space that a write tool may read, as the command pipeline froze them for one run. A tool
/// never changes the space through it: every change leaves the tool as its `SkillResult`.
struct ToolContext
{
    /// The files in scope, in the order of the space's file records.
    QList<FileFacts> facts;
    QString spaceName;
    /// The text model, only when the caller selected one.
    std::shared_ptr<ModelProvider> provider;
    /// Group id → the files of the cards lying directly in it.
    QHash<QString, QSet<QString>> groupMembers;
    /// Group id → whether it is collapsed on the canvas.
    QHash<QString, bool> groupCollapsed;
    ToolScopeOrigin scopeOrigin = ToolScopeOrigin::Unknown;
    /// The language of generated names and texts.
    CanonicalLanguage languageAnchor = CanonicalLanguage::ZhHans;
    QSet<QString> calendarBlockIds;
    /// Flow block id → its stages in order.
    QHash<QString, QList<BlockConfig::Stage>> blockStages;
    /// File id → the block placement of its card, for files with exactly one card.
    QHash<QString, SlotFacts> slots;
    /// Nanoseconds since 1970 (UTC).
    qint64 now = 0;
    /// Per-file semantic placement decisions, when configured.
    std::shared_ptr<SemanticDecisionRouter> decisionRouter;
    QHash<QString, QString> blockNames;
    QHash<QString, QString> blockNotes;
    /// File id → the group of its card, for files with exactly one card lying in a group.
    QHash<QString, QString> cardGroups;
    /// Files already placed in the stages of the block a "smart-organize" call aims at; empty otherwise.
    QList<FileFacts> blockReferenceFacts;
    /// Progress of a long slot proposal; may be called from the tool's task, so it must be safe on any thread.
    std::function<void(const SlotProposalProgress &)> slotProgress;
};

} // namespace zelvo
