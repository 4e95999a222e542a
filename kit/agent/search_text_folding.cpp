#include "kit/agent/search_text_folding.h"

#include <array>
#include <optional>

namespace zelvo {

namespace {

/// Characters that folding leaves as they are, apart from ASCII letters, which it lowers: they have no case and
/// no marks to drop (CJK punctuation without the tone marks, ideographs; Hangul syllables, which recompose whole).
bool searchFoldingKeepsAsIs(char16_t u)
{
    return u < 0x80 || (u >= 0x3000 && u <= 0x3029) || (u >= 0x3030 && u <= 0x303F) || (u >= 0x3400 && u <= 0x4DBF) || (u >= 0x4E00 && u <= 0x9FFF)
        || (u >= 0xAC00 && u <= 0xD7A3);
}

bool searchFoldingDropsMark(char32_t codePoint)
{
    const QChar::Category category = QChar::category(codePoint);
    return category == QChar::Mark_NonSpacing || category == QChar::Mark_Enclosing;
}

/// The full folding: case folding first (it may itself produce marks, as for "İ"), then decomposition, so that every
/// mark stands on its own and can be dropped; recomposing afterwards keeps a Hangul syllable from matching part of
/// another.
QString searchFoldingFull(QStringView text)
{
    const QString decomposed = text.toString().toCaseFolded().normalized(QString::NormalizationForm_D);
    QString stripped;
    stripped.reserve(decomposed.size());
    for (const char32_t codePoint : decomposed.toUcs4()) {
        if (!searchFoldingDropsMark(codePoint))
            stripped.append(QChar::fromUcs4(codePoint));
    }
    return stripped.normalized(QString::NormalizationForm_C);
}

/// The Latin letters with marks and the other characters of the Latin blocks (up to U+024F) whose full folding is
/// made only of characters kept as they are: what each folds to, found once by the full folding itself. Such a
/// character folds on its own: case folding and decomposition go character by character, its marks are all dropped
/// and what is left never composes with its neighbours, so a text of them folds as the join of their foldings.
class SearchFoldingLatinTable
{
public:
    static constexpr char16_t first = 0x80;
    static constexpr char16_t last = 0x24F;
    static constexpr int widest = 3;

    SearchFoldingLatinTable()
    {
        for (char16_t u = first; u <= last; ++u) {
            const QString folded = searchFoldingFull(QStringView(&u, 1));
            Folding &entry = m_table[u - first];
            if (folded.size() > widest)
                continue;
            bool plain = true;
            for (const QChar c : folded)
                plain = plain && c.unicode() < 0x80;
            if (!plain)
                continue;
            entry.size = qint8(folded.size());
            for (qsizetype i = 0; i < folded.size(); ++i)
                entry.units[std::size_t(i)] = folded.at(i).unicode();
        }
    }

    /// What `u` folds to, or nothing when it must be folded with its text.
    std::optional<QStringView> of(char16_t u) const
    {
        if (u < first || u > last)
            return std::nullopt;
        const Folding &entry = m_table[u - first];
        if (entry.size < 0)
            return std::nullopt;
        return QStringView(entry.units.data(), entry.size);
    }

    static const SearchFoldingLatinTable &instance()
    {
        static const SearchFoldingLatinTable table;
        return table;
    }

private:
    struct Folding
    {
        std::array<char16_t, widest> units{};
        /// -1: not foldable on its own.
        qint8 size = -1;
    };
    std::array<Folding, last - first + 1> m_table;
};

/// Whether every character of `text` folds on its own (kept as it is, an ASCII letter lowered, or a Latin
/// character of the table); `size` is then the folded text's length.
bool searchFoldingIsSimple(QStringView text, qsizetype &size)
{
    const SearchFoldingLatinTable *latin = nullptr;
    size = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (searchFoldingKeepsAsIs(u)) {
            ++size;
            continue;
        }
        if (!latin)
            latin = &SearchFoldingLatinTable::instance();
        const std::optional<QStringView> folded = latin->of(u);
        if (!folded)
            return false;
        size += folded->size();
    }
    return true;
}

/// Writes the folding of `text`, whose characters all fold on their own, from `out` on.
void searchFoldingWriteSimple(QStringView text, QChar *out)
{
    // The common case: names and words in ASCII, CJK and accented Latin need only their letters lowered and their
    // marks dropped, character by character.
    const SearchFoldingLatinTable *latin = nullptr;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (searchFoldingKeepsAsIs(u)) {
            *out++ = QChar((u >= u'A' && u <= u'Z') ? char16_t(u + 32) : u);
            continue;
        }
        if (!latin)
            latin = &SearchFoldingLatinTable::instance();
        const QStringView latinFolded = *latin->of(u);
        for (const QChar unit : latinFolded)
            *out++ = unit;
    }
}

} // namespace

QString SearchTextFolding::fold(QStringView text)
{
    qsizetype size = 0;
    if (!searchFoldingIsSimple(text, size))
        return searchFoldingFull(text);
    QString folded(size, Qt::Uninitialized);
    searchFoldingWriteSimple(text, folded.data());
    return folded;
}

void SearchTextFolding::foldInto(QStringView text, QString &out)
{
    qsizetype size = 0;
    if (!searchFoldingIsSimple(text, size)) {
        out.append(searchFoldingFull(text));
        return;
    }
    const qsizetype at = out.size();
    out.resize(at + size);
    searchFoldingWriteSimple(text, out.data() + at);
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
