#pragma once

#include "kit/vocabulary/kit_text_context.h"

#include <QList>
#include <QString>

#include <optional>

namespace zelvo {

/// Turns an error text stored in a file's understanding row into the text shown to the user. The understanding
/// pipeline always stores the Chinese source texts below (some followed by a detail); the known shapes are replaced
/// by their localized texts, and any other text is shown as it was stored. Stateless; callable from any thread.
class UnderstandingErrorPresentation final
{
public:
    UnderstandingErrorPresentation() = delete;

    /// The localizable texts, in declaration order.
    enum class Key {
        imageReadFailed,
        emptyVisionDescription,
        visionFailed,
        emptyUnderstanding,
        invalidUnderstandingJSON,
        understandingFailed,
        compoundSeparator,
    };
    using Context = KitTextContext;

    /// The keys in declaration order.
    static const QList<Key> &allKeys();
    /// The Chinese source text of a key: both what the pipeline stores and the lookup key ("视觉理解失败：%@" and
    /// "理解失败：%@" are templates whose "%@" is the detail).
    static const char *sourceText(Key key);

    /// The stored text with the detail, as the pipeline writes it: the template's prefix followed by `detail`
    /// capped at 300 Unicode scalars (a longer detail keeps its first 300 followed by "…", as
    /// `ModelProviderError::cappedDetail` does) for `visionFailed` and `understandingFailed`; the source text itself
    /// for the other keys.
    static QString storedText(Key key, const QString &detail = {});

    /// The text to show for a stored error text: two known shapes joined by "；" are shown localized around the
    /// localized separator (the first separator that splits the text into two known shapes), a single known shape
    /// localized, anything else unchanged.
    static QString localized(const QString &stored, const Context &context = Context::current());

    /// The localized text of one known shape, or nothing when the text is none of them. Exact comparison, no
    /// trimming.
    static std::optional<QString> localizedKnownShape(const QString &stored, const Context &context);
};

} // namespace zelvo
