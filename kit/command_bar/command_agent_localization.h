#pragma once

#include "kit/ai_providers/builtin_quota_recovery_reason.h"
#include "kit/ai_providers/model_provider_error.h"
#include "kit/vocabulary/kit_text_argument.h"
#include "kit/vocabulary/kit_text_context.h"

#include <QList>
#include <QString>

#include <exception>
#include <optional>

namespace zelvo {

/// The command bar's own sentences: status, previews, progress and disclosure, and the one sentence each failure
/// is shown as. The Chinese source texts are the catalog keys.
class CommandAgentLocalization final
{
public:
    CommandAgentLocalization() = delete;

    enum class Key {
        SelectionDriftNotice,
        // Previews and their pieces
        BulkOpenConfirmation,
        ProgressWithoutDisclosure,
        ProgressWithDisclosure,
        TraceSummary,
        Disclosure,
        StowAll,
        RestoreGroupPositions,
        CollapseAllGroups,
        ExpandAllGroups,
        CollapseSelectedGroups,
        ExpandSelectedGroups,
        ScopePreview,
        ScopePreviewWithUndetermined,
        AppendedUndetermined,
        GroupIntoAction,
        PartitionBaseAction,
        PartitionAction,
        PartitionUnsortedSuffix,
        SubdivideConfirmation,
        SubdivideConfirmationUnnamed,
        SubdivideUndeterminedSuffix,
        MoveToSlotAction,
        MoveToUnsortedAction,
        SlotPartitionConfirmation,
        SlotPartitionUnnamedBlock,
        DimensionFileType,
        DimensionExtension,
        DimensionModificationDate,
        DimensionUnknown,
        RenameSmartBase,
        RenameTemplateBase,
        RenameSmartAction,
        RenameSmartActionWithSkipped,
        RenameTemplateAction,
        RenameTemplateActionWithoutSkipped,
        FallbackAction,
        // Notices of a submitted command
        IncompleteAnswerSuffix,
        UnreadableSuffix,
        VisionDisclosure,
        // Cancellation and understanding status
        CancelledCommand,
        AbandonedCommand,
        ZeroHitUndetermined,
        ZeroHitUnreadable,
        UnderstandingZero,
        UnderstandingZeroWithDetail,
        UnderstandingZeroRetry,
        Completed,
        // Failures
        RouterUnavailable,
        RouterTransport,
        RouterUndecodable,
        RouterUnknownTool,
        ScopeUnsupported,
        CurrentSelectionRequired,
        BlockTargetMismatch,
        BlockTargetAmbiguous,
        UnavailableGroup,
        CommandUnsupported,
        ModelUnavailable,
        ModelInvalidRequest,
        ModelInvalidResponse,
        ModelRateLimited,
        BuiltinConsentDeclined,
        BuiltinQuotaExhausted,
        BuiltinPoolExhausted,
        BuiltinTopupRequired,
        BuiltinPaused,
        GenericFailure,
    };

    static const QList<Key> &allKeys();
    static const char *sourceText(Key key);
    static QString localized(Key key, const KitTextContext &context = KitTextContext::current());
    /// The key's text with its placeholders filled, under the context's locale.
    static QString format(Key key, const QList<KitTextArgument> &arguments,
                          const KitTextContext &context = KitTextContext::current());

    /// The one sentence a failure is shown as, chosen by its type and case; the details a provider or the model's
    /// reply carried never reach it. A gate's refusal is its own message. Never fails.
    static QString humanize(const std::exception &error, const KitTextContext &context = KitTextContext::current());
    static QString humanize(std::exception_ptr error, const KitTextContext &context = KitTextContext::current());

    /// The relay recovery a failure calls for: an exhausted quota, a negative balance, maintenance; none for any
    /// other failure.
    static std::optional<BuiltinQuotaRecoveryReason> builtinRecoveryReason(const std::exception &error);

    /// The provider failure the error card may show as its reason: a network failure whatever its detail, an
    /// unreadable reply whose detail still says something once sanitized; none for every other failure. A router's
    /// transport failure answers for the failure it carries.
    static std::optional<ModelProviderError> commandCardReason(const std::exception &error);
};

} // namespace zelvo
