/*
 * Matches language codes against three Chinese spellings and hands out a single process-wide
 * recognizer backed by CLD2.
 */
#include "kit/agent_loop/language_recognizer.h"

#include "kit/agent_loop/cld2_language_recognizer.h"

namespace zelvo {

LanguageRecognizer::~LanguageRecognizer() = default;

bool LanguageRecognizer::isChinese(const std::optional<QString> &code)
{
    if (!code)
        return false;
    // Whole codes are compared, so "ZH-hans" matches but a regional code such as "zh-TW" does not.
    return code->compare(QLatin1String("zh"), Qt::CaseInsensitive) == 0
           || code->compare(QLatin1String("zh-Hans"), Qt::CaseInsensitive) == 0
           || code->compare(QLatin1String("zh-Hant"), Qt::CaseInsensitive) == 0;
}

std::shared_ptr<const LanguageRecognizer> LanguageRecognizer::platform()
{
    static const std::shared_ptr<const LanguageRecognizer> recognizer = std::make_shared<Cld2LanguageRecognizer>();
    return recognizer;
}

} // namespace zelvo
