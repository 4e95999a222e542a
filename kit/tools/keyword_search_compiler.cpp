/*
 * Compiles a typed query into a file predicate: the text is split at white space, each word
 * becomes an "or" over eight fields, and several words are joined by "and".
 */
#include "kit/tools/keyword_search_compiler.h"

namespace zelvo {

QStringList KeywordSearchCompiler::tokens(QStringView query)
{
    QStringList words;
    qsizetype start = -1;
    // Runs one step past the end, where the index counts as a space, so a last word is closed too:
    // "ab c" yields "ab" at 2 and "c" at 4.
    for (qsizetype i = 0; i <= query.size(); ++i) {
        const bool space = i == query.size() || query[i].isSpace();
        if (space && start >= 0) {
            words.append(query.mid(start, i - start).toString());
            start = -1;
        } else if (!space && start < 0) {
            start = i;
        }
    }
    return words;
}

// The order matters: position i here is bit i in `KeywordRanking::tokenHits`, so both must change
// together.
std::array<Criterion, KeywordSearchCompiler::kFieldCount> KeywordSearchCompiler::fieldCriteria(const QString &token)
{
    using Field = Criterion::Field;
    return {Criterion::contains(Field::Name, token),       Criterion::contains(Field::DirName, token),
            Criterion::containsAny(Field::Tags, {token}),  Criterion::containsAny(Field::Entities, {token}),
            Criterion::contains(Field::Purpose, token),    Criterion::contains(Field::Topic, token),
            Criterion::contains(Field::Summary, token),    Criterion::contains(Field::Note, token)};
}

std::optional<FilePredicate> KeywordSearchCompiler::compile(QStringView query)
{
    const QStringList words = tokens(query);
    // A blank query gives no predicate rather than an empty "and".
    if (words.isEmpty())
        return std::nullopt;
    std::vector<FilePredicate> perWord;
    perWord.reserve(std::size_t(words.size()));
    for (const QString &word : words) {
        std::vector<FilePredicate> fields;
        fields.reserve(kFieldCount);
        for (Criterion &criterion : fieldCriteria(word))
            fields.push_back(FilePredicate::leaf(std::move(criterion)));
        perWord.push_back(FilePredicate::anyOf(std::move(fields)));
    }
    // A single word needs no "and" around it.
    if (perWord.size() == 1)
        return std::move(perWord.front());
    return FilePredicate::allOf(std::move(perWord));
}

} // namespace zelvo
