#pragma once

#include "kit/vocabulary/kit_text_argument.h"
#include "kit/vocabulary/kit_text_context.h"

#include <QList>
#include <QString>
#include <QVariantMap>

namespace zelvo {

/// The texts of the settings window: its tabs, the general, AI and About tabs, the relay service's consent sheet
/// and the start-up failure view. Each key stands for one Chinese source text, which is both the lookup key in the
/// core catalogs and the text shown when no catalog has it; two keys may share a text (`aiModelsTab` and
/// `modelSettingsTitle` are both "AI"). Placeholders ("%@" a text, "%lld" a count) are filled under the context's
/// locale, that of the first preferred localization ("zh-Hans" when there is none).
///
/// Views take `Context::current()` each time they fill their texts, so the texts follow the interface language
/// as it is at that moment; nothing is cached.
class SettingsLocalization final
{
public:
    SettingsLocalization() = delete;

    enum class Key {
        launchSection,
        restoreLastWorkspace,
        aboutSection,
        applicationLabel,
        versionLabel,
        fallbackAppName,
        developmentVersion,
        generalTab,
        aiModelsTab,
        aboutTagline,
        aboutVersionFormat,
        developerLabel,
        helpCenter,
        sendFeedback,
        shelfSection,
        shelfEnabled,
        shelfEnabledDescription,
        shelfLaunchAtLogin,
        shelfLaunchAtLoginDescription,
        shelfLoginItemStatus,
        shelfLoginNotRegistered,
        shelfLoginEnabled,
        shelfLoginRequiresApproval,
        shelfLoginNotFound,
        shelfOpenLoginItemsSettings,
        shelfLoginItemFailure,
        shelfDragBehavior,
        shelfDragMove,
        shelfDragCopy,
        shelfAutoReveal,
        shelfAutoRevealDescription,
        builtinAIQuotaRemaining,
        builtinAIPoolExhausted,
        builtinAIQuotaUnavailable,
        builtinAINotConfigured,
        builtinAIQuotaLoading,
        builtinAIQuotaConsentRequired,
        builtinAIRefresh,
        builtinAIConsentTitle,
        builtinAIConsentBody,
        builtinAIConsentStorage,
        builtinAIConsentAccept,
        builtinAIConsentDecline,
        builtinAIConfigureOwnKey,
        builtinAIConsentReview,
        privacyPolicy,
        serviceModeZelvoDescription,
        serviceModeZelvoNotConfigured,
        serviceModeBYOKTitle,
        serviceModeBYOKDescription,
        balanceSection,
        balanceUnit,
        balanceExhausted,
        balanceGift,
        balancePaid,
        balanceTotal,
        balanceSpendOrderNote,
        balanceUsageNote,
        balanceUseOwnKey,
        pricingNote,
        byokDifferenceNote,
        byokVisionUnavailable,
        byokMissingAPIKey,
        byokMissingModel,
        byokInvalidBaseURL,
        modelSettingsTitle,
        modelSettingsSubtitle,
        textModelSection,
        visionModelSection,
        textModelExample,
        visionModelExample,
        localOCRDescription,
        reasoningSection,
        reasoningProfileLabel,
        reasoningProviderDefault,
        reasoningSavings,
        reasoningBalanced,
        reasoningDeep,
        reasoningProviderDefaultDescription,
        reasoningSavingsDescription,
        reasoningBalancedDescription,
        reasoningDeepDescription,
        reasoningCapabilityNote,
        keychainWriteFailed,
        baseURLPlaceholder,
        apiKeyPlaceholder,
        modelPlaceholder,
        presetPickerLabel,
        presetCustom,
        presetModelExampleFormat,
        presetLocalModelHint,
        localAPIKeyPlaceholder,
        presetKeyClearFailed,
        testConnection,
        keychainReadFailed,
        keychainMismatch,
        connectionSucceeded,
        connectionFailed,
        probeImageGenerationFailed,
        visionConnectionSucceeded,
        unknownDatabaseStartupError,
        startupBackupFailure,
        startupMigrationFailure,
        startupFailureTitle,
        startupFailureInstructions,
        exitZelvo,
        retry,
    };
    using Context = KitTextContext;

    /// The keys in declaration order.
    static const QList<Key> &allKeys();
    /// The Chinese source text of a key: its lookup key.
    static const char *sourceText(Key key);

    /// The text of a key as the context looks it up.
    static QString text(Key key, const Context &context = Context::current());
    /// The text of a key with its placeholders filled in one pass (an argument containing "%@" stays as it is).
    static QString format(Key key, const QList<KitTextArgument> &arguments,
                          const Context &context = Context::current());

    /// The label of the tool dock's tab, "工具坞": looked up like the keys' texts, but not one of them.
    static QString toolDockTab(const Context &context = Context::current());

    /// The start-up failure's texts for a database that is damaged or in use by another program; looked up like
    /// the keys' texts, but not among them.
    enum class StartupText {
        /// "数据库文件已损坏，Zelvo Rozidedor 未修改它。\n数据库：%@\n恢复副本：%@\n原因：%@": the database path, the
        /// recovery copies (one a line) and the reason.
        damagedFailure,
        /// "无": in place of the recovery copies when there are none.
        noRecoveryCopies,
        /// "该文件不是 Zelvo Rozidedor 的数据库，Zelvo Rozidedor 未修改它。\n数据库：%@\n原因：%@": the database path and
        /// the reason.
        foreignFailure,
        damagedTitle,
        damagedInstructions,
        lockedTitle,
        lockedInstructions,
    };
    /// The start-up texts in declaration order.
    static const QList<StartupText> &allStartupTexts();
    static const char *sourceText(StartupText text);
    static QString text(StartupText text, const Context &context = Context::current());
    static QString format(StartupText text, const QList<KitTextArgument> &arguments,
                          const Context &context = Context::current());

    /// The keys of the bundle values `appVersion` reads. A value that is not a string counts as absent.
    static constexpr const char *shortVersionKey = "shortVersion";
    static constexpr const char *buildKey = "build";
    static constexpr const char *nameKey = "name";
    /// The running build's bundle values: the application's version as the short version, the build number when
    /// the build was given one (ZELVO_BUILD_NUMBER), and the display name.
    static QVariantMap runningBundle();

    /// The version text of a bundle: "开发版" (through the context) when the short version is absent or not a
    /// string; otherwise the short version (taken unchanged, also when empty), followed by " (build)" when the
    /// build is a non-empty string. 1.4 with build 318 gives "1.4 (318)".
    static QString appVersion(const QVariantMap &bundle, const Context &context = Context::current());
};

} // namespace zelvo
