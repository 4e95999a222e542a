/*
 * Both overloads of the prediction ask the store first and differ in when the fallback is
 * determined: one looks up the localization during the call, the other uses a value its caller
 * took earlier.
 */
#include "kit/coordinator/core/language_anchor_prediction.h"

#include "kit/base/canonical_language.h"
#include "kit/store/session_store.h"
#include "kit/vocabulary/kit_localization.h"

namespace zelvo {

CanonicalLanguage interfaceLanguageAnchor()
{
    // Every localization other than exactly `en` maps to `ZhHans`.
    return KitLocalization::currentLocalization() == QLatin1String("en") ? CanonicalLanguage::English
                                                                          : CanonicalLanguage::ZhHans;
}

CanonicalLanguage predictedAnchor(const SessionStore &store)
{
    if (const std::optional<CanonicalLanguage> stored = store.languageAnchorStrict())
        return *stored;
    return interfaceLanguageAnchor();
}

CanonicalLanguage predictedAnchor(const SessionStore &store, CanonicalLanguage interfaceAnchor)
{
    return store.languageAnchorStrict().value_or(interfaceAnchor);
}

} // namespace zelvo
