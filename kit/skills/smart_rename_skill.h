#pragma once

#include "kit/skills/rename_context.h"
#include "kit/skills/rename_proposal.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QString>

#include <optional>
#include <stop_token>

namespace zelvo {

class ModelRequest;

/// Asks the text model for concise names for a batch of files, from one line of metadata per file, and turns the
/// answer into a rename proposal: the extension put back, every file the model did not name usably skipped. The
/// reply is untrusted: only the batch's identifiers count, and every name is cleaned into one usable file name.
class SmartRenameSkill final
{
public:
    SmartRenameSkill() = delete;

    /// No items: an empty proposal without a request. Throws `ModelProviderError::notConfigured` without a provider,
    /// the provider's own error unchanged (cancellation by `stop` included), and `responseDefect(renameParsing)` for
    /// a reply that is not the expected JSON.
    static QCoro::Task<RenameProposal> rename(RenameContext context, std::stop_token stop = {});

    /// The request `rename` sends for a context with items.
    static ModelRequest buildRequest(const RenameContext &context);
    /// The system prompt, before the output-language block.
    static QString systemPrompt();
    /// The user text of that request.
    static QString userText(const RenameContext &context);
    /// "- id=… 名=… 类型=…" and the present parts; values go in as stored, the summary cut.
    static QString line(const RenameItem &item);
    /// The proposal a reply gives; none when the reply holds no JSON object with an "items" array of objects.
    static std::optional<RenameProposal> parse(const QString &reply, const QList<RenameItem> &items);
    /// A suggested name as a file name for an item with extension `ext`: controls dropped, cleaned, the extension
    /// put back, and the part before it shortened so that the whole fits in one path component. Empty when nothing
    /// usable remains.
    static QString usableSuggestion(const QString &suggestedName, const std::optional<QString> &ext);

    /// The summary characters one line carries.
    static constexpr qsizetype lineSummaryLimit = 80;
};

} // namespace zelvo
