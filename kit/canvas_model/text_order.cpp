#include "kit/canvas_model/text_order.h"

#include <QCollator>
#include <QLocale>

namespace zelvo {

namespace {

// Lifts the surrogates above the rest of the BMP so that UTF-16 units compare like the code points they encode.
inline char16_t codePointRank(char16_t unit)
{
    if (unit >= 0xE000)
        return char16_t(unit - 0x800);
    if (unit >= 0xD800)
        return char16_t(unit + 0x2000);
    return unit;
}

QCollator &fileBrowserCollator()
{
    // QCollator is not safe to share between threads, and layout code runs on any thread. The collator follows a
    // change of the default locale.
    thread_local QLocale builtFor(QLocale::C);
    thread_local QCollator collator;
    thread_local bool built = false;
    const QLocale current;
    if (!built || current != builtFor) {
        QLocale locale = current;
        // The C locale collates by plain code units and ignores numeric mode; fall back to a real collation.
        if (locale.language() == QLocale::C)
            locale = QLocale(QLocale::English, QLocale::UnitedStates);
        collator = QCollator(locale);
        collator.setNumericMode(true);
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        builtFor = current;
        built = true;
    }
    return collator;
}

} // namespace

int compareCodePoints(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t ua = a[i].unicode();
        const char16_t ub = b[i].unicode();
        if (ua != ub)
            return codePointRank(ua) < codePointRank(ub) ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

int compareNamesLikeFileBrowser(const QString &a, const QString &b)
{
    if (a == b)
        return 0;
    const int collated = fileBrowserCollator().compare(a, b);
    if (collated != 0)
        return collated < 0 ? -1 : 1;
    return compareCodePoints(a.normalized(QString::NormalizationForm_C), b.normalized(QString::NormalizationForm_C));
}

} // namespace zelvo
