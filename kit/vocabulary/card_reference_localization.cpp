/*
 * Supplies the user-facing texts about files that have several card references on a canvas. Each
 * named method passes its key to `localized`, which takes the Chinese source text from the table
 * and hands it to KitLocalization for lookup. The table also yields the list of keys, so its rows
 * drive both the enumeration and the texts.
 */
#include "kit/vocabulary/card_reference_localization.h"

#include "kit/vocabulary/kit_localization.h"

#include <array>
#include <utility>

namespace zelvo {
namespace {

using ReferenceKey = CardReferenceLocalization::Key;

// The source texts are the lookup keys; lupdate collects them from here.
constexpr std::array<std::pair<ReferenceKey, const char *>, 6> referenceKeyTable{{
    {ReferenceKey::Multiple, QT_TRANSLATE_NOOP("Kit", "此文件在当前空间有多处引用")},
    {ReferenceKey::Copy, QT_TRANSLATE_NOOP("Kit", "创建卡片引用")},
    {ReferenceKey::Remove, QT_TRANSLATE_NOOP("Kit", "移除卡片引用")},
    {ReferenceKey::Ambiguous, QT_TRANSLATE_NOOP("Kit", "此文件有多处引用，请先选中要操作的卡片。")},
    {ReferenceKey::AllInScopeMultiple, QT_TRANSLATE_NOOP("Kit", "范围内的文件都有多张卡片，没有整理。请先选中要整理的卡片。")},
    {ReferenceKey::Loose, QT_TRANSLATE_NOOP("Kit", "画布散卡")},
}};

} // namespace

const QList<CardReferenceLocalization::Key> &CardReferenceLocalization::allKeys()
{
    // Filled on the first call and shared afterwards; callers get a reference to this one list.
    static const QList<ReferenceKey> keys = [] {
        QList<ReferenceKey> result;
        for (const auto &entry : referenceKeyTable)
            result.append(entry.first);
        return result;
    }();
    return keys;
}

const char *CardReferenceLocalization::sourceText(ReferenceKey key)
{
    // The key's number selects the row and the key stored there is not compared, so rows must
    // follow the numeric order of Key, starting at 0.
    return referenceKeyTable.at(size_t(key)).second;
}

QString CardReferenceLocalization::localized(ReferenceKey key)
{
    // The lookup runs on every call and nothing is kept here, so changing a source text in the
    // table also changes its lookup key.
    return KitLocalization::text(sourceText(key));
}

QString CardReferenceLocalization::multiple()
{
    return localized(ReferenceKey::Multiple);
}

QString CardReferenceLocalization::copy()
{
    return localized(ReferenceKey::Copy);
}

QString CardReferenceLocalization::remove()
{
    return localized(ReferenceKey::Remove);
}

QString CardReferenceLocalization::ambiguous()
{
    return localized(ReferenceKey::Ambiguous);
}

QString CardReferenceLocalization::allInScopeMultiple()
{
    return localized(ReferenceKey::AllInScopeMultiple);
}

QString CardReferenceLocalization::loose()
{
    return localized(ReferenceKey::Loose);
}

} // namespace zelvo
