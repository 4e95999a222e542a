#include "app/window/canvas_transient_localization.h"

#include "kit/vocabulary/kit_text_table.h"

#include <array>

namespace zelvo {
namespace {

using Key = CanvasTransientLocalization::Key;
using Entry = KitTextEntry<Key>;

// The source texts are the lookup keys; lupdate collects them from here.
constexpr std::array table{
    Entry{Key::StartOrganizing, QT_TRANSLATE_NOOP("Kit", "开始整理"), false},
    Entry{Key::CanvasIsEmpty, QT_TRANSLATE_NOOP("Kit", "还没有文件"), false},
    Entry{Key::FolderAccessRequired, QT_TRANSLATE_NOOP("Kit", "需要访问文件夹"), false},
    Entry{Key::ChooseSourceExplanation, QT_TRANSLATE_NOOP("Kit", "选择 Downloads、桌面或任意文件夹——文件不会被复制或上传，之后的整理随时可撤销"), false},
    Entry{Key::EmptyCanvasExplanation, QT_TRANSLATE_NOOP("Kit", "从 Finder 拖一批文件进来，或回到来源选择"), false},
    Entry{Key::PermissionExplanation, QT_TRANSLATE_NOOP("Kit", "在系统设置 → 隐私与安全性 → 文件与文件夹中授权后重试"), false},
    Entry{Key::ChooseSource, QT_TRANSLATE_NOOP("Kit", "选择文件夹…"), false},
    Entry{Key::OpenSystemSettings, QT_TRANSLATE_NOOP("Kit", "打开系统设置"), false},
    Entry{Key::CompareTitle, QT_TRANSLATE_N_NOOP("Kit", "并排对比 %lld 项"), true},
    Entry{Key::CompareCloseHelp, QT_TRANSLATE_NOOP("Kit", "关闭（Esc）"), false},
    Entry{Key::PreviewCloseHelp, QT_TRANSLATE_NOOP("Kit", "收起预览（Esc）"), false},
    Entry{Key::Missing, QT_TRANSLATE_NOOP("Kit", "找不到"), false},
    Entry{Key::Deleted, QT_TRANSLATE_NOOP("Kit", "已删除"), false},
    Entry{Key::MissingPreviewDetail, QT_TRANSLATE_NOOP("Kit", "文件不在原位，暂无法预览"), false},
    Entry{Key::DeletedPreviewDetail, QT_TRANSLATE_NOOP("Kit", "文件已移入废纸篓，暂无法预览"), false},
};
static_assert(followsDeclarationOrder(table));

} // namespace

const QList<Key> &CanvasTransientLocalization::allKeys()
{
    static const QList<Key> keys = kitTextKeys(table);
    return keys;
}

const char *CanvasTransientLocalization::sourceText(Key key)
{
    return kitTextEntry(table, key).source;
}

bool CanvasTransientLocalization::hasPluralForms(Key key)
{
    return kitTextEntry(table, key).plural;
}

QString CanvasTransientLocalization::text(Key key, const Context &context)
{
    return context.text(sourceText(key));
}

QString CanvasTransientLocalization::compareTitle(qint64 count, const Context &context)
{
    return formatKitText(table, context, Key::CompareTitle, {count}, count);
}

} // namespace zelvo
