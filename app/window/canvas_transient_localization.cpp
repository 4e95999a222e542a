/*
 * Keeps the source texts in one compile-time table, a row per key with its plural flag, and
 * answers every query from it. A plain text goes from key to source text to the context, which
 * returns what is shown; the compare title goes through the formatter instead because it carries a
 * number.
 */
#include "app/window/canvas_transient_localization.h"

#include "kit/vocabulary/kit_text_table.h"

#include <array>

namespace zelvo {
namespace {

using TransientKey = CanvasTransientLocalization::Key;
using TransientEntry = KitTextEntry<TransientKey>;

// The source texts are the lookup keys; lupdate collects them from here.
constexpr std::array transientTable{
    TransientEntry{TransientKey::StartOrganizing, QT_TRANSLATE_NOOP("Kit", "开始整理"), false},
    TransientEntry{TransientKey::CanvasIsEmpty, QT_TRANSLATE_NOOP("Kit", "还没有文件"), false},
    TransientEntry{TransientKey::FolderAccessRequired, QT_TRANSLATE_NOOP("Kit", "需要访问文件夹"), false},
    TransientEntry{TransientKey::ChooseSourceExplanation, QT_TRANSLATE_NOOP("Kit", "选择 Downloads、桌面或任意文件夹——文件不会被复制或上传，之后的整理随时可撤销"), false},
    TransientEntry{TransientKey::EmptyCanvasExplanation, QT_TRANSLATE_NOOP("Kit", "从 Finder 拖一批文件进来，或回到来源选择"), false},
    TransientEntry{TransientKey::PermissionExplanation, QT_TRANSLATE_NOOP("Kit", "在系统设置 → 隐私与安全性 → 文件与文件夹中授权后重试"), false},
    TransientEntry{TransientKey::ChooseSource, QT_TRANSLATE_NOOP("Kit", "选择文件夹…"), false},
    TransientEntry{TransientKey::OpenSystemSettings, QT_TRANSLATE_NOOP("Kit", "打开系统设置"), false},
    TransientEntry{TransientKey::CompareTitle, QT_TRANSLATE_N_NOOP("Kit", "并排对比 %lld 项"), true},
    TransientEntry{TransientKey::CompareCloseHelp, QT_TRANSLATE_NOOP("Kit", "关闭（Esc）"), false},
    TransientEntry{TransientKey::PreviewCloseHelp, QT_TRANSLATE_NOOP("Kit", "收起预览（Esc）"), false},
    TransientEntry{TransientKey::Missing, QT_TRANSLATE_NOOP("Kit", "找不到"), false},
    TransientEntry{TransientKey::Deleted, QT_TRANSLATE_NOOP("Kit", "已删除"), false},
    TransientEntry{TransientKey::MissingPreviewDetail, QT_TRANSLATE_NOOP("Kit", "文件不在原位，暂无法预览"), false},
    TransientEntry{TransientKey::DeletedPreviewDetail, QT_TRANSLATE_NOOP("Kit", "文件已移入废纸篓，暂无法预览"), false},
};
// Stops the build unless the rows stand in the order of Key: CompareTitle, ninth in the enum, has
// to be the ninth row.
static_assert(followsDeclarationOrder(transientTable));

} // namespace

const QList<TransientKey> &CanvasTransientLocalization::allKeys()
{
    // Built on the first call and kept until the program ends, so the reference handed out stays
    // valid.
    static const QList<TransientKey> keys = kitTextKeys(transientTable);
    return keys;
}

const char *CanvasTransientLocalization::sourceText(TransientKey key)
{
    return kitTextEntry(transientTable, key).source;
}

bool CanvasTransientLocalization::hasPluralForms(TransientKey key)
{
    // True only for CompareTitle, the one row marked for lupdate with plural forms.
    return kitTextEntry(transientTable, key).plural;
}

QString CanvasTransientLocalization::text(TransientKey key, const Context &context)
{
    // No number is passed on here, so the text with a %lld placeholder belongs to compareTitle().
    return context.text(sourceText(key));
}

QString CanvasTransientLocalization::compareTitle(qint64 count, const Context &context)
{
    // The count is passed twice: in the braces for the placeholder, and by itself to choose the
    // plural form.
    return formatKitText(transientTable, context, TransientKey::CompareTitle, {count}, count);
}

} // namespace zelvo
