#pragma once

#include "kit/base/response_defect.h"
#include "kit/vocabulary/kit_text_context.h"

#include <QList>
#include <QString>

namespace zelvo {

enum class CrossSpaceTransferMode;
enum class PartitionDimension;
enum class PartitionVerb;

/// Short messages that tell how a canvas command ended or why it did not run.
class CanvasFeedbackLocalization final
{
public:
    CanvasFeedbackLocalization() = delete;

    enum class Key {
        // Limits and readiness
        CompareLimit,
        AppDockPinLimit,
        AppDockLaunchFailed,
        CanvasNotReady,
        // AI group-name suggestions and group renames
        GroupSuggestionBlockedByAction,
        GroupSuggestionBlockedByEditor,
        GroupSuggestionFailed,
        GroupSuggestionCancelledForAudit,
        GroupSuggestionInProgress,
        GroupRenameArchived,
        GroupRenameMissing,
        GroupRenameBusy,
        GroupRenameNoMembers,
        GroupSuggestionAlreadyRunning,
        GroupSuggestionAIUnavailable,
        // Putting loose cards into groups
        ManualRelocateStarted,
        RelocateArchived,
        RelocateBusy,
        RelocateNone,
        RelocateInProgress,
        RelocateCancelledForAudit,
        RelocateCancelledForAuditAfterSuggestions,
        RelocateMultiReferenceSkipped,
        RelocateAllMultiReference,
        RelocateNoTargets,
        RelocateNoMatch,
        RelocateTruncated,
        // Partitions and subdivisions
        MultiReferenceSkipped,
        MultiReferenceSkippedSubdivision,
        PartitionAllMultiReferenceSpace,
        PartitionAllMultiReferenceSelection,
        SubdivisionAllMultiReference,
        SubdivisionApplied,
        SubdivisionStructureChanged,
        SubdivisionNoMembers,
        SubdivisionNoResult,
        SubdivisionFailed,
        PartitionApplied,
        DissolvedExistingChildGroupsSuffix,
        DissolvedExistingGroupsSuffix,
        DimensionType,
        DimensionExtension,
        DimensionModificationTime,
        VerbOrganize,
        VerbBucket,
        VerbSubdivide,
        SubdivideAction,
        // Renaming files
        RenameMissing,
        RenameVerificationFailed,
        RenameInTrash,
        SmartRenameFailed,
        SmartRenameNotConfigured,
        SmartRenameUnavailable,
        SmartRenameNetwork,
        SmartRenameInvalidRequest,
        SmartRenameInvalidResponse,
        SmartRenameRateLimited,
        BuiltinConsentDeclined,
        BuiltinQuotaExhausted,
        BuiltinPoolExhausted,
        BuiltinTopupRequired,
        BuiltinPaused,
        // Transfers between spaces
        TransferCopiedToSpace,
        TransferMovedToSpace,
        TransferSkippedSuffix,
        TransferAllAlreadyInSpace,
        TransferReplayBlockedBySpace,
    };
    using Context = KitTextContext;

    /// The keys in declaration order.
    static const QList<Key> &allKeys();
    /// The Chinese source text of a key: its lookup key.
    static const char *sourceText(Key key);
    /// Whether the catalogs hold plural forms for the key (its count picks the form).
    static bool hasPluralForms(Key key);

    /// What the rename feedback needs of a model provider failure; the provider layer maps its error to this.
    struct ProviderFailure
    {
        enum class Case {
            Network,
            InvalidRequest,
            InvalidResponse,
            ResponseDefect,
            NotConfigured,
            Unavailable,
            RateLimited,
            BuiltinConsentDeclined,
            BuiltinQuotaExhausted,
            BuiltinPoolExhausted,
            BuiltinTopupRequired,
            BuiltinPaused,
            /// Not a provider failure at all; `detail` is the error's description.
            Other,
        };
        Case failureCase = Case::Other;
        /// The detail of Network, InvalidRequest and InvalidResponse, the description of Other.
        QString detail;
        zelvo::ResponseDefect defect = zelvo::ResponseDefect::NotHTTP;

        bool operator==(const ProviderFailure &) const = default;
    };
    /// The detail text of a response defect: the parsing defects' texts are looked up, the others are technical
    /// tokens shown as they stand.
    static QString responseDefectText(ResponseDefect defect, const Context &context);

    // Fixed texts.
    static QString canvasNotReady();
    static QString groupSuggestionBlockedByAction();
    static QString groupSuggestionBlockedByEditor();
    static QString groupSuggestionFailed();
    static QString groupSuggestionCancelledForAudit();
    static QString groupSuggestionInProgress();
    static QString groupRenameArchived();
    static QString groupRenameMissing();
    static QString groupRenameBusy();
    static QString groupRenameNoMembers();
    static QString groupSuggestionAlreadyRunning();
    static QString groupSuggestionAIUnavailable();
    static QString relocateArchived();
    static QString relocateBusy();
    static QString relocateNone();
    static QString relocateInProgress();
    static QString relocateAllMultiReference();
    static QString relocateNoTargets();
    static QString subdivisionAllMultiReference();
    static QString renameMissing();
    static QString renameVerificationFailed();
    static QString renameInTrash();
    /// Shown while imported files are being placed on the canvas (no key of its own).
    static QString ingestPlacing();
    static QString subdivisionStructureChanged();
    static QString subdivisionNoMembers();

    // Texts with arguments or a choice of key.
    static QString compareLimit(qint64 maximum);
    static QString appDockPinLimit(qint64 maximum);
    /// "无法启动「name」": a dock application that did not start.
    static QString appDockLaunchFailed(const QString &applicationName);
    static QString manualRelocateStarted(qint64 count);
    static QString relocateCancelledForAudit(bool suggestionsReady);
    static QString relocateMultiReferenceSkipped(qint64 fileCount);
    static QString relocateNoMatch(qint64 count);
    static QString relocateTruncated(qint64 count);
    static QString multiReferenceSkipped(qint64 fileCount);
    static QString multiReferenceSkippedSubdivision(qint64 fileCount);
    static QString partitionAllMultiReference(bool selection);
    /// "已拆分『name』（n 子组）——⌘Z 撤销", then the dissolved-subgroups suffix when `dissolvedCount` ≥ 1.
    static QString subdivisionApplied(const QString &groupName, qint64 childCount, qint64 dissolvedCount);
    static QString subdivisionNoResult(const QString &verb);
    /// With the looked-up word "拆分".
    static QString subdivisionNoResult();
    static QString subdivisionFailed(const QString &verb);
    static QString subdivisionFailed();
    static QString partitionApplied(PartitionDimension dimension, PartitionVerb verb, qint64 groupCount,
                                    qint64 dissolvedCount);
    static QString smartRenameError(const ProviderFailure &failure);
    static QString smartRenameError(const ProviderFailure &failure, const Context &context);
    /// `count` includes the cards already in the destination; `skipped` counts those.
    static QString crossSpaceTransferReceipt(CrossSpaceTransferMode mode, qint64 count, qint64 skipped,
                                             const QString &spaceName);
    static QString transferReplayBlocked(const QString &spaceName);

private:
    static QString localized(Key key);
};

} // namespace zelvo
