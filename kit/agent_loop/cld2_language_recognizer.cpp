#include "kit/agent_loop/cld2_language_recognizer.h"

#include <cld2/public/compact_lang_det.h>

#include <QByteArray>

#include <limits>

namespace zelvo {

std::optional<QString> Cld2LanguageRecognizer::dominantLanguage(const QString &text) const
{
    // A QString's UTF-8 is well formed (a lone surrogate comes out replaced), and the checking entry point refuses
    // anything else rather than reading past it.
    const QByteArray utf8 = text.toUtf8();
    if (utf8.isEmpty() || utf8.size() > std::numeric_limits<int>::max())
        return std::nullopt;
    bool reliable = false;
    int validPrefix = 0;
    const CLD2::Language language =
        CLD2::DetectLanguageCheckUTF8(utf8.constData(), int(utf8.size()), true, &reliable, &validPrefix);
    if (language == CLD2::UNKNOWN_LANGUAGE)
        return std::nullopt;
    const char *code = CLD2::LanguageCode(language);
    if (!code || !*code)
        return std::nullopt;
    return QString::fromLatin1(code);
}

} // namespace zelvo
