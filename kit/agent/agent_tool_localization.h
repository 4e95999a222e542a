#pragma once

#include "kit/vocabulary/kit_text_context.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace zelvo {

/// The names and summaries under which the agent's tools are shown to the user, in the interface language. The
/// Chinese source texts equal the tools' own descriptors (except that the summary of "get_understanding" holds
/// "%lld" where its descriptor holds the number); they are also the keys of the core catalogs.
class AgentToolLocalization final
{
public:
    AgentToolLocalization() = delete;

    /// Two per tool, in the order of the tool table: its display name, then its summary.
    enum class Key {
        GroupIntoDisplayName,
        GroupIntoSummary,
        CountDisplayName,
        CountSummary,
        PartitionDisplayName,
        PartitionSummary,
        RelocateDisplayName,
        RelocateSummary,
        SmartOrganizeDisplayName,
        SmartOrganizeSummary,
        TemplateRenameDisplayName,
        TemplateRenameSummary,
        SmartRenameDisplayName,
        SmartRenameSummary,
        SmartGroupRenameDisplayName,
        SmartGroupRenameSummary,
        SearchDisplayName,
        SearchSummary,
        FileActionDisplayName,
        FileActionSummary,
        GroupVisibilityDisplayName,
        GroupVisibilitySummary,
        GroupStowDisplayName,
        GroupStowSummary,
        MoveToSlotDisplayName,
        MoveToSlotSummary,
        SlotPartitionDisplayName,
        SlotPartitionSummary,
        ListGroupsDisplayName,
        ListGroupsSummary,
        QueryCardsDisplayName,
        QueryCardsSummary,
        GetUnderstandingDisplayName,
        GetUnderstandingSummary,
    };

    /// A tool's pair of keys.
    struct ToolKeys
    {
        Key displayName;
        Key summary;
    };

    /// Every key, in declaration order.
    static const QList<Key> &allKeys();
    /// The ids of the tools that have texts, in the table's order.
    static const QList<QString> &toolIds();
    static const char *sourceText(Key key);
    /// The keys of a tool id, nothing for a tool without an entry (one added later).
    static std::optional<ToolKeys> keys(QStringView toolId);

    /// The text of a key in the context's language; the source text where the catalog has none.
    static QString localized(Key key, const KitTextContext &context = KitTextContext::current());

    /// The display name of a tool: the table's text for a known id, else `ownDisplayName` (the descriptor's).
    static QString presentationDisplayName(QStringView toolId, const QString &ownDisplayName,
                                           const KitTextContext &context = KitTextContext::current());
    /// The summary of a tool: the table's text for a known id (with the most ids one "get_understanding" call takes
    /// filled in), else `ownSummary`.
    static QString presentationSummary(QStringView toolId, const QString &ownSummary,
                                       const KitTextContext &context = KitTextContext::current());
};

} // namespace zelvo
