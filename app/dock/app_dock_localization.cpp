/*
 * Holds the tool dock's texts in one compile-time table and answers lookups from it. A key is
 * turned into its Chinese source text through the table, and the context then looks that text up;
 * the formatting path hands over the whole table along with the key, arguments and count. Names
 * for dumps come from a second array, indexed by the key's number. The enum, the table and the
 * name array must therefore stay in the same order.
 */
#include "app/dock/app_dock_localization.h"

#include "kit/vocabulary/kit_text_table.h"

#include <array>

namespace zelvo {

namespace {

using AppDockTextKey = AppDockLocalization::Key;
using AppDockTextEntry = KitTextEntry<AppDockTextKey>;

// The source texts are the lookup keys; lupdate collects them from here. Entries whose English form depends on a
// count have plural forms.
constexpr std::array appDockTextTable{
    AppDockTextEntry{AppDockTextKey::toolDock, QT_TRANSLATE_NOOP("Kit", "工具坞"), false},
    AppDockTextEntry{AppDockTextKey::pinToToolDock, QT_TRANSLATE_NOOP("Kit", "固定到工具坞"), false},
    AppDockTextEntry{AppDockTextKey::removeFromToolDock, QT_TRANSLATE_NOOP("Kit", "从工具坞移除"), false},
    AppDockTextEntry{AppDockTextKey::unavailableApplication, QT_TRANSLATE_NOOP("Kit", "%@（未安装）"), false},
    AppDockTextEntry{AppDockTextKey::applicationHelp,
                     QT_TRANSLATE_N_NOOP("Kit", "拖文件到 %@ 打开；点击可激活（%lld 个文件）"), true},
    AppDockTextEntry{AppDockTextKey::applicationHelpWithoutFiles, QT_TRANSLATE_NOOP("Kit", "拖文件到 %@ 打开；点击可激活"),
                     false},
    AppDockTextEntry{AppDockTextKey::moreApplications, QT_TRANSLATE_NOOP("Kit", "更多"), false},
    AppDockTextEntry{AppDockTextKey::activateApplication, QT_TRANSLATE_NOOP("Kit", "切换到 %@"), false},
    AppDockTextEntry{AppDockTextKey::pinApplication, QT_TRANSLATE_NOOP("Kit", "固定 %@"), false},
    AppDockTextEntry{AppDockTextKey::finderPinHelp, QT_TRANSLATE_NOOP("Kit", "从 Finder 拖入应用，固定到当前空间"), false},
    AppDockTextEntry{AppDockTextKey::archivedModificationHelp, QT_TRANSLATE_NOOP("Kit", "取消归档后可以修改"), false},
    AppDockTextEntry{AppDockTextKey::bulkOpenTitle, QT_TRANSLATE_N_NOOP("Kit", "用 %1$@ 打开 %2$lld 个文件？"), true},
    AppDockTextEntry{AppDockTextKey::bulkOpenAction, QT_TRANSLATE_N_NOOP("Kit", "打开 %lld 个文件"), true},
    AppDockTextEntry{
        AppDockTextKey::bulkOpenMessage,
        QT_TRANSLATE_NOOP("Kit", "这会在 %@ 中同时打开多个文件。Zelvo Rozidedor 无法撤销；取消则不会打开任何文件。"),
        false},
    AppDockTextEntry{AppDockTextKey::dropOpenLabel, QT_TRANSLATE_N_NOOP("Kit", "用 %1$@ 打开 %2$lld 项"), true},
    AppDockTextEntry{AppDockTextKey::emptyStatePinDropHint, QT_TRANSLATE_NOOP("Kit", "松手固定"), false},
    AppDockTextEntry{AppDockTextKey::openableFilesSection, QT_TRANSLATE_NOOP("Kit", "可打开的文件 (%lld)"), false},
    AppDockTextEntry{AppDockTextKey::openAllFiles, QT_TRANSLATE_NOOP("Kit", "全部打开 (%lld)"), false},
    AppDockTextEntry{AppDockTextKey::noOpenableFiles, QT_TRANSLATE_NOOP("Kit", "此空间暂无可打开的文件"), false},
};

// A new key needs an enumerator, a table entry and a name at the same position, and the number 19
// raised both here and in the type of the name array.
static_assert(appDockTextTable.size() == 19);
// Stops the build when an entry is moved away from its enumerator's position.
static_assert(followsDeclarationOrder(appDockTextTable));

// Indexed by the enumerator's value: bulkOpenTitle is 11 and must be the twelfth name. Swapped
// names would still compile and give wrong dumps, and a name left out would leave a null pointer
// at the end, since the size is written out.
constexpr std::array<const char *, 19> appDockTextKeyNames{
    "toolDock",         "pinToToolDock",        "removeFromToolDock",   "unavailableApplication",
    "applicationHelp",  "applicationHelpWithoutFiles", "moreApplications", "activateApplication",
    "pinApplication",   "finderPinHelp",        "archivedModificationHelp", "bulkOpenTitle",
    "bulkOpenAction",   "bulkOpenMessage",      "dropOpenLabel",        "emptyStatePinDropHint",
    "openableFilesSection", "openAllFiles",     "noOpenableFiles",
};

} // namespace

const QList<AppDockLocalization::Key> &AppDockLocalization::allKeys()
{
    // Built on the first call and kept for the rest of the run, so the returned reference stays
    // valid.
    static const QList<Key> keys = kitTextKeys(appDockTextTable);
    return keys;
}

QString AppDockLocalization::keyName(Key key)
{
    // The index is not range-checked: the key must be a declared enumerator, not a number cast to
    // one.
    return QString::fromLatin1(appDockTextKeyNames[static_cast<std::size_t>(key)]);
}

const char *AppDockLocalization::sourceText(Key key)
{
    // The pointer leads to a string literal, so callers may keep it without copying.
    return kitTextEntry(appDockTextTable, key).source;
}

QString AppDockLocalization::text(Key key, const Context &context)
{
    // Goes by the source text alone and passes no count, so a text with plural forms belongs in
    // format() when its number matters.
    return context.text(sourceText(key));
}

QString AppDockLocalization::format(Key key, const QList<KitTextArgument> &arguments, std::optional<qint64> count,
                                    const Context &context)
{
    // Passes the table rather than the bare source text, because the entry also records whether
    // the key has plural forms.
    return formatKitText(appDockTextTable, context, key, arguments, count);
}

} // namespace zelvo
