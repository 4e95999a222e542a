/*
 * Turns the command bar's text keys into translated strings. A compile-time table pairs each key
 * with its source text and a plural flag; text() takes the source from it and asks the context for
 * the translation, while format() also passes on the arguments and a count for the plural form.
 * The helpers for progress and failure go through format(). The apply button, the two links and
 * the shortcut hint have no key and go straight to the context.
 */
#include "app/command_bar/command_bar_localization.h"

#include "kit/vocabulary/kit_text_table.h"

#include <array>

namespace zelvo {
namespace {

using BarKey = CommandBarLocalization::Key;
using BarEntry = KitTextEntry<BarKey>;

// The source texts are the lookup keys; lupdate collects them from here.
constexpr std::array commandBarTextTable{
    BarEntry{BarKey::Placeholder, QT_TRANSLATE_NOOP("Kit", "想怎么整理就怎么说，比如「把文件名带“发票”的放到一起」"), false},
    BarEntry{BarKey::ReadyHelp, QT_TRANSLATE_NOOP("Kit", "问 Zelvo"), false},
    BarEntry{BarKey::UnavailableHelp, QT_TRANSLATE_NOOP("Kit", "还没设置 AI，去「设置 › AI」完成"), false},
    BarEntry{BarKey::RecentFailureHelp, QT_TRANSLATE_NOOP("Kit", "最近一次 AI 调用失败：%@"), false},
    BarEntry{BarKey::Thinking, QT_TRANSLATE_NOOP("Kit", "思考中…"), false},
    BarEntry{BarKey::UnderstandingProgress, QT_TRANSLATE_NOOP("Kit", "正在解读 %lld/%lld…"), false},
    BarEntry{BarKey::Cancel, QT_TRANSLATE_NOOP("Kit", "取消"), false},
    BarEntry{BarKey::Execute, QT_TRANSLATE_NOOP("Kit", "执行"), false},
    BarEntry{BarKey::UnderstandThenRecalculate, QT_TRANSLATE_N_NOOP("Kit", "先解读 %lld 个文件再算"), true},
    BarEntry{BarKey::UnderstandThese, QT_TRANSLATE_N_NOOP("Kit", "先解读这 %lld 个文件"), true},
    BarEntry{BarKey::UnreadResultValue, QT_TRANSLATE_NOOP("Kit", "有新结果"), false},
    BarEntry{BarKey::UnreadErrorValue, QT_TRANSLATE_NOOP("Kit", "有未读错误"), false},
};
// Stops the build when the table's order departs from the Key enum's, so a new key belongs at the
// same place in both.
static_assert(followsDeclarationOrder(commandBarTextTable));

} // namespace

const QList<BarKey> &CommandBarLocalization::allKeys()
{
    // Built on the first call and kept, so the returned reference stays valid.
    static const QList<BarKey> keys = kitTextKeys(commandBarTextTable);
    return keys;
}

const char *CommandBarLocalization::sourceText(BarKey key)
{
    return kitTextEntry(commandBarTextTable, key).source;
}

bool CommandBarLocalization::hasPluralForms(BarKey key)
{
    return kitTextEntry(commandBarTextTable, key).plural;
}

QString CommandBarLocalization::text(BarKey key, const Context &context)
{
    return context.text(sourceText(key));
}

QString CommandBarLocalization::format(BarKey key, const QList<KitTextArgument> &arguments, const Context &context)
{
    // The count is the first integer among the arguments: a batch of 3 gives 3, and
    // understandingProgress(2, 5) gives 2. With text arguments only, it stays empty.
    std::optional<qint64> count;
    for (const KitTextArgument &argument : arguments) {
        if (const qint64 *number = std::get_if<qint64>(&argument)) {
            count = *number;
            break;
        }
    }
    return formatKitText(commandBarTextTable, context, key, arguments, count);
}

QString CommandBarLocalization::recentFailureHelp(const QString &message, const Context &context)
{
    return format(BarKey::RecentFailureHelp, {message}, context);
}

QString CommandBarLocalization::understandingProgress(qint64 done, qint64 total, const Context &context)
{
    return format(BarKey::UnderstandingProgress, {done, total}, context);
}

// Not in the table, so allKeys() does not list it. The number goes in as an ordinary argument,
// with no plural count beside it.
QString CommandBarLocalization::applySelected(qint64 count, const Context &context)
{
    return context.format(QT_TRANSLATE_NOOP("Kit", "应用所选（%lld）"), {count});
}

QString CommandBarLocalization::helpCenterLink(const Context &context)
{
    return context.text(QT_TRANSLATE_NOOP("Kit", "帮助中心"));
}

QString CommandBarLocalization::featureRequestLink(const Context &context)
{
    return context.text(QT_TRANSLATE_NOOP("Kit", "提个建议"));
}

QString CommandBarLocalization::shortcutHint(const Context &context)
{
    // The catalogs give the key in its desktop form ("Ctrl+K").
    return context.text(QT_TRANSLATE_NOOP("Kit", "⌘K"));
}

} // namespace zelvo
