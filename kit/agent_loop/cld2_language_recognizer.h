#pragma once

#include "kit/agent_loop/language_recognizer.h"

namespace zelvo {

/// The recognizer over the Compact Language Detector 2: plain text, the best language whether or not CLD2 calls it
/// reliable, none for CLD2's unknown language.
class Cld2LanguageRecognizer final : public LanguageRecognizer
{
public:
    std::optional<QString> dominantLanguage(const QString &text) const override;
};

} // namespace zelvo
