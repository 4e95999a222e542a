#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace zelvo {

/// A range of UTF-16 code units in a text: [start, start + length).
struct TextRange
{
    qsizetype start = 0;
    qsizetype length = 0;
    qsizetype end() const { return start + length; }
    friend bool operator==(const TextRange &, const TextRange &) = default;
};

/// A text folded for matching that ignores case and diacritics: every character is decomposed (NFD), its marks are
/// dropped and its case folded, and every code unit of the folded text remembers the original code point it came
/// from. Matches found in the folded text are mapped back to whole user-perceived characters of the original.
class FoldedText
{
public:
    explicit FoldedText(const QString &original);

    const QString &original() const { return m_original; }
    const QString &folded() const { return m_folded; }

    /// The original range of a folded one, widened to whole grapheme clusters.
    TextRange originalRange(qsizetype foldedStart, qsizetype foldedLength) const;
    /// The first match of `term` (folded the same way) at or after the folded position `from`; -1 when none.
    qsizetype indexOf(const QString &foldedTerm, qsizetype from = 0) const;

    /// A text folded the same way, without the offset map.
    static QString fold(const QString &text);

private:
    QString m_original;
    QString m_folded;
    /// Per folded code unit: the original code point's start and end.
    QList<qsizetype> m_starts;
    QList<qsizetype> m_ends;
};

/// The terms of a search text: split at every white-space character, empty terms dropped.
QStringList searchTerms(const QString &query);

/// The ranges of `name` that every term of `query` matches, ignoring case and diacritics: each term is searched from
/// the start, again right after each match. Overlapping ranges are merged; the result is sorted.
QList<TextRange> highlightRanges(const QString &name, const QString &query);

/// Positions of grapheme clusters: the code-unit offset where each cluster starts, with the text's length last.
QList<qsizetype> graphemeBoundaries(const QString &text);

/// The excerpt of a matched field's text: line feeds become spaces; from 16 characters before the earliest match of
/// any term (or from the start) at most 100 characters, with "…" in front unless it starts at the text's start.
/// Characters are grapheme clusters.
QString searchExcerpt(const QString &text, const QString &query);

/// A piece of a title as drawn: its text and whether it is emphasised. An elision mark is a plain piece "…".
struct TitlePiece
{
    QString text;
    bool emphasized = false;
    friend bool operator==(const TitlePiece &, const TitlePiece &) = default;
};

/// How wide a piece is drawn: plain or emphasised.
using TitleMeasure = std::function<qreal(const QString &text, bool emphasized)>;

/// A title split at its highlighted ranges and, when it is wider than `width`, elided in the middle so that its first
/// match stays in view: the gap goes in the middle when the match survives there, else on the far side of the match,
/// and a match wider than the box keeps its start with a mark on each side. Cuts fall between grapheme clusters.
QList<TitlePiece> elideTitle(const QString &name, const QList<TextRange> &ranges, qreal width,
                             const TitleMeasure &measure);

} // namespace zelvo
