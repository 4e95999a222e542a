// Matching that ignores case and diacritics, with the way back to the original text's characters.

#include "app/chrome/search_text_folding.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace zelvo {
namespace {

bool searchFoldingIsMark(char32_t codePoint)
{
    switch (QChar::category(codePoint)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        return false;
    }
}

/// The folded form of one code point: ASCII directly, anything else decomposed, marks dropped, case folded.
void searchFoldingAppend(char32_t codePoint, QString &out)
{
    // Shortcut for ASCII, which has nothing to decompose: 'A' (65) becomes 'a' (97), and digits
    // and punctuation stay as they are.
    if (codePoint < 0x80) {
        out.append(QChar(char16_t(codePoint >= 'A' && codePoint <= 'Z' ? codePoint + 32 : codePoint)));
        return;
    }
    // Decomposing first is what separates the marks: "é" becomes "e" and U+0301, and the mark is
    // then dropped. One code point can also give several units, as a Hangul syllable does, or
    // none, as a lone combining mark does.
    const QString decomposed = QString::fromUcs4(&codePoint, 1).normalized(QString::NormalizationForm_D);
    for (const char32_t part : decomposed.toUcs4()) {
        if (searchFoldingIsMark(part))
            continue;
        out.append(QString::fromUcs4(&part, 1).toCaseFolded());
    }
}

qsizetype searchFoldingCodePointLength(const QString &text, qsizetype at)
{
    // A surrogate without its partner counts as a code point of length 1, so the loops that step
    // by this length move forward on malformed text too.
    return (at + 1 < text.size() && text.at(at).isHighSurrogate() && text.at(at + 1).isLowSurrogate()) ? 2 : 1;
}

char32_t searchFoldingCodePoint(const QString &text, qsizetype at, qsizetype length)
{
    return length == 2 ? QChar::surrogateToUcs4(text.at(at), text.at(at + 1)) : char32_t(text.at(at).unicode());
}

} // namespace

// Keeps m_starts and m_ends exactly as long as m_folded, so that a folded position indexes all
// three. For "한a" the syllable folds to three units, giving starts 0, 0, 0, 1 and ends 1, 1, 1, 2.
FoldedText::FoldedText(const QString &original) : m_original(original)
{
    m_folded.reserve(original.size());
    m_starts.reserve(original.size());
    m_ends.reserve(original.size());
    for (qsizetype at = 0; at < original.size();) {
        const qsizetype length = searchFoldingCodePointLength(original, at);
        const qsizetype before = m_folded.size();
        searchFoldingAppend(searchFoldingCodePoint(original, at, length), m_folded);
        // A dropped mark adds no unit and so no entry: "e" + U+0301 + "x" folds to "ex" with
        // starts 0 and 2.
        for (qsizetype unit = before; unit < m_folded.size(); ++unit) {
            m_starts.append(at);
            m_ends.append(at + length);
        }
        at += length;
    }
}

// Shares its helpers with the constructor; if the two folded differently, terms would no longer be
// found in a FoldedText.
QString FoldedText::fold(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype at = 0; at < text.size();) {
        const qsizetype length = searchFoldingCodePointLength(text, at);
        searchFoldingAppend(searchFoldingCodePoint(text, at, length), out);
        at += length;
    }
    return out;
}

qsizetype FoldedText::indexOf(const QString &foldedTerm, qsizetype from) const
{
    // A term made only of combining marks folds to nothing. QString would find the empty string at
    // every position, and the loop in highlightRanges, which advances by the term's length, would
    // never end.
    if (foldedTerm.isEmpty())
        return -1;
    return m_folded.indexOf(foldedTerm, from);
}

TextRange FoldedText::originalRange(qsizetype foldedStart, qsizetype foldedLength) const
{
    // An empty range is not allowed, since the end is read from the last folded unit, at
    // foldedStart + foldedLength - 1.
    Q_ASSERT(foldedStart >= 0 && foldedLength > 0 && foldedStart + foldedLength <= m_folded.size());
    qsizetype start = m_starts[foldedStart];
    qsizetype end = m_ends[foldedStart + foldedLength - 1];
    // Whole characters: a base letter takes its marks and joiners with it.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, m_original);
    // Matching "e" in "e" + U+0301 + "x" first gives [0, 1); position 1 lies inside the cluster,
    // so the end moves on to 2 and the accent is highlighted with its letter.
    finder.setPosition(start);
    if (!finder.isAtBoundary())
        start = finder.toPreviousBoundary();
    finder.setPosition(end);
    if (!finder.isAtBoundary())
        end = finder.toNextBoundary();
    return TextRange{start, end - start};
}

