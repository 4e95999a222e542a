/*
 * Turns the untranslated texts below into the wording of the window's prompts. Each text is handed
 * to the `Context` the caller passes: through `text` when the wording is fixed, `format` when a
 * name is filled in, and `formatPlural` when a number decides the form. No result is kept here, so
 * a text asked for again is looked up again in the context of that call. The two lists,
 * `sourceTexts` and `pluralTexts`, are kept by hand and have to follow the constants.
 */
#include "app/window/dialog_localization.h"

#include <QtGlobal>

#include <cstring>

namespace zelvo {
namespace {

// The source texts are the lookup keys; lupdate collects them from here.
constexpr const char *removalTitle = QT_TRANSLATE_NOOP("Kit", "移除空间「%@」？");
// The N macro marks a text with a number for `lupdate`, so that translators can give it plural
// forms. At run time both macros leave just the text: neither the "Kit" context nor the plural
// mark survives in the constant.
constexpr const char *removalCards =
    QT_TRANSLATE_N_NOOP("Kit", "这个空间的 %lld 张卡片、分组与画布布局将被删除；文件本身不会被移动或删除。");
constexpr const char *removalShared = QT_TRANSLATE_N_NOOP("Kit", "%lld 个文件同时在其他空间使用，它们的理解与卡片将保留。");
// Joins `failureHead` and `failureTail`, which are looked up first and then put in, in that order.
// A translation can thus change the dash without repeating either half; the closing full stop
// belongs to the tail.
constexpr const char *failurePattern = QT_TRANSLATE_NOOP("Kit", "%@——%@");
constexpr const char *failureHead = QT_TRANSLATE_NOOP("Kit", "移除未完成");
constexpr const char *failureTail = QT_TRANSLATE_NOOP("Kit", "本次操作未作任何更改。");
constexpr const char *trashTitle = QT_TRANSLATE_N_NOOP("Kit", "删除 %lld 项（移入废纸篓）?");
constexpr const char *trashMessageShort = QT_TRANSLATE_NOOP(
    "Kit", "文件本体移入废纸篓，可用「撤销」还原；卡片随之从画布消失。不支持废纸篓的卷（部分外接盘/网络盘）会报错，不会直接删除。");
constexpr const char *trashMessageShared = QT_TRANSLATE_N_NOOP(
    "Kit", "文件本体移入废纸篓，可用「撤销」还原；卡片随之从画布消失。其中有文件同时存在于其他工作空间——那里的 %lld "
           "张卡片也会一并消失。不支持废纸篓的卷（部分外接盘/网络盘）会报错，不会直接删除。");
constexpr const char *dissolveTitleText = QT_TRANSLATE_NOOP("Kit", "解散「%@」?");
// The name comes before the number here, and `removeTitle` passes its arguments in that same
// order.
constexpr const char *removeTitleText = QT_TRANSLATE_N_NOOP("Kit", "从此空间移除「%@」(%lld 项)?");
constexpr const char *removeMessageText =
    QT_TRANSLATE_N_NOOP("Kit", "组内 %lld 张卡一并移出本空间，不会删除真实文件（其他空间的卡不受影响）。");
constexpr const char *renameTitleText = QT_TRANSLATE_NOOP("Kit", "重命名组");
constexpr const char *nameFieldText = QT_TRANSLATE_NOOP("Kit", "组名");
constexpr const char *cancelText = QT_TRANSLATE_NOOP("Kit", "取消");
constexpr const char *okText = QT_TRANSLATE_NOOP("Kit", "确定");
constexpr const char *trashConfirmText = QT_TRANSLATE_NOOP("Kit", "移到废纸篓");
constexpr const char *dissolveConfirmText = QT_TRANSLATE_NOOP("Kit", "解散组");
constexpr const char *removeConfirmText = QT_TRANSLATE_NOOP("Kit", "移除整组");
constexpr const char *dissolveMessageText = QT_TRANSLATE_NOOP("Kit", "成员将变为未归类，不会删除文件。");
constexpr const char *groupText = QT_TRANSLATE_NOOP("Kit", "组");
// The numbered placeholders tie 1 to the application's name and 2 to the file count, so a
// translation may put the count first. The arguments in `AppDockOpen::title` must keep the order
// name, count.
constexpr const char *dockTitle = QT_TRANSLATE_N_NOOP("Kit", "用 %1$@ 打开 %2$lld 个文件？");
constexpr const char *dockConfirm = QT_TRANSLATE_N_NOOP("Kit", "打开 %lld 个文件");
// Speaks of several files without a number, so it needs no plural forms, unlike the title and
// button of the same prompt.
constexpr const char *dockMessage =
    QT_TRANSLATE_NOOP("Kit", "这会在 %@ 中同时打开多个文件。Zelvo Rozidedor 无法撤销；取消则不会打开任何文件。");

// Repeats the texts marked with the N macro, because that mark cannot be read back at run time. A
// counted text missing here would be reported by `hasPluralForms` as having no plural forms.
constexpr const char *pluralTexts[] = {removalCards, removalShared, trashTitle, trashMessageShared,
                                       removeTitleText, removeMessageText, dockTitle, dockConfirm};

} // namespace

// Names each constant once. A new text must be added here too, or the catalog checks do not learn
// of it; a counted one also goes into `pluralTexts`.
QList<const char *> DialogLocalization::sourceTexts()
{
    return {removalTitle,      removalCards,     removalShared,     failurePattern,      failureHead,
            failureTail,       trashTitle,       trashMessageShort, trashMessageShared,  dissolveTitleText,
            removeTitleText,   removeMessageText, renameTitleText,  nameFieldText,       cancelText,
            okText,            trashConfirmText, dissolveConfirmText, removeConfirmText, dissolveMessageText,
            groupText,         dockTitle,        dockConfirm,       dockMessage};
}

bool DialogLocalization::hasPluralForms(const char *sourceText)
{
    for (const char *text : pluralTexts) {
        // Compares the characters, not the addresses, since an equal literal from another source
        // file may lie elsewhere in memory. The argument must be a valid zero-terminated string; a
        // text that is not in the table simply answers false.
        if (std::strcmp(text, sourceText) == 0)
            return true;
    }
    return false;
}

QString DialogLocalization::WorkspaceRemoval::title(const QString &name, const Context &context)
{
    return context.format(removalTitle, {name});
}

QString DialogLocalization::WorkspaceRemoval::cardsMessage(qint64 count, const Context &context)
{
    // The count goes in twice: first to choose the plural form, then as the value for the
    // placeholder. The other counted texts follow the same pattern.
    return context.formatPlural(removalCards, count, {count});
}

QString DialogLocalization::WorkspaceRemoval::sharedFilesMessage(qint64 count, const Context &context)
{
    return context.formatPlural(removalShared, count, {count});
}

QString DialogLocalization::WorkspaceRemoval::failureInline(const Context &context)
{
    return context.format(failurePattern, {context.text(failureHead), context.text(failureTail)});
}

QString DialogLocalization::Trash::title(qint64 count, const Context &context)
{
    return context.formatPlural(trashTitle, count, {count});
}

QString DialogLocalization::Trash::message(qint64 otherSpaceCardCount, const Context &context)
{
    // Zero and negative counts take the text without a placeholder, so the prompt never speaks of
    // "0 cards" elsewhere. From 1 on the counted text is used: with 2, the source wording says
    // "那里的 2 张卡片".
    if (otherSpaceCardCount < 1)
        return context.text(trashMessageShort);
    return context.formatPlural(trashMessageShared, otherSpaceCardCount, {otherSpaceCardCount});
}

QString DialogLocalization::Trash::confirm(const Context &context)
{
    return context.text(trashConfirmText);
}

QString DialogLocalization::Group::dissolveTitle(const QString &name, const Context &context)
{
    return context.format(dissolveTitleText, {name});
}

QString DialogLocalization::Group::dissolveMessage(const Context &context)
{
    return context.text(dissolveMessageText);
}

QString DialogLocalization::Group::dissolveConfirm(const Context &context)
{
    return context.text(dissolveConfirmText);
}

QString DialogLocalization::Group::removeTitle(const QString &name, qint64 memberCount, const Context &context)
{
    // Only the member count chooses the plural form; the name is merely filled in. For a group "A"
    // with 3 members the source wording becomes "从此空间移除「A」(3 项)?".
    return context.formatPlural(removeTitleText, memberCount, {name, memberCount});
}

QString DialogLocalization::Group::removeMessage(qint64 memberCount, const Context &context)
{
    return context.formatPlural(removeMessageText, memberCount, {memberCount});
}

QString DialogLocalization::Group::removeConfirm(const Context &context)
{
    return context.text(removeConfirmText);
}

QString DialogLocalization::Group::renameTitle(const Context &context)
{
    return context.text(renameTitleText);
}

QString DialogLocalization::Group::nameField(const Context &context)
{
    return context.text(nameFieldText);
}

// Gives the bare word for a group, which fits where the titles quote a name: passed to
// `dissolveTitle`, the source wording reads "解散「组」?".
QString DialogLocalization::Group::fallbackName(const Context &context)
{
    return context.text(groupText);
}

QString DialogLocalization::AppDockOpen::title(const QString &applicationName, qint64 fileCount,
                                               const Context &context)
{
    return context.formatPlural(dockTitle, fileCount, {applicationName, fileCount});
}

QString DialogLocalization::AppDockOpen::confirm(qint64 fileCount, const Context &context)
{
    return context.formatPlural(dockConfirm, fileCount, {fileCount});
}

QString DialogLocalization::AppDockOpen::message(const QString &applicationName, const Context &context)
{
    return context.format(dockMessage, {applicationName});
}

QString DialogLocalization::cancel(const Context &context)
{
    return context.text(cancelText);
}

QString DialogLocalization::ok(const Context &context)
{
    return context.text(okText);
}

} // namespace zelvo
