/*
 * Turns the keys of the agent hand-off into sentences for the user. A constant table pairs each
 * key with its Chinese source text; text and format find the entry there and leave the translation
 * to the caller's context. format also derives the count that selects a plural form. error takes a
 * caught failure, maps its case to a key and then uses the same two functions, so these sentences
 * are translated like the others. The table's size and order are checked during compilation.
 */
#include "app/dock/agent_context_copy.h"

#include "kit/base/caught_exception.h"
#include "kit/dock/agent_context_failure.h"
#include "kit/dock/agent_context_log.h"
#include "kit/vocabulary/kit_text_table.h"

#include <array>
#include <variant>

namespace zelvo {

namespace {

using AgentCopyKey = AgentContextCopy::Key;
using AgentCopyEntry = KitTextEntry<AgentCopyKey>;

// The source texts are the lookup keys; lupdate collects them from here. Entries whose English form depends on a
// count have plural forms.
constexpr std::array agentCopyTable{
    AgentCopyEntry{AgentCopyKey::fileCount, QT_TRANSLATE_N_NOOP("Kit", "%lld 个文件"), true},
    AgentCopyEntry{AgentCopyKey::prompt,
                   QT_TRANSLATE_NOOP("Kit", "材料清单：%@\n请先检查清单中的原文件、组结构和备注，在这里补充任务后自行发送。"),
                   false},
    AgentCopyEntry{AgentCopyKey::unavailableFile, QT_TRANSLATE_NOOP("Kit", "无法读取原文件，请检查后重新投放：%@"), false},
    AgentCopyEntry{AgentCopyKey::unsupportedFile,
                   QT_TRANSLATE_NOOP("Kit", "此项目不能作为文件材料交付，请选择普通文件：%@"), false},
    AgentCopyEntry{AgentCopyKey::emptySelection, QT_TRANSLATE_NOOP("Kit", "请先选择文件或组。"), false},
    AgentCopyEntry{AgentCopyKey::invalidSelection, QT_TRANSLATE_NOOP("Kit", "所选材料已变化，请重新选择。"), false},
    AgentCopyEntry{AgentCopyKey::invalidTarget, QT_TRANSLATE_NOOP("Kit", "目标任务不可用，请重新选择。"), false},
    AgentCopyEntry{AgentCopyKey::linkTooLong, QT_TRANSLATE_NOOP("Kit", "材料链接过长，请减少本次文件数量后重试。"), false},
    AgentCopyEntry{AgentCopyKey::taskListUnavailable,
                   QT_TRANSLATE_NOOP("Kit", "无法读取 ChatGPT 本机任务。请检查客户端安装后重试，或选择新任务。"), false},
    AgentCopyEntry{AgentCopyKey::applicationUnavailable, QT_TRANSLATE_NOOP("Kit", "应用已不可用，请检查安装后重试。"),
                   false},
    AgentCopyEntry{AgentCopyKey::continueIn, QT_TRANSLATE_NOOP("Kit", "在 %@ 中继续"), false},
    AgentCopyEntry{AgentCopyKey::codexSubtitle, QT_TRANSLATE_NOOP("Kit", "发所选给 AI"), false},
    AgentCopyEntry{AgentCopyKey::coworkSubtitle, QT_TRANSLATE_NOOP("Kit", "Cowork · 新任务"), false},
    AgentCopyEntry{AgentCopyKey::repeatedFiles, QT_TRANSLATE_N_NOOP("Kit", "%lld 个此前准备过，本次仍保留"), true},
    AgentCopyEntry{AgentCopyKey::repeatedFilesHelp,
                   QT_TRANSLATE_NOOP("Kit", "新任务的提示按客户端统计，不代表同一会话已经接收。"), false},
    AgentCopyEntry{AgentCopyKey::targetLabel, QT_TRANSLATE_NOOP("Kit", "目标"), false},
    AgentCopyEntry{AgentCopyKey::newTask, QT_TRANSLATE_NOOP("Kit", "新任务"), false},
    AgentCopyEntry{AgentCopyKey::changeTarget, QT_TRANSLATE_NOOP("Kit", "更改"), false},
    AgentCopyEntry{AgentCopyKey::newTaskHint, QT_TRANSLATE_NOOP("Kit", "打开后，确认材料、补充任务并自行发送。"), false},
    AgentCopyEntry{AgentCopyKey::existingTaskHint,
                   QT_TRANSLATE_NOOP("Kit", "将复制材料说明。打开任务后，请自行粘贴并发送。"), false},
    AgentCopyEntry{AgentCopyKey::storageNote, QT_TRANSLATE_NOOP("Kit", "引用原文件，清单和备注固定。"), false},
    AgentCopyEntry{AgentCopyKey::storageDisclosure, QT_TRANSLATE_NOOP("Kit", "文件怎么保存"), false},
    AgentCopyEntry{AgentCopyKey::storageDetail,
                   QT_TRANSLATE_NOOP("Kit", "内容随后续修改变化；移动或删除原件可能导致读取失败。清单保存在「文稿 / Zelvo "
                                            "Materials」，可在工具坞设置中管理。"),
                   false},
    AgentCopyEntry{AgentCopyKey::chooseTask, QT_TRANSLATE_NOOP("Kit", "选择任务"), false},
    AgentCopyEntry{AgentCopyKey::back, QT_TRANSLATE_NOOP("Kit", "返回"), false},
    AgentCopyEntry{AgentCopyKey::refreshTasks, QT_TRANSLATE_NOOP("Kit", "刷新任务"), false},
    AgentCopyEntry{AgentCopyKey::searchPlaceholder, QT_TRANSLATE_NOOP("Kit", "搜索已加载的任务"), false},
    AgentCopyEntry{AgentCopyKey::localTasks, QT_TRANSLATE_NOOP("Kit", "本机已有任务"), false},
    AgentCopyEntry{AgentCopyKey::noMatchingTasks, QT_TRANSLATE_NOOP("Kit", "没有匹配的本机任务。"), false},
    AgentCopyEntry{AgentCopyKey::loadMore, QT_TRANSLATE_NOOP("Kit", "加载更多"), false},
    AgentCopyEntry{AgentCopyKey::draftKept, QT_TRANSLATE_NOOP("Kit", "你的草稿会保留"), false},
    AgentCopyEntry{AgentCopyKey::unnamedTask, QT_TRANSLATE_NOOP("Kit", "未命名任务"), false},
    AgentCopyEntry{AgentCopyKey::preparingAndOpening, QT_TRANSLATE_NOOP("Kit", "正在准备并打开 %@…"), false},
    AgentCopyEntry{AgentCopyKey::filesReady, QT_TRANSLATE_NOOP("Kit", "文件已准备好"), false},
    AgentCopyEntry{AgentCopyKey::openIncomplete, QT_TRANSLATE_NOOP("Kit", "未能完成打开，材料已保留"), false},
    AgentCopyEntry{AgentCopyKey::promptCopiedInstruction, QT_TRANSLATE_NOOP("Kit", "说明已复制。请在 ChatGPT 中粘贴并发送。"),
                   false},
    AgentCopyEntry{AgentCopyKey::checkInstruction, QT_TRANSLATE_NOOP("Kit", "请在 %@ 中检查材料并发送任务。"), false},
    AgentCopyEntry{AgentCopyKey::more, QT_TRANSLATE_NOOP("Kit", "更多"), false},
    AgentCopyEntry{AgentCopyKey::copyPrompt, QT_TRANSLATE_NOOP("Kit", "复制说明"), false},
    AgentCopyEntry{AgentCopyKey::showManifest, QT_TRANSLATE_NOOP("Kit", "显示文件清单"), false},
    AgentCopyEntry{AgentCopyKey::checkApplication, QT_TRANSLATE_NOOP("Kit", "检查应用"), false},
    AgentCopyEntry{AgentCopyKey::cancel, QT_TRANSLATE_NOOP("Kit", "取消"), false},
    AgentCopyEntry{AgentCopyKey::done, QT_TRANSLATE_NOOP("Kit", "完成"), false},
    AgentCopyEntry{AgentCopyKey::retry, QT_TRANSLATE_NOOP("Kit", "重试"), false},
    AgentCopyEntry{AgentCopyKey::backTo, QT_TRANSLATE_NOOP("Kit", "返回 %@"), false},
    AgentCopyEntry{AgentCopyKey::prepareAndOpen, QT_TRANSLATE_NOOP("Kit", "准备并打开"), false},
    AgentCopyEntry{AgentCopyKey::copyAndOpen, QT_TRANSLATE_NOOP("Kit", "复制并打开"), false},
    AgentCopyEntry{AgentCopyKey::errorAlertTitle, QT_TRANSLATE_NOOP("Kit", "无法准备材料"), false},
    AgentCopyEntry{AgentCopyKey::clipboardRefused, QT_TRANSLATE_NOOP("Kit", "无法把说明写入剪贴板。"), false},
};

// The array's size is deduced from its rows, so a row lost or added by accident stops the build
// here. A new key needs its row in the table and a 50 in this line.
static_assert(agentCopyTable.size() == 49);
// allKeys is built from this table and promises declaration order, so a new row belongs at the
// same place as its key in the enum.
static_assert(followsDeclarationOrder(agentCopyTable));

/// The count a plural entry picks its form by: its first integer argument.
std::optional<qint64> agentCopyCountOf(const QList<KitTextArgument> &arguments)
{
    // get_if gives null for an argument of another type, so texts are skipped: a path followed by
    // 3 yields 3, a path alone yields no count. Integers after the first have no say in the plural
    // form.
    for (const KitTextArgument &argument : arguments) {
        if (const qint64 *count = std::get_if<qint64>(&argument))
            return *count;
    }
    return std::nullopt;
}

AgentCopyKey agentCopyKeyOf(AgentContextFailure::Case failureCase)
{
    using Case = AgentContextFailure::Case;
    // There is no default label, so a compiler that warns about unhandled enumerators can point at
    // a case added later. Without a branch of its own, such a case would read as
    // applicationUnavailable.
    switch (failureCase) {
    case Case::UnavailableFile:
        return AgentCopyKey::unavailableFile;
    case Case::UnsupportedFile:
        return AgentCopyKey::unsupportedFile;
    case Case::EmptySelection:
        return AgentCopyKey::emptySelection;
    case Case::InvalidSelection:
        return AgentCopyKey::invalidSelection;
    case Case::InvalidTarget:
        return AgentCopyKey::invalidTarget;
    case Case::LinkTooLong:
        return AgentCopyKey::linkTooLong;
    case Case::TaskListUnavailable:
        return AgentCopyKey::taskListUnavailable;
    // Leaves the switch for the return below it, which also gives the function a result for a
    // value outside the enumerators.
    case Case::ApplicationUnavailable:
        break;
    }
    return AgentCopyKey::applicationUnavailable;
}

} // namespace

const QList<AgentContextCopy::Key> &AgentContextCopy::allKeys()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for callers that hold on to it.
    static const QList<Key> keys = kitTextKeys(agentCopyTable);
    return keys;
}

