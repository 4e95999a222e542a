#pragma once

// The two rename tools a rename decision names, "template-rename" and "smart-rename", producing the proposal from
// the items of the decision's scope.

#include "kit/base/canonical_language.h"
#include "kit/skills/rename_item.h"
#include "kit/skills/rename_proposal.h"

#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <stop_token>

namespace zelvo {

class ModelProvider;

/// Produces a rename proposal for a decision: the template tool fills the template in for every item, the AI tool
/// asks the text model through the smart-rename skill. Stands where the command pipeline's rename tools will.
class RenameProposalProducer final
{
public:
    RenameProposalProducer() = delete;

    static inline const QString templateToolId = QStringLiteral("template-rename");
    static inline const QString smartToolId = QStringLiteral("smart-rename");

    /// Which tool runs over which files.
    struct Decision
    {
        /// `templateToolId` or `smartToolId`.
        QString toolId;
        /// The chosen cards; none for the whole space.
        std::optional<QSet<QString>> cardIds;
        /// The template of the template tool; not read by the AI tool.
        QString templateText;

        static Decision byTemplate(const QString &templateText, const std::optional<QSet<QString>> &cardIds)
        {
            return {templateToolId, cardIds, templateText};
        }
        static Decision smart(const std::optional<QSet<QString>> &cardIds) { return {smartToolId, cardIds, {}}; }
    };

    /// What the tools work with.
    struct Context
    {
        QString spaceName;
        /// The items of the decision's scope.
        QList<RenameItem> items;
        /// The text model of the AI tool; none when none is configured.
        std::shared_ptr<ModelProvider> provider;
        CanonicalLanguage languageAnchor = CanonicalLanguage::ZhHans;
    };

    /// The proposal of the decision's tool. Blocks until the model answered (the AI tool runs its request in an event
    /// loop of the calling thread), so it is called on a worker. Throws what the skill throws (`ModelProviderError`,
    /// `ModelRequestCancelled` once `stop` is requested); an unknown tool produces an empty proposal.
    static RenameProposal produce(const Decision &decision, const Context &context, std::stop_token stop = {});
};

} // namespace zelvo
