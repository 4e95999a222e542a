/*
 * Turns the keys of the session window's notices into displayed text through the context the
 * caller passes in. One constexpr table pairs each key with its source text and plural flag, and
 * the lookups as well as the formatting functions read it. On top of these, one function composes
 * the ignore receipt from one or two counted parts, and another reduces a list of file paths to a
 * folder name or a folder count. The only state is the key list, built on first use.
 */
#include "app/window/session_window_localization.h"

#include "kit/vocabulary/kit_text_table.h"

#include <QSet>

#include <array>

namespace zelvo {
namespace {

using Key = SessionWindowLocalization::Key;
using Entry = KitTextEntry<Key>;

// The source texts are the lookup keys; lupdate collects them from here. Entries with a count have plural forms.
constexpr std::array table{
    Entry{Key::NewFiles, QT_TRANSLATE_N_NOOP("Kit", "发现 %lld 个新文件"), true},
    Entry{Key::Merge, QT_TRANSLATE_NOOP("Kit", "加入"), false},
    Entry{Key::View, QT_TRANSLATE_NOOP("Kit", "查看"), false},
    Entry{Key::ViewNewFilesHelp, QT_TRANSLATE_NOOP("Kit", "在新建议里逐个选择是否加入"), false},
    Entry{Key::DismissNewFilesHelp, QT_TRANSLATE_NOOP("Kit", "只收起通知；文件仍在新建议里等你处理"), false},
    Entry{Key::ScanTruncated, QT_TRANSLATE_NOOP("Kit", "文件夹太大，只扫了一部分"), false},
    Entry{Key::Undo, QT_TRANSLATE_NOOP("Kit", "撤销"), false},
    Entry{Key::FinishCurrentResultBeforeUndo, QT_TRANSLATE_NOOP("Kit", "先完成或关闭当前移动结果，再撤销"), false},
    Entry{Key::UndoThisMove, QT_TRANSLATE_NOOP("Kit", "撤销这次移动"), false},
    Entry{Key::RevertFailures, QT_TRANSLATE_N_NOOP("Kit", "%lld 项未能还原（原位可能被占用）"), true},
    Entry{Key::Retry, QT_TRANSLATE_NOOP("Kit", "重试"), false},
    Entry{Key::FinishCurrentResultBeforeRetry, QT_TRANSLATE_NOOP("Kit", "先完成或关闭当前移动结果，再重试"), false},
    Entry{Key::RetryRevertFailures, QT_TRANSLATE_NOOP("Kit", "重试还原失败项"), false},
    Entry{Key::CopySucceeded, QT_TRANSLATE_N_NOOP("Kit", "已复制 %lld 项"), true},
    Entry{Key::MoveSucceeded, QT_TRANSLATE_N_NOOP("Kit", "已移动 %lld 项"), true},
    Entry{Key::TrashSucceeded, QT_TRANSLATE_N_NOOP("Kit", "已把 %lld 项移到废纸篓"), true},
    Entry{Key::TrashFailures, QT_TRANSLATE_N_NOOP("Kit", "%lld 项无法移入废纸篓（该卷可能不支持）"), true},
    Entry{Key::CombinedOutcome, QT_TRANSLATE_NOOP("Kit", "%1$@；%2$@"), false},
    Entry{Key::MultipleDirectories, QT_TRANSLATE_N_NOOP("Kit", "%lld 个文件夹"), true},
    Entry{Key::IgnoredFilesOutcome, QT_TRANSLATE_N_NOOP("Kit", "已忽略 %lld 个文件"), true},
    Entry{Key::IgnoredDirectoriesOutcome, QT_TRANSLATE_N_NOOP("Kit", "已忽略 %lld 个文件夹"), true},
    Entry{Key::IgnoredCountJoiner, QT_TRANSLATE_NOOP("Kit", "%1$@ · %2$@"), false},
    Entry{Key::FilesCountFragment, QT_TRANSLATE_N_NOOP("Kit", "%lld 个文件"), true},
    Entry{Key::UndoThisIgnore, QT_TRANSLATE_NOOP("Kit", "撤销这批忽略，文件回到审阅收件箱"), false},
    Entry{Key::IgnoreRevertFailed, QT_TRANSLATE_NOOP("Kit", "撤销未完成——忽略仍生效，可重试"), false},
    Entry{Key::DismissIgnoreOutcomeHelp, QT_TRANSLATE_NOOP("Kit", "收起回执；之后可在空间设置的「已忽略」中解除"), false},
    Entry{Key::Exported, QT_TRANSLATE_N_NOOP("Kit", "已导出 %lld 项"), true},
    Entry{Key::ExportedToDestination, QT_TRANSLATE_N_NOOP("Kit", "已导出 %1$lld 个到 %2$@"), true},
    Entry{Key::RevealInFinder, QT_TRANSLATE_NOOP("Kit", "在 Finder 中显示"), false},
    Entry{Key::Close, QT_TRANSLATE_NOOP("Kit", "关闭"), false},
    Entry{Key::OpeningSpace, QT_TRANSLATE_NOOP("Kit", "正在打开空间…"), false},
    Entry{Key::TrashStopped, QT_TRANSLATE_NOOP("Kit", "移入废纸篓没有完成"), false},
    Entry{Key::ExportStopped, QT_TRANSLATE_NOOP("Kit", "导出没有完成"), false},
    Entry{Key::ExportFailures, QT_TRANSLATE_N_NOOP("Kit", "%lld 项未能导出"), true},
};
// Stops the build when the rows do not follow the enum's order, so a new key needs its row at the
// matching position. allKeys() takes its order from these rows.
static_assert(followsDeclarationOrder(table));

// The name of the folder that holds a file: the path's last component once the file's own one is removed.
QString parentFolderName(QString path)
{
    // A trailing slash would pass for an empty last component: "/a/b/" would give "b" instead of
    // "a". The size test keeps a lone "/" intact.
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf(u'/');
    // A bare file name gives an empty name, which destinationLabel() still counts as one entry of
    // its set.
    if (slash < 0)
        return {};
    QString parent = path.left(slash);
    // For "/a.txt" the slash is at index 0 and nothing is left of it, so the parent is the root.
    if (parent.isEmpty())
        return QStringLiteral("/");
    // With "/x/docs/a.txt" the parent is "/x/docs" and the result "docs". For "docs/a.txt" no
    // slash is left, lastIndexOf gives -1, and mid(0) returns the whole "docs".
    return parent.mid(parent.lastIndexOf(u'/') + 1);
}

} // namespace

const QList<Key> &SessionWindowLocalization::allKeys()
{
    // Built once, on the first call, so the returned reference stays valid for later callers.
    static const QList<Key> keys = kitTextKeys(table);
    return keys;
}

const char *SessionWindowLocalization::sourceText(Key key)
{
    // Points to a string literal of the table: the caller neither frees it nor needs to copy it.
    return kitTextEntry(table, key).source;
}

bool SessionWindowLocalization::hasPluralForms(Key key)
{
    // The flag is written by hand beside the macro: rows with QT_TRANSLATE_N_NOOP carry true, the
    // others false. Change both together.
    return kitTextEntry(table, key).plural;
}

QString SessionWindowLocalization::text(Key key, const Context &context)
{
    return context.text(sourceText(key));
}

QString SessionWindowLocalization::format(Key key, qint64 count, const Context &context)
{
    // The count goes in twice: in the braces as the argument for the placeholder, then as the
    // number that selects the plural form. Sources with two placeholders, such as
    // ExportedToDestination, need formatKitText with both arguments instead.
    return formatKitText(table, context, key, {count}, count);
}

QString SessionWindowLocalization::ignoreOutcome(qint64 directories, qint64 files, const Context &context)
{
    // Must stay ahead of the files test: with 0 and 0 both conditions hold, and the receipt is to
    // speak of files.
    if (directories < 1)
        return format(Key::IgnoredFilesOutcome, files, context);
    if (files < 1)
        return format(Key::IgnoredDirectoriesOutcome, directories, context);
    // With 2 folders and 5 files the source texts give "已忽略 2 个文件夹 · 5 个文件". The verb stands in
    // the folder part only, which is why the file part uses the bare fragment.
    const QString folderPart = format(Key::IgnoredDirectoriesOutcome, directories, context);
    const QString filePart = format(Key::FilesCountFragment, files, context);
    // No count is passed, since each part has already taken its own plural form. The numbered
    // placeholders let a translation swap the parts.
    return formatKitText(table, context, Key::IgnoredCountJoiner, {folderPart, filePart});
}

QString SessionWindowLocalization::destinationLabel(const QStringList &destinationPaths, const Context &context)
{
    // The set merges equal names: "/a/docs/1.txt" and "/b/docs/2.txt" leave just "docs", while a
    // further "/c/img/3.png" makes two names and thus a count of 2.
    QSet<QString> names;
    for (const QString &path : destinationPaths)
        names.insert(parentFolderName(path));
    if (names.isEmpty())
        return {};
    if (names.size() == 1)
        return *names.cbegin();
    return format(Key::MultipleDirectories, qint64(names.size()), context);
}

} // namespace zelvo
