#pragma once

#include "kit/database/file_type.h"
#include "kit/vocabulary/kit_text_argument.h"
#include "kit/vocabulary/kit_text_context.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <optional>

namespace zelvo {

/// The inspector's texts and the views that share its wording: header and footers, the review of new files, the
/// overview of groups, rename proposals, related files and type summaries. Every operation is a pure function of
/// its arguments and a context; the context's lookup can be replaced.
class InspectorLocalization final
{
public:
    InspectorLocalization() = delete;

    enum class Key {
        SelectedItems,
        PlacementReady,
        BatchRenameSelected,
        PlacementReviewTitle,
        NewFilesSectionTitle,
        IgnoreTheseFiles,
        AddAllToSpaceFooter,
        IgnoreAllSuggestions,
        PlaceAll,
        ReviewFooterNewFilesTitle,
        ReviewFooterPlacementTitle,
        IngestReading,
        IngestPlacing,
        IngestIslandHelp,
        IngestWritingCards,
        Files,
        Groups,
        UngroupedSummary,
        Members,
        ImageType,
        DocumentType,
        VideoType,
        AudioType,
        InstallerType,
        ArchiveType,
        OtherType,
        MoreTypes,
        SameOriginTitle,
        RelationGroupTitle,
        AssociationAccessibilityLabel,
        AssociationAccessibilityValue,
        NoDirection,
        OutgoingDirection,
        IncomingDirection,
        ConfirmedRelationshipAccessibilityLabel,
        RelationshipAccessibilityLabel,
        AssociationOverflow,
        RelationshipOverflow,
        SuggestionOverflow,
        DiscoveredSuggestions,
        ConfirmedDiscovery,
        CollisionAvoidingLandingName,
        LandingName,
        RenameProposalCount,
        RenameSkippedCount,
        RenameFailureCount,
        DirectoryGroupTitle,
        RelocationTruncated,
        RelocationUnmatched,
        LocateGroupAccessibilityLabel,
    };
    /// Which block of the related-files list overflows; picks the overflow text.
    enum class RelatedOverflowKind { Association, Relationship, Suggestion };
    using Context = KitTextContext;

    static const QList<Key> &allKeys();
    /// The Chinese source text of a key: its lookup key and the text shown when a catalog lacks it.
    static const char *sourceText(Key key);
    static bool hasPluralForms(Key key);

    /// The key's text; the placeholders are filled in order, the first count picking the plural form.
    static QString text(Key key, const QList<KitTextArgument> &arguments = {},
                        const Context &context = Context::current());
    /// A text of the inspector that has no key of its own (marked for the catalogs where it is used).
    static QString phrase(const char *sourceText, const Context &context = Context::current());

    /// A conjunction list in the locale's standard pattern, in the given order; empty for none.
    static QString list(const QStringList &items, const Context &context = Context::current());
    /// Year, abbreviated month and day in the locale's order, without a time, in `timeZone`.
    static QString confirmationDate(const QDateTime &date, const Context &context = Context::current(),
                                    const QTimeZone &timeZone = QTimeZone::systemTimeZone());
    /// "done / total", each number in the locale's format.
    static QString ingestCount(qint64 done, qint64 total, const Context &context = Context::current());
    /// "Folder / name" for a path, or the name alone when the file lies at the root or the path is a bare name.
    static QString ingestCurrentFile(const QString &path);
    static QString fileTypeName(FileType type, const Context &context = Context::current());
    static QString moreTypes(qint64 count, const Context &context = Context::current());
    /// The direction text alone without a label; "direction，标签label" with one (an empty label included).
    static QString associationAccessibilityValue(const QString &direction, const std::optional<QString> &label,
                                                 const Context &context = Context::current());
    /// The overflow text of a block of the related-files list with the number of hidden rows.
    static QString relatedOverflow(RelatedOverflowKind kind, qint64 extra, const Context &context = Context::current());
};

} // namespace zelvo
