#include "kit/agent/search_text_folding.h"

namespace zelvo {

namespace {

/// Characters that folding leaves as they are, apart from ASCII letters, which it lowers: they have no case and
/// no marks to drop (CJK punctuation without the tone marks, ideographs; Hangul syllables, which recompose whole).
bool searchFoldingKeepsAsIs(char16_t u)
{
    return u < 0x80 || (u >= 0x3000 && u <= 0x3029) || (u >= 0x3030 && u <= 0x303F) || (u >= 0x3400 && u <= 0x4DBF) || (u >= 0x4E00 && u <= 0x9FFF)
        || (u >= 0xAC00 && u <= 0xD7A3);
}

bool searchFoldingIsSimple(QStringView text)
{
    for (const QChar c : text) {
        if (!searchFoldingKeepsAsIs(c.unicode()))
            return false;
    }
    return true;
}

bool searchFoldingDropsMark(char32_t codePoint)
{
    const QChar::Category category = QChar::category(codePoint);
    return category == QChar::Mark_NonSpacing || category == QChar::Mark_Enclosing;
}

} // namespace

QString SearchTextFolding::fold(QStringView text)
{
    if (searchFoldingIsSimple(text)) {
        // The common case: names and words in ASCII and CJK need only their Latin letters lowered.
        QString folded(text.size(), Qt::Uninitialized);
        QChar *out = folded.data();
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            *out++ = QChar((u >= u'A' && u <= u'Z') ? char16_t(u + 32) : u);
        }
        return folded;
    }
    // Case folding first (it may itself produce marks, as for "İ"), then decomposition, so that every mark stands on
    // its own and can be dropped; recomposing afterwards keeps a Hangul syllable from matching part of another.
    const QString decomposed = text.toString().toCaseFolded().normalized(QString::NormalizationForm_D);
    QString stripped;
    stripped.reserve(decomposed.size());
    for (const char32_t codePoint : decomposed.toUcs4()) {
        if (!searchFoldingDropsMark(codePoint))
            stripped.append(QChar::fromUcs4(codePoint));
    }
    return stripped.normalized(QString::NormalizationForm_C);
}

QStringList SearchTextFolding::fold(const QStringList &texts)
{
    QStringList folded;
    folded.reserve(texts.size());
    for (const QString &text : texts)
        folded.append(fold(text));
    return folded;
}

} // namespace zelvo
