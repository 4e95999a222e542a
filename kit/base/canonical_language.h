#pragma once

#include <QString>

#include <optional>

namespace zelvo {

/// The language AI-written content is produced in.
enum class CanonicalLanguage { ZhHans, English };

/// "zh-Hans" or "en".
QString canonicalLanguageRawValue(CanonicalLanguage language);
/// Exact match of "zh-Hans" or "en"; nothing for any other text.
std::optional<CanonicalLanguage> canonicalLanguageFromRawValue(QStringView text);

} // namespace zelvo
