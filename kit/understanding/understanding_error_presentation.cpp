/*
 * Writes and reads back the error texts stored for a file, with one table serving both directions.
 * `storedText` builds a text from a key and a detail; `localized` recognises such a text by
 * comparing it with the same table entries and swaps in the translation. Changing a source text
 * therefore makes rows already stored with the old wording unrecognisable, and they are then shown
 * as they are.
 */
#include "kit/understanding/understanding_error_presentation.h"

#include "kit/ai_providers/model_provider_error.h"
#include "kit/vocabulary/kit_text_table.h"

#include <array>

namespace zelvo {

namespace {

using PresentationKey = UnderstandingErrorPresentation::Key;

// The source texts are what the pipeline stores and the lookup keys; lupdate collects them from here. The colons are
// full-width (U+FF1A), the separator a full-width semicolon (U+FF1B), the brackets full-width.
constexpr std::array presentationKeyTable{
    KitTextEntry<PresentationKey>{PresentationKey::imageReadFailed,
                                  QT_TRANSLATE_NOOP("Kit", "图片读取/降采样失败（格式不支持或无读取权限）"), false},
    KitTextEntry<PresentationKey>{PresentationKey::emptyVisionDescription,
                                  QT_TRANSLATE_NOOP("Kit", "视觉描述为空：模型返回空响应"), false},
    KitTextEntry<PresentationKey>{PresentationKey::visionFailed, QT_TRANSLATE_NOOP("Kit", "视觉理解失败：%@"), false},
    KitTextEntry<PresentationKey>{PresentationKey::emptyUnderstanding,
                                  QT_TRANSLATE_NOOP("Kit", "理解为空：模型返回空响应"), false},
    KitTextEntry<PresentationKey>{PresentationKey::invalidUnderstandingJSON,
                                  QT_TRANSLATE_NOOP("Kit", "理解解析失败：非法 JSON"), false},
    KitTextEntry<PresentationKey>{PresentationKey::understandingFailed, QT_TRANSLATE_NOOP("Kit", "理解失败：%@"), false},
    KitTextEntry<PresentationKey>{PresentationKey::compoundSeparator, QT_TRANSLATE_NOOP("Kit", "；"), false},
};

// Adding or dropping a table row stops the build until this number is changed with it.
static_assert(presentationKeyTable.size() == 7);
static_assert(followsDeclarationOrder(presentationKeyTable));

/// The stored prefix of a template key: its source text without the trailing "%@".
QString presentationPrefix(PresentationKey key)
{
    QString prefix = QString::fromUtf8(kitTextEntry(presentationKeyTable, key).source);
    // The cut below takes two characters off whatever it is given, so only the two template keys
    // may be passed in.
    Q_ASSERT(prefix.endsWith(QLatin1String("%@")));
    prefix.chop(2);
    return prefix;
}

} // namespace

const QList<UnderstandingErrorPresentation::Key> &UnderstandingErrorPresentation::allKeys()
{
    static const QList<Key> keys = kitTextKeys(presentationKeyTable);
    return keys;
}

const char *UnderstandingErrorPresentation::sourceText(Key key)
{
    return kitTextEntry(presentationKeyTable, key).source;
}

QString UnderstandingErrorPresentation::storedText(Key key, const QString &detail)
{
    // Only these two keys use the detail; for the others it is ignored. With `visionFailed` and
    // the detail "timeout" the result is "视觉理解失败：timeout".
    if (key == Key::visionFailed || key == Key::understandingFailed)
        return presentationPrefix(key) + ModelProviderError::cappedDetail(detail);
    return QString::fromUtf8(sourceText(key));
}

std::optional<QString> UnderstandingErrorPresentation::localizedKnownShape(const QString &stored,
                                                                           const Context &context)
{
    for (const Key key : {Key::imageReadFailed, Key::emptyVisionDescription, Key::emptyUnderstanding,
                          Key::invalidUnderstandingJSON}) {
        if (stored == QString::fromUtf8(sourceText(key)))
            return context.text(sourceText(key));
    }
    // The order of the two does not matter: "理解失败：" also occurs inside the longer prefix, but not
    // at its start, so a text matches at most one of them. A text that is just the prefix matches
    // too, with an empty detail.
    for (const Key key : {Key::visionFailed, Key::understandingFailed}) {
        const QString prefix = presentationPrefix(key);
        if (stored.startsWith(prefix))
            return formatKitText(presentationKeyTable, context, key, {KitTextArgument(stored.mid(prefix.size()))});
    }
    return std::nullopt;
}

QString UnderstandingErrorPresentation::localized(const QString &stored, const Context &context)
{
    const QString separator = QString::fromUtf8(sourceText(Key::compoundSeparator));
    // At most one split, at the first separator whose both sides are known shapes.
    for (qsizetype at = stored.indexOf(separator); at >= 0; at = stored.indexOf(separator, at + separator.size())) {
        // A detail may itself contain the separator, so a failed split moves on to the next one.
        // In "视觉理解失败：a；b；理解失败：c" the first separator leaves "b；理解失败：c" on the right, which is no
        // known shape; the second gives the details "a；b" and "c".
        const std::optional<QString> first = localizedKnownShape(stored.left(at), context);
        if (!first)
            continue;
        const std::optional<QString> second = localizedKnownShape(stored.mid(at + separator.size()), context);
        if (second)
            return *first + context.text(sourceText(Key::compoundSeparator)) + *second;
    }
    // Reached when no split fits, also for a single error whose detail holds the separator:
    // "理解失败：a；b" is matched whole, with "a；b" as its detail.
    return localizedKnownShape(stored, context).value_or(stored);
}

} // namespace zelvo
