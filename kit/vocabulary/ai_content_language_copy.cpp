/*
 * Supplies the texts of the AI content language setting, from its heading and notices to the
 * confirmation sheet. Each method keeps its Chinese source text in place and has KitLocalization
 * look it up on every call, so no state is held here. The QT_TRANSLATE marks leave the literal
 * unchanged and let lupdate collect it under "Kit". Changing a source text therefore also changes
 * its lookup key.
 */
#include "kit/vocabulary/ai_content_language_copy.h"

#include "kit/vocabulary/kit_localization.h"

#include <QtGlobal>

namespace zelvo {

// A value outside the two listed languages gives an empty string.
QString AIContentLanguageCopy::name(CanonicalLanguage language)
{
    switch (language) {
    case CanonicalLanguage::ZhHans:
        return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "简体中文"));
    case CanonicalLanguage::English:
        return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "英语"));
    }
    return {};
}

QString AIContentLanguageCopy::affected(qint64 count)
{
    // The count is passed twice: once to choose the plural form, once to fill the placeholder. A
    // count of 3 gives "将重新理解 3 个文件。" from the source text.
    return KitLocalization::formatPlural(QT_TRANSLATE_N_NOOP("Kit", "将重新理解 %lld 个文件。"), count, {count});
}

QString AIContentLanguageCopy::progress(qint64 completed, qint64 total)
{
    // The numbered placeholders let a translation swap the two figures, while the list stays
    // completed first, total second: 3 and 10 give "已更新 3 / 10 个文件".
    return KitLocalization::format(QT_TRANSLATE_NOOP("Kit", "已更新 %1$lld / %2$lld 个文件"), {completed, total});
}

QString AIContentLanguageCopy::readFailed()
{
    return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "无法读取 AI 内容语言，请稍后重试。"));
}

QString AIContentLanguageCopy::blocked()
{
    return KitLocalization::text(
        QT_TRANSLATE_NOOP("Kit", "请先结束正在进行的 AI 操作，并处理待确认的提案，再更改语言。"));
}

QString AIContentLanguageCopy::stalePreview()
{
    return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "未更改语言。资料库可能已变化，请重新选择并确认。"));
}

QString AIContentLanguageCopy::noService()
{
    return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "请先配置可用的 AI 服务，再继续更新。"));
}

QString AIContentLanguageCopy::serviceStopped()
{
    return KitLocalization::text(
        QT_TRANSLATE_NOOP("Kit", "AI 服务暂不可用，更新已暂停。请检查额度和服务设置后继续。"));
}

// Promises that finished content is kept, so the wording must change if pausing ever discards it.
QString AIContentLanguageCopy::paused()
{
    return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "已暂停。已完成的内容会保留，可随时继续。"));
}

QString AIContentLanguageCopy::incomplete()
{
    return KitLocalization::text(
        QT_TRANSLATE_NOOP("Kit", "部分文件尚未更新。请检查文件是否可访问及 AI 服务状态，然后继续更新。"));
}

QString AIContentLanguageCopy::heading()
{
    return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "AI 用什么语言"));
}

QString AIContentLanguageCopy::description()
{
    return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "用于所有空间新生成的 AI 内容，与界面语言分开设置。"));
}

QString AIContentLanguageCopy::updated()
{
    return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "AI 内容语言已更改，存量内容已更新。"));
}

QString AIContentLanguageCopy::running()
{
    return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "正在使用当前 AI 服务更新内容。"));
}

// Names what stays searchable during an update (file names and notes); keep it in step with the
// search.
QString AIContentLanguageCopy::searchNotice()
{
    return KitLocalization::text(
        QT_TRANSLATE_NOOP("Kit", "更新完成前，部分文件暂不能按 AI 内容搜索。文件名与备注仍可搜索。"));
}

QString AIContentLanguageCopy::pause()
{
    return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "暂停"));
}

QString AIContentLanguageCopy::pausing()
{
    return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "正在暂停…"));
}

QString AIContentLanguageCopy::resume()
{
    return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "继续"));
}

QString AIContentLanguageCopy::failuresTitle()
{
    return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "待重新生成"));
}

// Used for a file that cannot be read, with advice about the disk and access rights;
// analysisReason() covers a file the AI could not understand, where continuing retries it.
QString AIContentLanguageCopy::unavailableReason()
{
    return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "无法读取文件，请连接所在磁盘或恢复文件访问权限。"));
}

QString AIContentLanguageCopy::analysisReason()
{
    return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "AI 未能理解此文件，继续更新可重试。"));
}

QString AIContentLanguageCopy::sheetTitle()
{
    return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "更改 AI 语言？"));
}

QString AIContentLanguageCopy::nothingToUpdate()
{
    return KitLocalization::text(
        QT_TRANSLATE_NOOP("Kit", "没有需要更新的存量内容。新生成的内容将使用所选语言。"));
}

// Tells the user before confirming that existing AI content goes at once and that switching back
// does not restore it.
QString AIContentLanguageCopy::clearsNow()
{
    return KitLocalization::text(
        QT_TRANSLATE_NOOP("Kit", "确认后，这些文件现有的 AI 内容会立即清除；切换回原语言也需要重新更新。"));
}

QString AIContentLanguageCopy::costs()
{
    return KitLocalization::text(
        QT_TRANSLATE_NOOP("Kit", "使用 Zelvo AI 会消耗 credits；使用自己的 API Key 会产生相应服务费用。"));
}

// The list is a promise about what a language change leaves alone, so it has to match what the
// regeneration overwrites.
QString AIContentLanguageCopy::keeps()
{
    return KitLocalization::text(
        QT_TRANSLATE_NOOP("Kit", "已有组名、文件名、组简介，以及你编辑的摘要、备注和标签都会保留。"));
}

QString AIContentLanguageCopy::pauseAnyTime()
{
    return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "可以暂停并继续更新。更改语言不会退还已消耗的额度。"));
}

QString AIContentLanguageCopy::cancel()
{
    return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "取消"));
}

// Offered beside changeAndRegenerate(); the two labels must stay distinct, since one leaves out
// the regeneration.
QString AIContentLanguageCopy::changeOnly()
{
    return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "只更改"));
}

QString AIContentLanguageCopy::changeAndRegenerate()
{
    return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "更改并重新生成"));
}

} // namespace zelvo
