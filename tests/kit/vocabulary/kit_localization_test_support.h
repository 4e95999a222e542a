#pragma once

#include "kit/vocabulary/kit_localization.h"
#include "kit/vocabulary/kit_text_bundle.h"

#include <QStringList>

#include <memory>
#include <optional>

namespace zelvo::test {

/// Runs lookups as if the system's UI languages were `languages`, and optionally against another bundle (the
/// degraded fallback, or catalogs in a folder); restores both afterwards.
class ScopedKitTexts
{
public:
    explicit ScopedKitTexts(const QStringList &languages,
                            std::shared_ptr<const KitTextBundle> bundle = nullptr)
        : m_previousLanguages(KitLocalization::replaceUiLanguagesForTesting(languages))
    {
        if (bundle)
            m_previousBundle = KitLocalization::replaceBundleForTesting(std::move(bundle));
    }
    ~ScopedKitTexts()
    {
        KitLocalization::replaceUiLanguagesForTesting(m_previousLanguages);
        if (m_previousBundle)
            KitLocalization::replaceBundleForTesting(m_previousBundle);
    }
    ScopedKitTexts(const ScopedKitTexts &) = delete;
    ScopedKitTexts &operator=(const ScopedKitTexts &) = delete;

    static ScopedKitTexts english() { return ScopedKitTexts({QStringLiteral("en-US")}); }
    static ScopedKitTexts chinese() { return ScopedKitTexts({QStringLiteral("zh-Hans-CN")}); }
    /// The catalogs are gone: every text shows its Chinese key.
    static ScopedKitTexts withoutCatalogs()
    {
        return ScopedKitTexts({QStringLiteral("en-US")}, KitLocalization::degradedFallback());
    }

private:
    std::optional<QStringList> m_previousLanguages;
    std::shared_ptr<const KitTextBundle> m_previousBundle;
};

} // namespace zelvo::test
