#pragma once

#include "kit/vocabulary/kit_text_argument.h"
#include "kit/vocabulary/kit_text_context.h"

#include <QList>
#include <QString>

namespace zelvo {

/// The texts of the AI status indicator and of the AI layer's errors. Each key stands for one Chinese source text,
/// which is both the lookup key in the core catalogs and the text shown when no catalog has it; "%@" is filled with
/// a text argument under the context's locale.
///
/// `Context::current()` serves texts that are shown; `Context::canonicalZhHans()` serves texts that are stored (an
/// understanding error kept with a file), which stay Chinese whatever the interface language.
class AIStatusLocalization final
{
public:
    AIStatusLocalization() = delete;

    enum class Key {
        textModelFailure,
        visionModelFailure,
        failureSeparator,
        modelNotConfigured,
        modelUnavailable,
        networkError,
        requestConstructionFailed,
        responseParsingFailed,
        responseParsingFailedWithDetail,
        rateLimited,
        builtinConsentDeclined,
        builtinQuotaExhausted,
        builtinPoolExhausted,
        builtinTopupRequired,
        builtinPaused,
    };
    using Context = KitTextContext;

    /// The keys in declaration order.
    static const QList<Key> &allKeys();
    /// The Chinese source text of a key: its lookup key.
    static const char *sourceText(Key key);

    /// The text of a key as the context looks it up.
    static QString text(Key key, const Context &context = Context::current());
    /// The text of a key with its placeholders filled in one pass (an argument containing "%@" stays as it is).
    static QString format(Key key, const QList<KitTextArgument> &arguments,
                          const Context &context = Context::current());
};

} // namespace zelvo
