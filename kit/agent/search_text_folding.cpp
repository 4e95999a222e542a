#include "kit/agent/search_text_folding.h"

namespace zelvo {

namespace {

bool searchFoldingIsPlainAscii(QStringView text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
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
    if (searchFoldingIsPlainAscii(text)) {
        // The common case: names and words in ASCII need only their letters lowered.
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