QStringList searchTerms(const QString &query)
{
    QStringList terms;
    QString current;
    for (const QChar c : query) {
        if (c.isSpace()) {
            // Leading, trailing and repeated spaces arrive here with `current` empty and add no
            // term.
            if (!current.isEmpty())
                terms.append(std::exchange(current, QString()));
            continue;
        }
        current.append(c);
    }
    // The last term has no space after it to close it.
    if (!current.isEmpty())
        terms.append(current);
    return terms;
}

QList<TextRange> highlightRanges(const QString &name, const QString &query)
{
    const QStringList terms = searchTerms(query);
    if (terms.isEmpty() || name.isEmpty())
        return {};
    const FoldedText folded(name);
    QList<TextRange> ranges;
    for (const QString &term : terms) {
        const QString foldedTerm = FoldedText::fold(term);
        // Each search resumes behind the previous match, so matches of one term do not overlap in
        // the folded text: "aa" is found once in "aaa".
        for (qsizetype from = 0;;) {
            const qsizetype at = folded.indexOf(foldedTerm, from);
            if (at < 0)
                break;
            ranges.append(folded.originalRange(at, foldedTerm.size()));
            from = at + foldedTerm.size();
        }
    }
    // Ranges were collected term by term. Merging compares each one with the last merged range
    // alone, which needs them in order of their start.
    std::sort(ranges.begin(), ranges.end(), [](const TextRange &a, const TextRange &b) { return a.start < b.start; });
    QList<TextRange> merged;
    for (const TextRange &range : ranges) {
        // Ranges that merely touch are joined too: [0, 2) and [2, 3) become [0, 3).
        if (!merged.isEmpty() && range.start <= merged.last().end()) {
            TextRange &last = merged.last();
            // The larger end counts because a range can lie inside the previous one: [0, 5) and
            // [1, 3) stay [0, 5).
            last.length = std::max(last.end(), range.end()) - last.start;
            continue;
        }
        merged.append(range);
    }
    return merged;
}

QList<qsizetype> graphemeBoundaries(const QString &text)
{
    QList<qsizetype> boundaries;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // The loop stops before the text's length, which is then added once. An empty text thus gives
    // {0}, and the number of clusters is always the list's size minus one.
    for (qsizetype at = 0; at >= 0 && at < text.size(); at = finder.toNextBoundary())
        boundaries.append(at);
    boundaries.append(text.size());
    return boundaries;
}

QString searchExcerpt(const QString &text, const QString &query)
{
    static constexpr qsizetype stepBack = 16;
    static constexpr qsizetype maximum = 100;
    QString flat = text;
    flat.replace(u'\n', u' ');
    const FoldedText folded(flat);
    qsizetype earliest = -1;
    for (const QString &term : searchTerms(query)) {
        const qsizetype at = folded.indexOf(FoldedText::fold(term));
        // Keeps the smallest folded position over all terms, whatever their order in the query.
        if (at >= 0 && (earliest < 0 || at < earliest))
            earliest = at;
    }
    const QList<qsizetype> boundaries = graphemeBoundaries(flat);
    qsizetype matchCharacter = 0;
    if (earliest >= 0) {
        // Only the start is used, so a length of one folded unit is enough.
        const qsizetype offset = folded.originalRange(earliest, 1).start;
        // The last boundary at or before the offset starts the cluster that holds it: with
        // boundaries {0, 2, 3} and offset 2, upper_bound returns index 2, and the cluster is 1.
        matchCharacter = std::upper_bound(boundaries.cbegin(), boundaries.cend(), offset) - boundaries.cbegin() - 1;
    }
    const qsizetype characters = boundaries.size() - 1;
    // A match at cluster 40 of 200 gives the excerpt [24, 124); one at cluster 10 starts at 0 and
    // gets no mark in front. A cut at the end is not marked.
    const qsizetype first = std::max<qsizetype>(matchCharacter - stepBack, 0);
    const qsizetype last = std::min(first + maximum, characters);
    const QString excerpt = flat.mid(boundaries[first], boundaries[last] - boundaries[first]);
    return first > 0 ? QStringLiteral("…") + excerpt : excerpt;
}

namespace {

/// The pieces of `name` between code units [from, to), split at the highlighted ranges.
void titleFoldingAppendPieces(QList<TitlePiece> &out, const QString &name, const QList<TextRange> &ranges,
                              qsizetype from, qsizetype to)
{
    qsizetype at = from;
    // Expects the ranges sorted and disjoint, as highlightRanges returns them. Each is clipped to
    // [from, to), so a highlight that the gap cuts through keeps its emphasis on the part still
    // shown.
    for (const TextRange &range : ranges) {
        const qsizetype start = std::max(range.start, from);
        const qsizetype end = std::min(range.end(), to);
        if (start >= end)
            continue;
        if (start > at)
            out.append({name.mid(at, start - at), false});
        out.append({name.mid(start, end - start), true});
        at = end;
    }
    if (at < to)
        out.append({name.mid(at, to - at), false});
}

} // namespace

