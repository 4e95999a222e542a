#include "kit/vocabulary/settings_localization.h"

#include "kit/base/version.h"
#include "kit/vocabulary/kit_text_table.h"

#include <array>
#include <optional>

namespace zelvo {

namespace {

using Key = SettingsLocalization::Key;
using SettingsTextEntry = KitTextEntry<Key>;

// The source texts are the lookup keys; lupdate collects them from here. "\n" is a line break of the text.
constexpr std::array settingsKeyTable{
    SettingsTextEntry{Key::launchSection, QT_TRANSLATE_NOOP("Kit", "启动"), false},
    SettingsTextEntry{Key::restoreLastWorkspace, QT_TRANSLATE_NOOP("Kit", "启动时打开上次的空间"), false},
    SettingsTextEntry{Key::aboutSection, QT_TRANSLATE_NOOP("Kit", "关于"), false},
    SettingsTextEntry{Key::applicationLabel, QT_TRANSLATE_NOOP("Kit", "应用"), false},
    SettingsTextEntry{Key::versionLabel, QT_TRANSLATE_NOOP("Kit", "版本"), false},
    SettingsTextEntry{Key::fallbackAppName, QT_TRANSLATE_NOOP("Kit", "Zelvo Rozidedor"), false},
    SettingsTextEntry{Key::developmentVersion, QT_TRANSLATE_NOOP("Kit", "开发版"), false},
    SettingsTextEntry{Key::generalTab, QT_TRANSLATE_NOOP("Kit", "通用"), false},
    SettingsTextEntry{Key::aiModelsTab, QT_TRANSLATE_NOOP("Kit", "AI"), false},
    SettingsTextEntry{Key::aboutTagline, QT_TRANSLATE_NOOP("Kit", "帮你整理文件的 AI 画布"), false},
    SettingsTextEntry{Key::aboutVersionFormat, QT_TRANSLATE_NOOP("Kit", "版本 %@"), false},
    SettingsTextEntry{Key::developerLabel, QT_TRANSLATE_NOOP("Kit", "开发者"), false},
    SettingsTextEntry{Key::helpCenter, QT_TRANSLATE_NOOP("Kit", "帮助中心"), false},
    SettingsTextEntry{Key::sendFeedback, QT_TRANSLATE_NOOP("Kit", "发送反馈…"), false},
    SettingsTextEntry{Key::shelfSection, QT_TRANSLATE_NOOP("Kit", "暂存架"), false},
    SettingsTextEntry{Key::shelfEnabled, QT_TRANSLATE_NOOP("Kit", "使用暂存架"), false},
    SettingsTextEntry{Key::shelfEnabledDescription, QT_TRANSLATE_NOOP("Kit", "启用后，暂存架可在关窗后继续运行，并在菜单栏中保持可达。"), false},
    SettingsTextEntry{Key::shelfLaunchAtLogin, QT_TRANSLATE_NOOP("Kit", "登录时启动"), false},
    SettingsTextEntry{Key::shelfLaunchAtLoginDescription, QT_TRANSLATE_NOOP("Kit", "这是期望设置；实际是否生效以系统登录项状态为准。"), false},
    SettingsTextEntry{Key::shelfLoginItemStatus, QT_TRANSLATE_NOOP("Kit", "系统登录项"), false},
    SettingsTextEntry{Key::shelfLoginNotRegistered, QT_TRANSLATE_NOOP("Kit", "未开启"), false},
    SettingsTextEntry{Key::shelfLoginEnabled, QT_TRANSLATE_NOOP("Kit", "已开启"), false},
    SettingsTextEntry{Key::shelfLoginRequiresApproval, QT_TRANSLATE_NOOP("Kit", "需要在系统设置里允许"), false},
    SettingsTextEntry{Key::shelfLoginNotFound, QT_TRANSLATE_NOOP("Kit", "当前安装无法注册"), false},
    SettingsTextEntry{Key::shelfOpenLoginItemsSettings, QT_TRANSLATE_NOOP("Kit", "打开系统设置"), false},
    SettingsTextEntry{Key::shelfLoginItemFailure, QT_TRANSLATE_NOOP("Kit", "未能更新系统登录项：%@"), false},
    SettingsTextEntry{Key::shelfDragBehavior, QT_TRANSLATE_NOOP("Kit", "拖到 Finder 时"), false},
    SettingsTextEntry{Key::shelfDragMove, QT_TRANSLATE_NOOP("Kit", "移动"), false},
    SettingsTextEntry{Key::shelfDragCopy, QT_TRANSLATE_NOOP("Kit", "复制"), false},
    SettingsTextEntry{Key::shelfAutoReveal, QT_TRANSLATE_NOOP("Kit", "拖文件时自动出现"), false},
    SettingsTextEntry{Key::shelfAutoRevealDescription, QT_TRANSLATE_NOOP("Kit", "拖动文件或画布卡片时，在指针所在屏幕显示接收靶。"), false},
    SettingsTextEntry{Key::builtinAIQuotaRemaining, QT_TRANSLATE_NOOP("Kit", "剩余 %lld credits"), false},
    SettingsTextEntry{Key::builtinAIPoolExhausted, QT_TRANSLATE_NOOP("Kit", "本月共享试用池已用完；下月恢复，你也可以使用自己的 Key。"), false},
    SettingsTextEntry{Key::builtinAIQuotaUnavailable, QT_TRANSLATE_NOOP("Kit", "暂时无法读取额度，不影响已配置的自有 Key。"), false},
    SettingsTextEntry{Key::builtinAINotConfigured, QT_TRANSLATE_NOOP("Kit", "此版本未配置 Zelvo AI 服务：不读取额度，也不发送任何请求。改用自己的密钥即可使用 AI 功能。"), false},
    SettingsTextEntry{Key::builtinAIQuotaLoading, QT_TRANSLATE_NOOP("Kit", "正在读取额度…"), false},
    SettingsTextEntry{Key::builtinAIQuotaConsentRequired, QT_TRANSLATE_NOOP("Kit", "同意说明后显示余额"), false},
    SettingsTextEntry{Key::builtinAIRefresh, QT_TRANSLATE_NOOP("Kit", "刷新"), false},
    SettingsTextEntry{Key::builtinAIConsentTitle, QT_TRANSLATE_NOOP("Kit", "用 Zelvo AI"), false},
    SettingsTextEntry{Key::builtinAIConsentBody, QT_TRANSLATE_NOOP("Kit", "你主动使用 AI 功能时，相关文件内容、文件名或指令会经 Zelvo 中转发送给模型服务商处理。"), false},
    SettingsTextEntry{Key::builtinAIConsentStorage, QT_TRANSLATE_NOOP("Kit", "Zelvo 不保存请求正文与回答，只保留计量、防滥用与服务稳定性所需的元数据，如身份、用量、模型、功能类型、请求状态、错误类型与耗时。"), false},
    SettingsTextEntry{Key::builtinAIConsentAccept, QT_TRANSLATE_NOOP("Kit", "同意并继续"), false},
    SettingsTextEntry{Key::builtinAIConsentDecline, QT_TRANSLATE_NOOP("Kit", "暂不"), false},
    SettingsTextEntry{Key::builtinAIConfigureOwnKey, QT_TRANSLATE_NOOP("Kit", "用自己的密钥"), false},
    SettingsTextEntry{Key::builtinAIConsentReview, QT_TRANSLATE_NOOP("Kit", "查看说明…"), false},
    SettingsTextEntry{Key::privacyPolicy, QT_TRANSLATE_NOOP("Kit", "隐私政策"), false},
    SettingsTextEntry{Key::serviceModeZelvoDescription, QT_TRANSLATE_NOOP("Kit", "开箱即用，按次消耗 credit；含快速分类。"), false},
    SettingsTextEntry{Key::serviceModeZelvoNotConfigured, QT_TRANSLATE_NOOP("Kit", "此版本未配置，无法使用；请改用自己的密钥。"), false},
    SettingsTextEntry{Key::serviceModeBYOKTitle, QT_TRANSLATE_NOOP("Kit", "自己的密钥"), false},
    SettingsTextEntry{Key::serviceModeBYOKDescription, QT_TRANSLATE_NOOP("Kit", "连接你自己的模型服务，费用由服务商直接结算。"), false},
    SettingsTextEntry{Key::balanceSection, QT_TRANSLATE_NOOP("Kit", "余额"), false},
    SettingsTextEntry{Key::balanceUnit, QT_TRANSLATE_NOOP("Kit", "credits"), false},
    SettingsTextEntry{Key::balanceExhausted, QT_TRANSLATE_NOOP("Kit", "额度已用完。充值后即可继续使用 Zelvo AI，也可以改用自己的 Key。"), false},
    SettingsTextEntry{Key::balanceGift, QT_TRANSLATE_NOOP("Kit", "赠送"), false},
    SettingsTextEntry{Key::balancePaid, QT_TRANSLATE_NOOP("Kit", "已购"), false},
    SettingsTextEntry{Key::balanceTotal, QT_TRANSLATE_NOOP("Kit", "合计"), false},
    SettingsTextEntry{Key::balanceSpendOrderNote, QT_TRANSLATE_NOOP("Kit", "先用赠送额度，再用付费额度。"), false},
    SettingsTextEntry{Key::balanceUsageNote, QT_TRANSLATE_NOOP("Kit", "使用 AI 功能时按次消耗 credits，不同功能消耗不同，以余额变化为准。"), false},
    SettingsTextEntry{Key::balanceUseOwnKey, QT_TRANSLATE_NOOP("Kit", "改用自己的密钥"), false},
    SettingsTextEntry{Key::pricingNote, QT_TRANSLATE_NOOP("Kit", "模型与思考深度由 Zelvo 按功能选定。请求经 Zelvo 中转发送给模型服务商；Zelvo 不保存请求正文与回答。"), false},
    SettingsTextEntry{Key::byokDifferenceNote, QT_TRANSLATE_NOOP("Kit", "内置服务含快速分类；使用自己的 Key 时，分类改由你的文本模型完成，速度较慢。"), false},
    SettingsTextEntry{Key::byokVisionUnavailable, QT_TRANSLATE_NOOP("Kit", "视觉功能需要单独配置视觉模型。未配置时，图片只做本地文字识别。"), false},
    SettingsTextEntry{Key::byokMissingAPIKey, QT_TRANSLATE_NOOP("Kit", "还没填密钥"), false},
    SettingsTextEntry{Key::byokMissingModel, QT_TRANSLATE_NOOP("Kit", "还没填模型名"), false},
    SettingsTextEntry{Key::byokInvalidBaseURL, QT_TRANSLATE_NOOP("Kit", "Base URL 格式不正确（示例：https://api.deepseek.com）"), false},
    SettingsTextEntry{Key::modelSettingsTitle, QT_TRANSLATE_NOOP("Kit", "AI"), false},
    SettingsTextEntry{Key::modelSettingsSubtitle, QT_TRANSLATE_NOOP("Kit", "选择由谁提供 AI 功能。切换不会清除任何 Key，余额也会保留。"), false},
    SettingsTextEntry{Key::textModelSection, QT_TRANSLATE_NOOP("Kit", "文字模型"), false},
    SettingsTextEntry{Key::visionModelSection, QT_TRANSLATE_NOOP("Kit", "图片模型（可选）"), false},
    SettingsTextEntry{Key::textModelExample, QT_TRANSLATE_NOOP("Kit", "如 deepseek-v4-pro"), false},
    SettingsTextEntry{Key::visionModelExample, QT_TRANSLATE_NOOP("Kit", "如 qwen3-vl-plus / gpt-5.6"), false},
    SettingsTextEntry{Key::localOCRDescription, QT_TRANSLATE_NOOP("Kit", "OCR：本地 Apple Vision（免费离线，无需配置）"), false},
    SettingsTextEntry{Key::reasoningSection, QT_TRANSLATE_NOOP("Kit", "思考深度"), false},
    SettingsTextEntry{Key::reasoningProfileLabel, QT_TRANSLATE_NOOP("Kit", "适用于所有模型"), false},
    SettingsTextEntry{Key::reasoningProviderDefault, QT_TRANSLATE_NOOP("Kit", "Provider 默认"), false},
    SettingsTextEntry{Key::reasoningSavings, QT_TRANSLATE_NOOP("Kit", "节省"), false},
    SettingsTextEntry{Key::reasoningBalanced, QT_TRANSLATE_NOOP("Kit", "平衡"), false},
    SettingsTextEntry{Key::reasoningDeep, QT_TRANSLATE_NOOP("Kit", "深入"), false},
    SettingsTextEntry{Key::reasoningProviderDefaultDescription, QT_TRANSLATE_NOOP("Kit", "不发送思考控制参数，由模型服务决定。"), false},
    SettingsTextEntry{Key::reasoningSavingsDescription, QT_TRANSLATE_NOOP("Kit", "所有任务尽量关闭思考；无法关闭时使用最低合法档。"), false},
    SettingsTextEntry{Key::reasoningBalancedDescription, QT_TRANSLATE_NOOP("Kit", "后台理解关闭思考，整理、重命名和 Agent 由模型服务决定。"), false},
    SettingsTextEntry{Key::reasoningDeepDescription, QT_TRANSLATE_NOOP("Kit", "后台理解使用低档，整理、重命名和 Agent 使用高档。"), false},
    SettingsTextEntry{Key::reasoningCapabilityNote, QT_TRANSLATE_NOOP("Kit", "不同服务的思考档位能力不等价。"), false},
    SettingsTextEntry{Key::keychainWriteFailed, QT_TRANSLATE_NOOP("Kit", "Key 未能存入钥匙串（写入被拒），当前配置不会生效"), false},
    SettingsTextEntry{Key::baseURLPlaceholder, QT_TRANSLATE_NOOP("Kit", "Base URL（如 https://api.deepseek.com）"), false},
    SettingsTextEntry{Key::apiKeyPlaceholder, QT_TRANSLATE_NOOP("Kit", "API Key"), false},
    SettingsTextEntry{Key::modelPlaceholder, QT_TRANSLATE_NOOP("Kit", "模型（%@）"), false},
    SettingsTextEntry{Key::presetPickerLabel, QT_TRANSLATE_NOOP("Kit", "常用平台"), false},
    SettingsTextEntry{Key::presetCustom, QT_TRANSLATE_NOOP("Kit", "自定义"), false},
    SettingsTextEntry{Key::presetModelExampleFormat, QT_TRANSLATE_NOOP("Kit", "如 %@"), false},
    SettingsTextEntry{Key::presetLocalModelHint, QT_TRANSLATE_NOOP("Kit", "本机已安装的模型名"), false},
    SettingsTextEntry{Key::localAPIKeyPlaceholder, QT_TRANSLATE_NOOP("Kit", "API Key（本地服务未开启鉴权时可填任意占位）"), false},
    SettingsTextEntry{Key::presetKeyClearFailed, QT_TRANSLATE_NOOP("Kit", "旧 Key 未能从钥匙串清除，已保留原平台配置"), false},
    SettingsTextEntry{Key::testConnection, QT_TRANSLATE_NOOP("Kit", "测试连接"), false},
    SettingsTextEntry{Key::keychainReadFailed, QT_TRANSLATE_NOOP("Kit", "Key 未能从钥匙串读回（写入失败或授权被拒），运行时将视为未配置"), false},
    SettingsTextEntry{Key::keychainMismatch, QT_TRANSLATE_NOOP("Kit", "钥匙串中的 Key 与界面不一致（新 Key 写入未生效），请重新粘贴"), false},
    SettingsTextEntry{Key::connectionSucceeded, QT_TRANSLATE_NOOP("Kit", "连接成功"), false},
    SettingsTextEntry{Key::connectionFailed, QT_TRANSLATE_NOOP("Kit", "失败：%@"), false},
    SettingsTextEntry{Key::probeImageGenerationFailed, QT_TRANSLATE_NOOP("Kit", "失败：探针图生成失败"), false},
    SettingsTextEntry{Key::visionConnectionSucceeded, QT_TRANSLATE_NOOP("Kit", "能看图：%@"), false},
    SettingsTextEntry{Key::unknownDatabaseStartupError, QT_TRANSLATE_NOOP("Kit", "未知数据库启动错误"), false},
    SettingsTextEntry{Key::startupBackupFailure, QT_TRANSLATE_NOOP("Kit", "数据库升级前备份失败，Zelvo Rozidedor 未修改原数据库。\n数据库：%@\n原因：%@"), false},
    SettingsTextEntry{Key::startupMigrationFailure, QT_TRANSLATE_NOOP("Kit", "数据库升级失败，Zelvo Rozidedor 未进入工作区。\n数据库：%@\n恢复点：%@\n原因：%@"), false},
    SettingsTextEntry{Key::startupFailureTitle, QT_TRANSLATE_NOOP("Kit", "无法安全升级数据库"), false},
    SettingsTextEntry{Key::startupFailureInstructions, QT_TRANSLATE_NOOP("Kit", "Zelvo Rozidedor 没有进入工作区。请按下方诊断检查磁盘空间与数据目录权限，然后重试。"), false},
    SettingsTextEntry{Key::exitZelvo, QT_TRANSLATE_NOOP("Kit", "退出 Zelvo Rozidedor"), false},
    SettingsTextEntry{Key::retry, QT_TRANSLATE_NOOP("Kit", "重试"), false},
};

static_assert(settingsKeyTable.size() == 107);
static_assert(followsDeclarationOrder(settingsKeyTable));

using StartupText = SettingsLocalization::StartupText;
using SettingsStartupEntry = KitTextEntry<StartupText>;

constexpr std::array settingsStartupTable{
    SettingsStartupEntry{StartupText::damagedFailure, QT_TRANSLATE_NOOP("Kit", "数据库文件已损坏，Zelvo Rozidedor 未修改它。\n数据库：%@\n恢复副本：%@\n原因：%@"), false},
    SettingsStartupEntry{StartupText::noRecoveryCopies, QT_TRANSLATE_NOOP("Kit", "无"), false},
    SettingsStartupEntry{StartupText::foreignFailure, QT_TRANSLATE_NOOP("Kit", "该文件不是 Zelvo Rozidedor 的数据库，Zelvo Rozidedor 未修改它。\n数据库：%@\n原因：%@"), false},
    SettingsStartupEntry{StartupText::damagedTitle, QT_TRANSLATE_NOOP("Kit", "无法打开数据库"), false},
    SettingsStartupEntry{StartupText::damagedInstructions, QT_TRANSLATE_NOOP("Kit", "数据库文件已损坏，Zelvo Rozidedor 没有改动它。可以退出后用下方列出的恢复副本替换它，然后重试。"), false},
    SettingsStartupEntry{StartupText::lockedTitle, QT_TRANSLATE_NOOP("Kit", "数据库正被另一个程序使用"), false},
    SettingsStartupEntry{StartupText::lockedInstructions, QT_TRANSLATE_NOOP("Kit", "Zelvo Rozidedor 没有进入工作区。请关闭正在使用数据库的其他程序（例如另一个 Zelvo Rozidedor），然后重试。"), false},
};

static_assert(followsDeclarationOrder(settingsStartupTable));

// The string form of a bundle value, or nothing when it is absent or not a string.
std::optional<QString> settingsBundleString(const QVariantMap &bundle, const char *key)
{
    const auto found = bundle.constFind(QString::fromLatin1(key));
    if (found == bundle.constEnd() || found->metaType().id() != QMetaType::QString)
        return std::nullopt;
    return found->toString();
}

} // namespace

const QList<SettingsLocalization::Key> &SettingsLocalization::allKeys()
{
    static const QList<Key> keys = kitTextKeys(settingsKeyTable);
    return keys;
}

const char *SettingsLocalization::sourceText(Key key)
{
    return kitTextEntry(settingsKeyTable, key).source;
}

QString SettingsLocalization::text(Key key, const Context &context)
{
    return context.text(sourceText(key));
}

QString SettingsLocalization::format(Key key, const QList<KitTextArgument> &arguments, const Context &context)
{
    return formatKitText(settingsKeyTable, context, key, arguments);
}

QString SettingsLocalization::toolDockTab(const Context &context)
{
    return context.text(QT_TRANSLATE_NOOP("Kit", "工具坞"));
}

const QList<SettingsLocalization::StartupText> &SettingsLocalization::allStartupTexts()
{
    static const QList<StartupText> texts = kitTextKeys(settingsStartupTable);
    return texts;
}

const char *SettingsLocalization::sourceText(StartupText text)
{
    return kitTextEntry(settingsStartupTable, text).source;
}

QString SettingsLocalization::text(StartupText text, const Context &context)
{
    return context.text(sourceText(text));
}

QString SettingsLocalization::format(StartupText text, const QList<KitTextArgument> &arguments, const Context &context)
{
    return formatKitText(settingsStartupTable, context, text, arguments);
}

QVariantMap SettingsLocalization::runningBundle()
{
    QVariantMap bundle;
    bundle.insert(QString::fromLatin1(shortVersionKey), applicationVersion());
#ifdef ZELVO_BUILD_NUMBER
    bundle.insert(QString::fromLatin1(buildKey), QStringLiteral(ZELVO_BUILD_NUMBER));
#endif
    bundle.insert(QString::fromLatin1(nameKey), QString::fromUtf8(kApplicationDisplayName));
    return bundle;
}

QString SettingsLocalization::appVersion(const QVariantMap &bundle, const Context &context)
{
    const std::optional<QString> shortVersion = settingsBundleString(bundle, shortVersionKey);
    if (!shortVersion)
        return text(Key::developmentVersion, context);
    const std::optional<QString> build = settingsBundleString(bundle, buildKey);
    if (!build || build->isEmpty())
        return *shortVersion;
    return *shortVersion + QStringLiteral(" (") + *build + u')';
}

} // namespace zelvo
