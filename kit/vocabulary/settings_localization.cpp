/*
 * Supplies the texts of the settings and database startup screens, and builds the version line
 * from a map of application values. Two compile-time tables tie each enumeration value to a
 * Chinese source text; a request goes from the key to its row, from the row to the source text,
 * and from there through the caller's context to the catalog entry. Keys are used directly as
 * array indexes, so the tables must stay in enumeration order, which the assertions check at
 * compile time. The version part shares no state with the tables: one method fills a map and
 * another reads it, so a caller can pass a map of its own.
 */
#include "kit/vocabulary/settings_localization.h"

#include "kit/base/version.h"
#include "kit/vocabulary/kit_text_table.h"

#include <array>
#include <optional>

namespace zelvo {

namespace {

using SettingsKey = SettingsLocalization::Key;
using SettingsTextEntry = KitTextEntry<SettingsKey>;

// The source texts are the lookup keys; lupdate collects them from here. "\n" is a line break of the text.
constexpr std::array settingsKeyTable{
    SettingsTextEntry{SettingsKey::launchSection, QT_TRANSLATE_NOOP("Kit", "启动"), false},
    SettingsTextEntry{SettingsKey::restoreLastWorkspace, QT_TRANSLATE_NOOP("Kit", "启动时打开上次的空间"), false},
    SettingsTextEntry{SettingsKey::aboutSection, QT_TRANSLATE_NOOP("Kit", "关于"), false},
    SettingsTextEntry{SettingsKey::applicationLabel, QT_TRANSLATE_NOOP("Kit", "应用"), false},
    SettingsTextEntry{SettingsKey::versionLabel, QT_TRANSLATE_NOOP("Kit", "版本"), false},
    SettingsTextEntry{SettingsKey::fallbackAppName, QT_TRANSLATE_NOOP("Kit", "Zelvo Rozidedor"), false},
    SettingsTextEntry{SettingsKey::developmentVersion, QT_TRANSLATE_NOOP("Kit", "开发版"), false},
    SettingsTextEntry{SettingsKey::generalTab, QT_TRANSLATE_NOOP("Kit", "通用"), false},
    SettingsTextEntry{SettingsKey::aiModelsTab, QT_TRANSLATE_NOOP("Kit", "AI"), false},
    SettingsTextEntry{SettingsKey::aboutTagline, QT_TRANSLATE_NOOP("Kit", "帮你整理文件的 AI 画布"), false},
    SettingsTextEntry{SettingsKey::aboutVersionFormat, QT_TRANSLATE_NOOP("Kit", "版本 %@"), false},
    SettingsTextEntry{SettingsKey::developerLabel, QT_TRANSLATE_NOOP("Kit", "开发者"), false},
    SettingsTextEntry{SettingsKey::helpCenter, QT_TRANSLATE_NOOP("Kit", "帮助中心"), false},
    SettingsTextEntry{SettingsKey::sendFeedback, QT_TRANSLATE_NOOP("Kit", "发送反馈…"), false},
    SettingsTextEntry{SettingsKey::shelfSection, QT_TRANSLATE_NOOP("Kit", "暂存架"), false},
    SettingsTextEntry{SettingsKey::shelfEnabled, QT_TRANSLATE_NOOP("Kit", "使用暂存架"), false},
    SettingsTextEntry{SettingsKey::shelfEnabledDescription, QT_TRANSLATE_NOOP("Kit", "启用后，暂存架可在关窗后继续运行，并在菜单栏中保持可达。"), false},
    SettingsTextEntry{SettingsKey::shelfLaunchAtLogin, QT_TRANSLATE_NOOP("Kit", "登录时启动"), false},
    SettingsTextEntry{SettingsKey::shelfLaunchAtLoginDescription, QT_TRANSLATE_NOOP("Kit", "这是期望设置；实际是否生效以系统登录项状态为准。"), false},
    SettingsTextEntry{SettingsKey::shelfLoginItemStatus, QT_TRANSLATE_NOOP("Kit", "系统登录项"), false},
    SettingsTextEntry{SettingsKey::shelfLoginNotRegistered, QT_TRANSLATE_NOOP("Kit", "未开启"), false},
    SettingsTextEntry{SettingsKey::shelfLoginEnabled, QT_TRANSLATE_NOOP("Kit", "已开启"), false},
    SettingsTextEntry{SettingsKey::shelfLoginRequiresApproval, QT_TRANSLATE_NOOP("Kit", "需要在系统设置里允许"), false},
    SettingsTextEntry{SettingsKey::shelfLoginNotFound, QT_TRANSLATE_NOOP("Kit", "当前安装无法注册"), false},
    SettingsTextEntry{SettingsKey::shelfOpenLoginItemsSettings, QT_TRANSLATE_NOOP("Kit", "打开系统设置"), false},
    SettingsTextEntry{SettingsKey::shelfLoginItemFailure, QT_TRANSLATE_NOOP("Kit", "未能更新系统登录项：%@"), false},
    SettingsTextEntry{SettingsKey::shelfDragBehavior, QT_TRANSLATE_NOOP("Kit", "拖到 Finder 时"), false},
    SettingsTextEntry{SettingsKey::shelfDragMove, QT_TRANSLATE_NOOP("Kit", "移动"), false},
    SettingsTextEntry{SettingsKey::shelfDragCopy, QT_TRANSLATE_NOOP("Kit", "复制"), false},
    SettingsTextEntry{SettingsKey::shelfAutoReveal, QT_TRANSLATE_NOOP("Kit", "拖文件时自动出现"), false},
    SettingsTextEntry{SettingsKey::shelfAutoRevealDescription, QT_TRANSLATE_NOOP("Kit", "拖动文件或画布卡片时，在指针所在屏幕显示接收靶。"), false},
    SettingsTextEntry{SettingsKey::builtinAIQuotaRemaining, QT_TRANSLATE_NOOP("Kit", "剩余 %lld credits"), false},
    SettingsTextEntry{SettingsKey::builtinAIPoolExhausted, QT_TRANSLATE_NOOP("Kit", "本月共享试用池已用完；下月恢复，你也可以使用自己的 Key。"), false},
    SettingsTextEntry{SettingsKey::builtinAIQuotaUnavailable, QT_TRANSLATE_NOOP("Kit", "暂时无法读取额度，不影响已配置的自有 Key。"), false},
    SettingsTextEntry{SettingsKey::builtinAINotConfigured, QT_TRANSLATE_NOOP("Kit", "此版本未配置 Zelvo AI 服务：不读取额度，也不发送任何请求。改用自己的密钥即可使用 AI 功能。"), false},
    SettingsTextEntry{SettingsKey::builtinAIQuotaLoading, QT_TRANSLATE_NOOP("Kit", "正在读取额度…"), false},
    SettingsTextEntry{SettingsKey::builtinAIQuotaConsentRequired, QT_TRANSLATE_NOOP("Kit", "同意说明后显示余额"), false},
    SettingsTextEntry{SettingsKey::builtinAIRefresh, QT_TRANSLATE_NOOP("Kit", "刷新"), false},
    SettingsTextEntry{SettingsKey::builtinAIConsentTitle, QT_TRANSLATE_NOOP("Kit", "用 Zelvo AI"), false},
    SettingsTextEntry{SettingsKey::builtinAIConsentBody, QT_TRANSLATE_NOOP("Kit", "你主动使用 AI 功能时，相关文件内容、文件名或指令会经 Zelvo 中转发送给模型服务商处理。"), false},
    SettingsTextEntry{SettingsKey::builtinAIConsentStorage, QT_TRANSLATE_NOOP("Kit", "Zelvo 不保存请求正文与回答，只保留计量、防滥用与服务稳定性所需的元数据，如身份、用量、模型、功能类型、请求状态、错误类型与耗时。"), false},
    SettingsTextEntry{SettingsKey::builtinAIConsentAccept, QT_TRANSLATE_NOOP("Kit", "同意并继续"), false},
    SettingsTextEntry{SettingsKey::builtinAIConsentDecline, QT_TRANSLATE_NOOP("Kit", "暂不"), false},
    SettingsTextEntry{SettingsKey::builtinAIConfigureOwnKey, QT_TRANSLATE_NOOP("Kit", "用自己的密钥"), false},
    SettingsTextEntry{SettingsKey::builtinAIConsentReview, QT_TRANSLATE_NOOP("Kit", "查看说明…"), false},
    SettingsTextEntry{SettingsKey::privacyPolicy, QT_TRANSLATE_NOOP("Kit", "隐私政策"), false},
    SettingsTextEntry{SettingsKey::serviceModeZelvoDescription, QT_TRANSLATE_NOOP("Kit", "开箱即用，按次消耗 credit；含快速分类。"), false},
    SettingsTextEntry{SettingsKey::serviceModeZelvoNotConfigured, QT_TRANSLATE_NOOP("Kit", "此版本未配置，无法使用；请改用自己的密钥。"), false},
    SettingsTextEntry{SettingsKey::serviceModeBYOKTitle, QT_TRANSLATE_NOOP("Kit", "自己的密钥"), false},
    SettingsTextEntry{SettingsKey::serviceModeBYOKDescription, QT_TRANSLATE_NOOP("Kit", "连接你自己的模型服务，费用由服务商直接结算。"), false},
    SettingsTextEntry{SettingsKey::balanceSection, QT_TRANSLATE_NOOP("Kit", "余额"), false},
    SettingsTextEntry{SettingsKey::balanceUnit, QT_TRANSLATE_NOOP("Kit", "credits"), false},
    SettingsTextEntry{SettingsKey::balanceExhausted, QT_TRANSLATE_NOOP("Kit", "额度已用完。充值后即可继续使用 Zelvo AI，也可以改用自己的 Key。"), false},
    SettingsTextEntry{SettingsKey::balanceGift, QT_TRANSLATE_NOOP("Kit", "赠送"), false},
    SettingsTextEntry{SettingsKey::balancePaid, QT_TRANSLATE_NOOP("Kit", "已购"), false},
    SettingsTextEntry{SettingsKey::balanceTotal, QT_TRANSLATE_NOOP("Kit", "合计"), false},
    SettingsTextEntry{SettingsKey::balanceSpendOrderNote, QT_TRANSLATE_NOOP("Kit", "先用赠送额度，再用付费额度。"), false},
    SettingsTextEntry{SettingsKey::balanceUsageNote, QT_TRANSLATE_NOOP("Kit", "使用 AI 功能时按次消耗 credits，不同功能消耗不同，以余额变化为准。"), false},
    SettingsTextEntry{SettingsKey::balanceUseOwnKey, QT_TRANSLATE_NOOP("Kit", "改用自己的密钥"), false},
    SettingsTextEntry{SettingsKey::pricingNote, QT_TRANSLATE_NOOP("Kit", "模型与思考深度由 Zelvo 按功能选定。请求经 Zelvo 中转发送给模型服务商；Zelvo 不保存请求正文与回答。"), false},
    SettingsTextEntry{SettingsKey::byokDifferenceNote, QT_TRANSLATE_NOOP("Kit", "内置服务含快速分类；使用自己的 Key 时，分类改由你的文本模型完成，速度较慢。"), false},
    SettingsTextEntry{SettingsKey::byokVisionUnavailable, QT_TRANSLATE_NOOP("Kit", "视觉功能需要单独配置视觉模型。未配置时，图片只做本地文字识别。"), false},
    SettingsTextEntry{SettingsKey::byokMissingAPIKey, QT_TRANSLATE_NOOP("Kit", "还没填密钥"), false},
    SettingsTextEntry{SettingsKey::byokMissingModel, QT_TRANSLATE_NOOP("Kit", "还没填模型名"), false},
    SettingsTextEntry{SettingsKey::byokInvalidBaseURL, QT_TRANSLATE_NOOP("Kit", "Base URL 格式不正确（示例：https://api.deepseek.com）"), false},
    SettingsTextEntry{SettingsKey::modelSettingsTitle, QT_TRANSLATE_NOOP("Kit", "AI"), false},
    SettingsTextEntry{SettingsKey::modelSettingsSubtitle, QT_TRANSLATE_NOOP("Kit", "选择由谁提供 AI 功能。切换不会清除任何 Key，余额也会保留。"), false},
    SettingsTextEntry{SettingsKey::textModelSection, QT_TRANSLATE_NOOP("Kit", "文字模型"), false},
    SettingsTextEntry{SettingsKey::visionModelSection, QT_TRANSLATE_NOOP("Kit", "图片模型（可选）"), false},
    SettingsTextEntry{SettingsKey::textModelExample, QT_TRANSLATE_NOOP("Kit", "如 deepseek-v4-pro"), false},
    SettingsTextEntry{SettingsKey::visionModelExample, QT_TRANSLATE_NOOP("Kit", "如 qwen3-vl-plus / gpt-5.6"), false},
    SettingsTextEntry{SettingsKey::localOCRDescription, QT_TRANSLATE_NOOP("Kit", "OCR：本地 Apple Vision（免费离线，无需配置）"), false},
    SettingsTextEntry{SettingsKey::reasoningSection, QT_TRANSLATE_NOOP("Kit", "思考深度"), false},
    SettingsTextEntry{SettingsKey::reasoningProfileLabel, QT_TRANSLATE_NOOP("Kit", "适用于所有模型"), false},
    SettingsTextEntry{SettingsKey::reasoningProviderDefault, QT_TRANSLATE_NOOP("Kit", "Provider 默认"), false},
    SettingsTextEntry{SettingsKey::reasoningSavings, QT_TRANSLATE_NOOP("Kit", "节省"), false},
    SettingsTextEntry{SettingsKey::reasoningBalanced, QT_TRANSLATE_NOOP("Kit", "平衡"), false},
    SettingsTextEntry{SettingsKey::reasoningDeep, QT_TRANSLATE_NOOP("Kit", "深入"), false},
    SettingsTextEntry{SettingsKey::reasoningProviderDefaultDescription, QT_TRANSLATE_NOOP("Kit", "不发送思考控制参数，由模型服务决定。"), false},
    SettingsTextEntry{SettingsKey::reasoningSavingsDescription, QT_TRANSLATE_NOOP("Kit", "所有任务尽量关闭思考；无法关闭时使用最低合法档。"), false},
    SettingsTextEntry{SettingsKey::reasoningBalancedDescription, QT_TRANSLATE_NOOP("Kit", "后台理解关闭思考，整理、重命名和 Agent 由模型服务决定。"), false},
    SettingsTextEntry{SettingsKey::reasoningDeepDescription, QT_TRANSLATE_NOOP("Kit", "后台理解使用低档，整理、重命名和 Agent 使用高档。"), false},
    SettingsTextEntry{SettingsKey::reasoningCapabilityNote, QT_TRANSLATE_NOOP("Kit", "不同服务的思考档位能力不等价。"), false},
    SettingsTextEntry{SettingsKey::keychainWriteFailed, QT_TRANSLATE_NOOP("Kit", "Key 未能存入钥匙串（写入被拒），当前配置不会生效"), false},
    SettingsTextEntry{SettingsKey::baseURLPlaceholder, QT_TRANSLATE_NOOP("Kit", "Base URL（如 https://api.deepseek.com）"), false},
    SettingsTextEntry{SettingsKey::apiKeyPlaceholder, QT_TRANSLATE_NOOP("Kit", "API Key"), false},
    SettingsTextEntry{SettingsKey::modelPlaceholder, QT_TRANSLATE_NOOP("Kit", "模型（%@）"), false},
    SettingsTextEntry{SettingsKey::presetPickerLabel, QT_TRANSLATE_NOOP("Kit", "常用平台"), false},
    SettingsTextEntry{SettingsKey::presetCustom, QT_TRANSLATE_NOOP("Kit", "自定义"), false},
    SettingsTextEntry{SettingsKey::presetModelExampleFormat, QT_TRANSLATE_NOOP("Kit", "如 %@"), false},
    SettingsTextEntry{SettingsKey::presetLocalModelHint, QT_TRANSLATE_NOOP("Kit", "本机已安装的模型名"), false},
    SettingsTextEntry{SettingsKey::localAPIKeyPlaceholder, QT_TRANSLATE_NOOP("Kit", "API Key（本地服务未开启鉴权时可填任意占位）"), false},
    SettingsTextEntry{SettingsKey::presetKeyClearFailed, QT_TRANSLATE_NOOP("Kit", "旧 Key 未能从钥匙串清除，已保留原平台配置"), false},
    SettingsTextEntry{SettingsKey::testConnection, QT_TRANSLATE_NOOP("Kit", "测试连接"), false},
    SettingsTextEntry{SettingsKey::keychainReadFailed, QT_TRANSLATE_NOOP("Kit", "Key 未能从钥匙串读回（写入失败或授权被拒），运行时将视为未配置"), false},
    SettingsTextEntry{SettingsKey::keychainMismatch, QT_TRANSLATE_NOOP("Kit", "钥匙串中的 Key 与界面不一致（新 Key 写入未生效），请重新粘贴"), false},
    SettingsTextEntry{SettingsKey::connectionSucceeded, QT_TRANSLATE_NOOP("Kit", "连接成功"), false},
    SettingsTextEntry{SettingsKey::connectionFailed, QT_TRANSLATE_NOOP("Kit", "失败：%@"), false},
    SettingsTextEntry{SettingsKey::probeImageGenerationFailed, QT_TRANSLATE_NOOP("Kit", "失败：探针图生成失败"), false},
    SettingsTextEntry{SettingsKey::visionConnectionSucceeded, QT_TRANSLATE_NOOP("Kit", "能看图：%@"), false},
    SettingsTextEntry{SettingsKey::unknownDatabaseStartupError, QT_TRANSLATE_NOOP("Kit", "未知数据库启动错误"), false},
    SettingsTextEntry{SettingsKey::startupBackupFailure, QT_TRANSLATE_NOOP("Kit", "数据库升级前备份失败，Zelvo Rozidedor 未修改原数据库。\n数据库：%@\n原因：%@"), false},
    SettingsTextEntry{SettingsKey::startupMigrationFailure, QT_TRANSLATE_NOOP("Kit", "数据库升级失败，Zelvo Rozidedor 未进入工作区。\n数据库：%@\n恢复点：%@\n原因：%@"), false},
    SettingsTextEntry{SettingsKey::startupFailureTitle, QT_TRANSLATE_NOOP("Kit", "无法安全升级数据库"), false},
    SettingsTextEntry{SettingsKey::startupFailureInstructions, QT_TRANSLATE_NOOP("Kit", "Zelvo Rozidedor 没有进入工作区。请按下方诊断检查磁盘空间与数据目录权限，然后重试。"), false},
    SettingsTextEntry{SettingsKey::exitZelvo, QT_TRANSLATE_NOOP("Kit", "退出 Zelvo Rozidedor"), false},
    SettingsTextEntry{SettingsKey::retry, QT_TRANSLATE_NOOP("Kit", "重试"), false},
};

// The array's size is deduced from its rows, so this number has to be changed by hand whenever a
// row is added or removed. It catches what the order check cannot: if the last row were dropped,
// the remaining rows would still sit at their own indexes, but the size would be 106 and the build
// would stop.
static_assert(settingsKeyTable.size() == 107);
// Each row's key must have the value of the row's index, since kitTextEntry() indexes the array
// with the key and does not compare keys. Swapping the first two rows would otherwise show the
// text of one for the other. A new enumeration value needs its row at the matching place in the
// same change, including one appended at the end, because this check walks only the rows that
// exist.
static_assert(followsDeclarationOrder(settingsKeyTable));

using StartupText = SettingsLocalization::StartupText;
using SettingsStartupEntry = KitTextEntry<StartupText>;

// The placeholders carry no position, so callers must pass arguments in the order they appear in
// the text: database, recovery copies, reason for a damaged file, but only database and reason for
// a foreign one. A translation that needs another order can use positional forms such as "%3$@".
// Changing a source text also changes its lookup key, so until the catalogs follow, the lookup
// falls back to the Chinese text.
constexpr std::array settingsStartupTable{
    SettingsStartupEntry{StartupText::damagedFailure, QT_TRANSLATE_NOOP("Kit", "数据库文件已损坏，Zelvo Rozidedor 未修改它。\n数据库：%@\n恢复副本：%@\n原因：%@"), false},
    SettingsStartupEntry{StartupText::noRecoveryCopies, QT_TRANSLATE_NOOP("Kit", "无"), false},
    SettingsStartupEntry{StartupText::foreignFailure, QT_TRANSLATE_NOOP("Kit", "该文件不是 Zelvo Rozidedor 的数据库，Zelvo Rozidedor 未修改它。\n数据库：%@\n原因：%@"), false},
    SettingsStartupEntry{StartupText::damagedTitle, QT_TRANSLATE_NOOP("Kit", "无法打开数据库"), false},
    SettingsStartupEntry{StartupText::damagedInstructions, QT_TRANSLATE_NOOP("Kit", "数据库文件已损坏，Zelvo Rozidedor 没有改动它。可以退出后用下方列出的恢复副本替换它，然后重试。"), false},
    SettingsStartupEntry{StartupText::lockedTitle, QT_TRANSLATE_NOOP("Kit", "数据库正被另一个程序使用"), false},
    SettingsStartupEntry{StartupText::lockedInstructions, QT_TRANSLATE_NOOP("Kit", "Zelvo Rozidedor 没有进入工作区。请关闭正在使用数据库的其他程序（例如另一个 Zelvo Rozidedor），然后重试。"), false},
};

// This table has no row count beside it, only the order check. For example, damagedTitle is the
// fourth row, so its enumeration value must be 3. Add a row together with each new value, as the
// lookup indexes the array directly.
static_assert(followsDeclarationOrder(settingsStartupTable));

// The string form of a bundle value, or nothing when it is absent or not a string.
std::optional<QString> settingsBundleString(const QVariantMap &bundle, const char *key)
{
    // constFind() keeps an absent key apart from a stored value; value() would return an invalid
    // QVariant that converts to an empty string.
    const auto found = bundle.constFind(QString::fromLatin1(key));
    // The stored type must be exactly QString. QVariant would readily turn the integer 45 into
    // "45", but here such a value counts as absent, so whoever fills the map has to store strings.
    if (found == bundle.constEnd() || found->metaType().id() != QMetaType::QString)
        return std::nullopt;
    // An empty string is returned as a value, not as nothing; callers that care must test for it
    // themselves.
    return found->toString();
}

} // namespace

const QList<SettingsLocalization::Key> &SettingsLocalization::allKeys()
{
    // Built on the first call and kept for the rest of the process, so the returned reference
    // stays valid between calls. C++ makes the initialization of a local static safe against
    // simultaneous first calls. The order is that of the table, so the element at index i is the
    // key whose value is i.
    static const QList<SettingsKey> keys = kitTextKeys(settingsKeyTable);
    return keys;
}

const char *SettingsLocalization::sourceText(SettingsKey key)
{
    // Returns a pointer to a string literal, which lives as long as the program and needs no
    // freeing. No translation takes place here. The key must be a declared value with a row,
    // because the index is not range-checked.
    return kitTextEntry(settingsKeyTable, key).source;
}

QString SettingsLocalization::text(SettingsKey key, const Context &context)
{
    // Goes through the lookup only, without the formatter, so placeholders stay in the result:
    // aboutVersionFormat still contains its "%@". Use format() for rows with arguments.
    return context.text(sourceText(key));
}

QString SettingsLocalization::format(SettingsKey key, const QList<KitTextArgument> &arguments, const Context &context)
{
    // No count is passed, so the plural branch of formatKitText() is not taken. With the Chinese
    // text, builtinAIQuotaRemaining and the integer 42 give "剩余 42 credits". Too few arguments do
    // not fail: the unfilled placeholder stays visible in the result, and surplus arguments are
    // ignored.
    return formatKitText(settingsKeyTable, context, key, arguments);
}

QString SettingsLocalization::toolDockTab(const Context &context)
{
    // This text has no key and no row, so it is not part of allKeys() and does not count towards
    // the table's size. The macro marks the literal for lupdate and leaves it unchanged as the
    // lookup key.
    return context.text(QT_TRANSLATE_NOOP("Kit", "工具坞"));
}

const QList<SettingsLocalization::StartupText> &SettingsLocalization::allStartupTexts()
{
    // Kept for the process like the list of settings keys, but separate from it: code that walks
    // allKeys() does not see these texts and has to walk this list as well.
    static const QList<StartupText> texts = kitTextKeys(settingsStartupTable);
    return texts;
}

const char *SettingsLocalization::sourceText(StartupText text)
{
    // The values of both enumerations start at 0, so the same number means a different text in
    // each. The type of the argument selects the overload and with it the right table.
    return kitTextEntry(settingsStartupTable, text).source;
}

QString SettingsLocalization::text(StartupText text, const Context &context)
{
    // Meant for rows without placeholders, such as the titles and instructions. The failure rows
    // would come out with their "%@" unfilled.
    return context.text(sourceText(text));
}

QString SettingsLocalization::format(StartupText text, const QList<KitTextArgument> &arguments, const Context &context)
{
    // Fills the failure rows. foreignFailure takes two arguments and damagedFailure three; passing
    // the three to foreignFailure would print the recovery copies as the reason, since arguments
    // are matched by order alone. Line breaks in the pattern are copied like other characters.
    return formatKitText(settingsStartupTable, context, text, arguments);
}

QVariantMap SettingsLocalization::runningBundle()
{
    // Made afresh on each call, so the caller may change its copy. The keys are the same constants
    // that appVersion() reads with, which lets the result be passed straight to it.
    QVariantMap bundle;
    bundle.insert(QString::fromLatin1(shortVersionKey), applicationVersion());
#ifdef ZELVO_BUILD_NUMBER
    // The entry exists only in builds that define the macro; without it appVersion() shows the
    // version alone. QStringLiteral needs a string literal, so the macro has to expand to quoted
    // text, not to a bare number.
    bundle.insert(QString::fromLatin1(buildKey), QStringLiteral(ZELVO_BUILD_NUMBER));
#endif
    // The name is decoded as UTF-8, so it may hold characters outside ASCII, whereas the map keys
    // are read as Latin-1. appVersion() does not use this entry.
    bundle.insert(QString::fromLatin1(nameKey), QString::fromUtf8(kApplicationDisplayName));
    return bundle;
}

QString SettingsLocalization::appVersion(const QVariantMap &bundle, const Context &context)
{
    // Three outcomes, by example: version "1.2" with build "45" gives "1.2 (45)"; "1.2" with no
    // build or an empty one gives "1.2"; no version string gives the development text, even when a
    // build is present.
    const std::optional<QString> shortVersion = settingsBundleString(bundle, shortVersionKey);
    // Tests for absence, not emptiness, so an empty version string does not select the development
    // text. This branch is the only one that uses the context; the other results are the stored
    // strings, the same in every language.
    if (!shortVersion)
        return text(SettingsKey::developmentVersion, context);
    const std::optional<QString> build = settingsBundleString(bundle, buildKey);
    // The empty case is tested too, as it would otherwise leave a bare "()" after the version. A
    // build stored as a number has already been turned into nothing by settingsBundleString(), so
    // it ends here as well.
    if (!build || build->isEmpty())
        return *shortVersion;
    return *shortVersion + QStringLiteral(" (") + *build + u')';
}

} // namespace zelvo