const char *AgentContextCopy::sourceText(Key key)
{
    // The pointer leads to a string literal of the table, so it is valid for the whole run and
    // nobody frees it.
    return kitTextEntry(agentCopyTable, key).source;
}

QString AgentContextCopy::text(Key key, const Context &context)
{
    // Nothing is filled in here: a key such as backTo or fileCount has to go through format, or
    // the user sees the raw placeholder.
    return context.text(sourceText(key));
}

QString AgentContextCopy::format(Key key, const QList<KitTextArgument> &arguments, const Context &context)
{
    // The count comes from the same arguments that fill the placeholders, so the plural form and
    // the printed number agree: fileCount with 3 selects the form for 3, backTo with a name passes
    // no count.
    return formatKitText(agentCopyTable, context, key, arguments, agentCopyCountOf(arguments));
}

QString AgentContextCopy::error(const std::exception_ptr &error, const Context &context)
{
    // Rethrowing a null pointer is undefined behaviour, so it is answered first, with an empty
    // sentence.
    if (!error)
        return QString();
    try {
        // A stored exception shows its type only when it is thrown again. The handlers are tried
        // in order, so the one for AgentContextFailure stands before the general ones.
        std::rethrow_exception(error);
    } catch (const AgentContextFailure &failure) {
        // A LinkTooLong failure goes on to text, while an UnavailableFile failure fills its
        // placeholder with the path, or with nothing when the failure carries none.
        const Key key = agentCopyKeyOf(failure.failureCase());
        // Only the two file cases carry a payload; it fills the template as an argument, never as part of it.
        if (key == Key::unavailableFile || key == Key::unsupportedFile)
            return format(key, {failure.path().value_or(QString())}, context);
        return text(key, context);
    } catch (const std::exception &other) {
        // The bytes of what() are read as UTF-8 and shown as the thrower worded them, without a
        // lookup in the context.
        return QString::fromUtf8(other.what());
    } catch (...) {
        // Nothing the hand-off throws lands here; the sentence still names no internals.
        logCaughtException(lcAgentContext(), "AgentContextCopy", QStringLiteral("describing a hand-off failure"));
        return text(Key::applicationUnavailable, context);
    }
}

} // namespace zelvo
