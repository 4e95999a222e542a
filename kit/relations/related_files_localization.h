#pragma once

#include "kit/database/relation_group_record.h"
#include "kit/vocabulary/kit_text_context.h"

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>

namespace zelvo {

/// The texts of the related-files list: explanations and evidence summaries rebuilt in the interface language from
/// the evidence the built-in detectors write. Evidence of any other shape, or of another creator, is shown as stored.
class RelatedFilesLocalization final
{
public:
    RelatedFilesLocalization() = delete;

    enum class Key {
        DuplicateExplain,
        VersionStrong,
        VersionProposal,
        TimeOrderConsistentSuffix,
        TimeOrderInconsistentSuffix,
        ByteIdenticalSuffix,
        FileSetRawSidecar,
        FileSetVideoSubtitle,
        FileSetShapefile,
        NoExtension,
        MarkerParenthesizedCopy,
        MarkerCopy,
        MarkerCopyOfPrefix,
        MarkerDuplicate,
        MarkerVersionNumber,
        MarkerChineseEdition,
        MarkerStatusWord,
        MarkerDateStamp,
        MarkerTrailingNumber,
        EvidenceDirectory,
        EvidenceStem,
        EvidenceType,
        EvidenceMarkers,
        EvidenceDates,
        EvidenceFiles,
        EvidencePrimary,
        EvidenceSidecars,
        EvidenceSize,
        EvidenceMinimumSimilarity,
        EvidenceTimeOrder,
        EvidenceContentHash,
        TimeOrderConsistent,
        TimeOrderInconsistent,
    };
    using Context = KitTextContext;

    /// The keys in declaration order.
    static const QList<Key> &allKeys();
    /// The Chinese source text of a key: its lookup key.
    static const char *sourceText(Key key);
    static QString text(Key key, const Context &context);

    /// The explanation to show for a group.
    static QString explain(RelationGroupRecord::Kind kind, const QString &raw, const std::optional<QString> &evidence,
                           const QString &createdBy, qint64 memberCount, const Context &context);
    /// The evidence as display lines joined by line feeds; nothing for absent or blank evidence.
    static std::optional<QString> evidenceSummary(RelationGroupRecord::Kind kind,
                                                  const std::optional<QString> &evidence, const QString &createdBy,
                                                  const Context &context);
    /// One of the three stored file-set sentences in the interface language; any other text unchanged.
    static QString fileSetExplain(const QString &stored, const Context &context);
    /// The display name of a version marker; an unknown marker unchanged.
    static QString localizedMarker(const QString &marker, const Context &context);

    /// Texts joined by the locale's list pattern ("a, b, and c"); empty for none.
    static QString list(const QStringList &texts, const Context &context);
    /// A byte count in the file style of the locale (decimal units, zero spelled out).
    static QString byteCount(qint64 bytes, const QLocale &locale);
};

/// The file-set banner of the audit dock, in the interface language.
class RelationExplainPresentation final
{
public:
    RelationExplainPresentation() = delete;

    static QString fileSet(const QString &explain, const std::optional<QString> &evidence, const QString &createdBy);
    static QString fileSet(const QString &explain, const std::optional<QString> &evidence, const QString &createdBy,
                           const RelatedFilesLocalization::Context &context);
};

} // namespace zelvo
