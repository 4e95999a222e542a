#pragma once

#include "kit/agent/file_facts.h"
#include "kit/agent/tool_scope_origin.h"
#include "kit/base/canonical_language.h"
#include "kit/skills/block_slot_proposal.h"

#include <QCoro/QCoroTask>

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace zelvo {

class ModelProvider;
class SemanticDecisionRouter;

/// Which cards of the block are placed: those of its unsorted lane, or all of them.
enum class BlockSlotInput { Unsorted, All };

/// The facts the block-slot service reads: what the agent tools are given about the space and the command.
struct BlockSlotContext
{
    /// Flow blocks only: block id → its stages in order.
    QHash<QString, QList<BlockConfig::Stage>> blockStages;
    /// File reference id → where its card lies now.
    QHash<QString, SlotFacts> slots;
    ToolScopeOrigin scopeOrigin = ToolScopeOrigin::Unknown;
    /// The files of the command, in its order.
    QList<FileFacts> facts;
    /// Files of the target block whose stage is known, serving as examples.
    QList<FileFacts> blockReferenceFacts;
    QHash<QString, QString> blockNames;
    QHash<QString, QString> blockNotes;
    /// File reference id → the group holding its card.
    QHash<QString, QString> cardGroups;
    /// Present: files are first put to the decision services.
    std::shared_ptr<SemanticDecisionRouter> decisionRouter;
    /// The text model for the files the decisions leave open.
    std::shared_ptr<ModelProvider> provider;
    CanonicalLanguage languageAnchor = CanonicalLanguage::ZhHans;
    /// Called synchronously from the proposing task.
    std::function<void(const SlotProposalProgress &)> slotProgress;
};

/// Proposes, for a set of files, the stage of one flow block each should go into: each file is put to the decision
/// router (which stage, then which evidence supports it), and what that leaves open goes to the text model twenty
/// files per request. Reads no file, writes nothing, keeps nothing between calls.
class BlockSlotService final
{
public:
    /// The id of the candidate that keeps a file where it is.
    static constexpr const char *keepId = "keep";
    static constexpr int maxStages = 254;
    static constexpr qsizetype evidenceLimit = 2000;
    static constexpr qsizetype exampleSummaryLimit = 800;
    static constexpr qsizetype exampleNoteLimit = 500;
    static constexpr qsizetype reasonExcerptLimit = 240;
    static constexpr int textBatchSize = 20;
    static constexpr qsizetype textReasonLimit = 500;

    /// Throws `BlockSlotError`, `ModelRequestCancelled`, the router's refusals and, on the text road,
    /// `ModelProviderError` (`notConfigured` without a usable provider, `unavailable` for an unusable reply, or the
    /// provider's own). A failure discards everything computed so far.
    static QCoro::Task<BlockSlotProposal> propose(QString blockId, BlockSlotInput input,
                                                  std::optional<QString> instruction, BlockSlotContext context,
                                                  std::stop_token stop = {});

    /// The seven lines that open both the first decision's instructions and the text model's system text.
    static QString columnInstructions();
    /// The text model's system text, before the output-language block.
    static QString textSystemPrompt();

    /// A file waiting for the text model, with the state object the decisions saw.
    struct Pending
    {
        FileFacts file;
        QJsonObject state;
    };
    /// What the text road adds to a proposal.
    struct TextOutcome
    {
        QList<BlockSlotProposal::Item> items;
        int unchanged = 0;
    };
    /// The text-model road over the pending files, in batches.
    static QCoro::Task<TextOutcome> placeByText(QList<Pending> pending, QString blockId,
                                                QList<BlockConfig::Stage> stages, const BlockSlotContext &context,
                                                std::stop_token stop);
};

} // namespace zelvo