QList<TitlePiece> elideTitle(const QString &name, const QList<TextRange> &ranges, qreal width,
                             const TitleMeasure &measure)
{
    const QString mark = QStringLiteral("…");
    const QList<qsizetype> bounds = graphemeBoundaries(name);
    const qsizetype clusters = bounds.size() - 1;
    // The head keeps clusters [0, head), the tail [tail, clusters); a gap between them is drawn as the mark.
    const auto piecesFor = [&](qsizetype head, qsizetype tail) {
        QList<TitlePiece> out;
        titleFoldingAppendPieces(out, name, ranges, 0, bounds[head]);
        // With head equal to tail nothing is missing and no mark is added, which is how (clusters,
        // clusters) stands for the whole title.
        if (head < tail)
            out.append({mark, false});
        titleFoldingAppendPieces(out, name, ranges, bounds[tail], name.size());
        return out;
    };
    // Clusters [from, to) with a mark on each side where text is cut away.
    const auto windowFor = [&](qsizetype from, qsizetype to) {
        QList<TitlePiece> out;
        if (from > 0)
            out.append({mark, false});
        titleFoldingAppendPieces(out, name, ranges, bounds[from], bounds[to]);
        if (to < clusters)
            out.append({mark, false});
        return out;
    };
    // Measures the pieces as they will be drawn, since emphasis can change the width of the same
    // text.
    const auto widthOf = [&](const QList<TitlePiece> &pieces) {
        qreal total = 0;
        for (const TitlePiece &piece : pieces)
            total += measure(piece.text, piece.emphasized);
        return total;
    };
    const auto fits = [&](qsizetype head, qsizetype tail) { return widthOf(piecesFor(head, tail)) <= width; };
    if (fits(clusters, clusters))
        return piecesFor(clusters, clusters);

    // Grows head and tail in turn from the given start while the title fits.
    const auto grow = [&](qsizetype head, qsizetype tail) {
        // Each round offers one cluster to the head, then one to the tail. When one side's next
        // cluster is too wide the other may still grow, and the loop ends once neither does. The
        // start itself isn't tested: if nothing fits from (0, clusters), the mark alone remains.
        for (bool grew = true; grew && head < tail;) {
            grew = false;
            if (head < tail && fits(head + 1, tail)) {
                ++head;
                grew = true;
            }
            if (head < tail && fits(head, tail - 1)) {
                --tail;
                grew = true;
            }
        }
        return std::make_pair(head, tail);
    };
    const auto [middleHead, middleTail] = grow(0, clusters);
    if (ranges.isEmpty())
        return piecesFor(middleHead, middleTail);

    const TextRange &match = ranges.first();
    const auto clusterAt = [&](qsizetype offset) {
        return qsizetype(std::upper_bound(bounds.cbegin(), bounds.cend(), offset) - bounds.cbegin() - 1);
    };
    const qsizetype matchStart = clusterAt(match.start);
    // Looks up the match's last code unit, because its end offset already belongs to the next
    // cluster.
    const qsizetype matchEnd = std::min(clusterAt(match.end() - 1) + 1, clusters);
    // The middle gap is kept when the match lies wholly on one side of it. With head 4 and tail
    // 10, a match over clusters [2, 4) survives, while [3, 6) would be cut.
    if (matchEnd <= middleHead || matchStart >= middleTail)
        return piecesFor(middleHead, middleTail);

    // The middle gap would hide the match: put the gap after it when it lies in the first half, before it otherwise.
    const bool firstHalf = matchStart + matchEnd < clusters;
    // Compares the match's midpoint with the title's. Of 20 clusters, a match over [6, 9) has 15 <
    // 20 and fixes the head at 9; one over [12, 15) has 27 and fixes the tail at 12.
    const qsizetype fixedHead = firstHalf ? matchEnd : 0;
    const qsizetype fixedTail = firstHalf ? clusters : matchStart;
    if (fits(fixedHead, fixedTail)) {
        // Growing only adds clusters to either side, so the match kept by the fixed start can't be
        // lost again.
        const auto [kept, rest] = grow(fixedHead, fixedTail);
        return piecesFor(kept, rest);
    }

    // Not even the match with the part before or after it fits: from the match's start as far as the box allows.
    qsizetype end = matchStart;
    // Runs toward the end of the title, not of the match, so text after a short match shows as
    // well. The marks count toward the width; if not even one cluster fits, only marks are left.
    while (end < clusters && widthOf(windowFor(matchStart, end + 1)) <= width)
        ++end;
    return windowFor(matchStart, end);
}

} // namespace zelvo
