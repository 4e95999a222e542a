#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace zelvo {

/// Tells the dominant language of a text. The agent loop asks it whether a final text that should be English came
/// back in Chinese. Implementations hold no state that a call changes; any thread may call them.
class LanguageRecognizer
{
public:
    virtual ~LanguageRecognizer();

    /// The BCP 47 code of the text's dominant language ("en", "zh" for simplified Chinese, "zh-Hant" for
    /// traditional Chinese, …), or none when no language is recognized.
    virtual std::optional<QString> dominantLanguage(const QString &text) const = 0;

    /// Whether a code names Chinese, simplified ("zh", "zh-Hans") or traditional ("zh-Hant"), letter case aside.
    static bool isChinese(const std::optional<QString> &code);

    /// The recognizer of this platform (CLD2), made once and shared.
    static std::shared_ptr<const LanguageRecognizer> platform();
};

} // namespace zelvo
