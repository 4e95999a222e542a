#include "kit/vocabulary/card_reference_localization.h"

#include "kit/vocabulary/kit_localization.h"

#include <array>
#include <utility>

namespace zelvo {
namespace {

using Key = CardReferenceLocalization::Key;

// The source texts are the lookup keys; lupdate collects them from here.
constexpr std::array<std::pair<Key, const char *>, 6> keyTable{{
    {Key::Multiple, QT_TRANSLATE_NOOP("Kit", "此文件在当前空间有多处引用")},
    {Key::Copy, QT_TRANSLATE_NOOP("Kit", "创建卡片引用")},
    {Key::Remove, QT_TRANSLATE_NOOP("Kit", "移除卡片引用")},
    {Key::Ambiguous, QT_TRANSLATE_NOOP("Kit", "此文件有多处引用，请先选中要操作的卡片。")},
    {Key::AllInScopeMultiple, QT_TRANSLATE_NOOP("Kit", "范围内的文件都有多张卡片，没有整理。请先选中要整理的卡片。")},
    {Key::Loose, QT_TRANSLATE_NOOP("Kit", "画布散卡")},
}};

} // namespace

const QList<CardReferenceLocalization::Key> &CardReferenceLocalization::allKeys()
{
    static const QList<Key> keys = [] {
        QList<Key> result;
        for (const auto &entry : keyTable)
            result.append(entry.first);
        return result;
    }();
    return keys;
}

const char *CardReferenceLocalization::sourceText(Key key)
{
    return keyTable.at(size_t(key)).second;
}

QString CardReferenceLocalization::localized(Key key)
{
    return KitLocalization::text(sourceText(key));
}

QString CardReferenceLocalization::multiple()
{
    return localized(Key::Multiple);
}

QString CardReferenceLocalization::copy()
{
    return localized(Key::Copy);
}

QString CardReferenceLocalization::remove()
{
    return localized(Key::Remove);
}

QString CardReferenceLocalization::ambiguous()
{
    return localized(Key::Ambiguous);
}

QString CardReferenceLocalization::allInScopeMultiple()
{
    return localized(Key::AllInScopeMultiple);
}

QString CardReferenceLocalization::loose()
{
    return localized(Key::Loose);
}

} // namespace zelvo
