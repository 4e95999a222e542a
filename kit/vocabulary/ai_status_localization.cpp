/*
 * Maps the keys of the AI status and error texts to their Chinese source texts through a table
 * built at compile time. A call goes from the key to its entry and on to the context, which looks
 * up the source text; format() also fills in arguments. The static checks guard the table, so a
 * new key needs its row at the same place as in the enum, and a new row count.
 */
#include "kit/vocabulary/ai_status_localization.h"

#include "kit/vocabulary/kit_text_table.h"

#include <array>

namespace zelvo {

namespace {

using AIStatusKey = AIStatusLocalization::Key;
using AIStatusTextEntry = KitTextEntry<AIStatusKey>;

// The source texts are the lookup keys; lupdate collects them from here.
constexpr std::array aiStatusKeyTable{
    AIStatusTextEntry{AIStatusKey::textModelFailure, QT_TRANSLATE_NOOP("Kit", "文本模型：%@"), false},
    AIStatusTextEntry{AIStatusKey::visionModelFailure, QT_TRANSLATE_NOOP("Kit", "视觉模型：%@"), false},
    AIStatusTextEntry{AIStatusKey::failureSeparator, QT_TRANSLATE_NOOP("Kit", "；"), false},
    AIStatusTextEntry{AIStatusKey::modelNotConfigured, QT_TRANSLATE_NOOP("Kit", "模型未配置"), false},
    AIStatusTextEntry{AIStatusKey::modelUnavailable, QT_TRANSLATE_NOOP("Kit", "模型不可用"), false},
    AIStatusTextEntry{AIStatusKey::networkError, QT_TRANSLATE_NOOP("Kit", "网络错误：%@"), false},
    AIStatusTextEntry{AIStatusKey::requestConstructionFailed, QT_TRANSLATE_NOOP("Kit", "请求无法构造"), false},
    AIStatusTextEntry{AIStatusKey::responseParsingFailed, QT_TRANSLATE_NOOP("Kit", "响应无法解析"), false},
    AIStatusTextEntry{AIStatusKey::responseParsingFailedWithDetail, QT_TRANSLATE_NOOP("Kit", "响应无法解析：%@"), false},
    AIStatusTextEntry{AIStatusKey::rateLimited, QT_TRANSLATE_NOOP("Kit", "请求被限流"), false},
    AIStatusTextEntry{AIStatusKey::builtinConsentDeclined, QT_TRANSLATE_NOOP("Kit", "未启用 Zelvo 内置额度"), false},
    AIStatusTextEntry{AIStatusKey::builtinQuotaExhausted, QT_TRANSLATE_NOOP("Kit", "Zelvo 内置额度已用完"), false},
    AIStatusTextEntry{AIStatusKey::builtinPoolExhausted, QT_TRANSLATE_NOOP("Kit", "Zelvo 本月免费额度已用完"), false},
    AIStatusTextEntry{AIStatusKey::builtinTopupRequired, QT_TRANSLATE_NOOP("Kit", "Zelvo AI 已暂停，充值后恢复。"), false},
    AIStatusTextEntry{AIStatusKey::builtinPaused, QT_TRANSLATE_NOOP("Kit", "Zelvo AI 正在维护，请稍后再试；也可以改用自己的 Key。"), false},
};

// Adding or dropping a row without changing this number stops the build.
static_assert(aiStatusKeyTable.size() == 15);
static_assert(followsDeclarationOrder(aiStatusKeyTable));

} // namespace

const QList<AIStatusLocalization::Key> &AIStatusLocalization::allKeys()
{
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    static const QList<Key> keys = kitTextKeys(aiStatusKeyTable);
    return keys;
}

const char *AIStatusLocalization::sourceText(Key key)
{
    return kitTextEntry(aiStatusKeyTable, key).source;
}

QString AIStatusLocalization::text(Key key, const Context &context)
{
    // No arguments are passed here, so a key with a placeholder, such as networkError, needs
    // format() instead.
    return context.text(sourceText(key));
}

QString AIStatusLocalization::format(Key key, const QList<KitTextArgument> &arguments, const Context &context)
{
    // The arguments fill the placeholders in list order: networkError with "timeout" gives
    // "网络错误：timeout" from the source text.
    return formatKitText(aiStatusKeyTable, context, key, arguments);
}

} // namespace zelvo
