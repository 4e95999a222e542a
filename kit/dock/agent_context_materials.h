#pragma once

#include "kit/dock/agent_context_draft.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

namespace zelvo {

/// The materials of one hand-off: a new folder holding the manifest "Zelvo Context.json", which references the
/// draft's files where they lie now. No file of the user's is copied, moved or opened for writing.
struct AgentContextMaterials
{
    /// The hand-off folder, named by a new upper-case UUID.
    QString directory;
    /// "Zelvo Context.json" in `directory`.
    QString manifestURL;
    /// Where the draft's files lie now, one per draft file, in draft order.
    QList<QString> fileURLs;

    /// The longest link the agent applications take, in UTF-8 bytes.
    static constexpr qsizetype kMaximumLinkBytes = 8192;

    /// "Zelvo Materials" in the user's Documents folder; creates nothing.
    static QString defaultDirectory();

    /// Builds the prompt that goes with the materials from the manifest's path.
    using PromptBuilder = std::function<QString(const QString &manifestPath)>;
    /// Asked between the steps; true stops the preparation.
    using Cancellation = std::function<bool()>;

    /// Resolves the draft's files, writes the manifest into a new folder under `root` (created when missing) and
    /// checks that the link for `target` can be built with the prompt `promptFor` makes (the manifest's path when
    /// none is given). A failure once the folder exists removes that folder again, so a failed preparation never
    /// leaves one behind. Blocks on disk: worker threads only. Throws `AgentContextFailure` (`invalidTarget`,
    /// `unavailableFile`, `unsupportedFile`, `linkTooLong`), `AgentMaterialsFileError`, `AgentContextCancelled`.
    static AgentContextMaterials prepare(const AgentContextDraft &draft, const AgentContextTarget &target,
                                         const QString &root, const PromptBuilder &promptFor = {},
                                         const Cancellation &cancelled = {});

    /// The link that opens the agent application on these materials; query values are percent-encoded, all but
    /// the unreserved characters. Throws `AgentContextFailure` (`invalidTarget` for an existing task of `cowork`,
    /// `linkTooLong` past `kMaximumLinkBytes`).
    QString link(AgentContextClient client, const AgentContextTarget &target, const QString &prompt) const;

    /// The manifest's bytes for the draft's files at `resolved` (indented, keys sorted, slashes as they are).
    static QByteArray manifestData(const AgentContextDraft &draft, const QList<QString> &resolved);

    friend bool operator==(const AgentContextMaterials &, const AgentContextMaterials &) = default;
};

} // namespace zelvo
