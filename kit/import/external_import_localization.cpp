/*
 * Gives the import feature its texts by pairing every key with a Chinese source string in one
 * constant table. A key's number picks the row, and the string found there goes to the shared
 * localization lookup, which returns the text to show. A failure case is first turned into a key
 * and then takes the same path. The table's rows must therefore stay in the declaration order of
 * the enum.
 */
#include "kit/import/external_import_localization.h"

#include "kit/vocabulary/kit_localization.h"

#include <array>
#include <utility>

namespace zelvo {
namespace {

using ImportTextKey = ExternalImportLocalization::Key;

// The source texts are the lookup keys; lupdate collects them from here.
constexpr std::array<std::pair<ImportTextKey, const char *>, 21> importTextTable{{
    {ImportTextKey::Saving, QT_TRANSLATE_NOOP("Kit", "正在保存拖入的文件…")},
    {ImportTextKey::Failed, QT_TRANSLATE_NOOP("Kit", "文件未能完整保存。请检查源文件和保存位置后重试。")},
    {ImportTextKey::Dismiss, QT_TRANSLATE_NOOP("Kit", "关闭")},
    {ImportTextKey::Section, QT_TRANSLATE_NOOP("Kit", "外来文件")},
    {ImportTextKey::Explanation,
     QT_TRANSLATE_NOOP("Kit", "从临时目录或缓存拖入的文件会保存独立副本；其他文件保持引用。移除卡片或清空暂存架不会删除副本。")},
    {ImportTextKey::Location, QT_TRANSLATE_NOOP("Kit", "副本存在")},
    {ImportTextKey::Choose, QT_TRANSLATE_NOOP("Kit", "选择文件夹…")},
    {ImportTextKey::Reveal, QT_TRANSLATE_NOOP("Kit", "在 Finder 中显示")},
    {ImportTextKey::Check, QT_TRANSLATE_NOOP("Kit", "检查已添加的文件…")},
    {ImportTextKey::LocationHint,
     QT_TRANSLATE_NOOP("Kit", "更改位置仅影响以后的保存。无法识别的来源，可在文件检查中选择保存独立副本。")},
    {ImportTextKey::ReviewTitle, QT_TRANSLATE_NOOP("Kit", "为已添加的文件保存副本")},
    {ImportTextKey::ReviewHint,
     QT_TRANSLATE_NOOP("Kit", "保存后，所有空间和暂存架都使用副本，源文件保持原样。未列为风险不代表源文件不会被清理。")},
    {ImportTextKey::OnlyRisk, QT_TRANSLATE_NOOP("Kit", "仅显示临时目录和旧下载导入文件")},
    {ImportTextKey::Save, QT_TRANSLATE_NOOP("Kit", "保存副本")},
    {ImportTextKey::Missing, QT_TRANSLATE_NOOP("Kit", "源文件缺失或不可读取，请重新获取")},
    {ImportTextKey::Saved, QT_TRANSLATE_NOOP("Kit", "已保存")},
    {ImportTextKey::Empty, QT_TRANSLATE_NOOP("Kit", "没有符合条件的文件")},
    {ImportTextKey::TemporaryDestination, QT_TRANSLATE_NOOP("Kit", "请选择临时目录和缓存之外的保存位置。")},
    {ImportTextKey::Changed, QT_TRANSLATE_NOOP("Kit", "文件或引用已变化，本次未切换到副本。请刷新后重试。")},
    {ImportTextKey::Unsupported, QT_TRANSLATE_NOOP("Kit", "文件夹包含链接、替身或不支持的项目，无法保存独立副本。")},
    {ImportTextKey::Busy,
     QT_TRANSLATE_NOOP("Kit", "此文件有未撤销的文件操作记录，请先处理这些操作，或在访达中另存文件。")},
}};

} // namespace

const QList<ExternalImportLocalization::Key> &ExternalImportLocalization::allKeys()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. It follows the table, so a row added there appears here too.
    static const QList<ImportTextKey> keys = [] {
        QList<ImportTextKey> result;
        for (const auto &entry : importTextTable)
            result.append(entry.first);
        return result;
    }();
    return keys;
}

const char *ExternalImportLocalization::sourceText(ImportTextKey key)
{
    // Saving is 0 and Dismiss is 2, so row 2 must hold Dismiss. Two swapped rows would still
    // compile and show the wrong text; a number past the last row makes `at` throw
    // `std::out_of_range`.
    return importTextTable.at(size_t(key)).second;
}

QString ExternalImportLocalization::text(ImportTextKey key)
{
    return KitLocalization::text(sourceText(key));
}

QString ExternalImportLocalization::description(ExternalImportFailure::Case failureCase)
{
    switch (failureCase) {
    case ExternalImportFailure::Case::TemporaryDestination:
        return text(ImportTextKey::TemporaryDestination);
    case ExternalImportFailure::Case::ChangedSource:
        return text(ImportTextKey::Changed);
    case ExternalImportFailure::Case::UnsupportedItem:
        return text(ImportTextKey::Unsupported);
    case ExternalImportFailure::Case::IncompleteCopy:
        return text(ImportTextKey::Failed);
    case ExternalImportFailure::Case::BusyReference:
        return text(ImportTextKey::Busy);
    }
    // Reached only by a value outside the cases above. The switch has no default, so a compiler
    // that warns about unhandled enumerators can point out a new case.
    return text(ImportTextKey::Failed);
}

} // namespace zelvo
