#pragma once

#include "kit/agent/predicate_engine.h"
#include "kit/tools/keyword_search_compiler.h"

#include <QString>
#include <QStringList>

#include <limits>

namespace zelvo {

/// Which of the eight keyword fields the words of a query hit in a file, and the order of files by those hits: the
/// best (lowest) field first, then more fields, then the name in code-point order, then the id. The words' criteria
/// are folded once, so that one ranking serves many files.
class KeywordRanking final
{
public:
    /// The key of one file.
    struct Key
    {
        /// The lowest field index any word hit; the largest integer when none.
        qint64 best = std::numeric_limits<qint64>::max();
        /// How many distinct fields the words hit (0 to 8).
        qint64 count = 0;
        /// The file name in composed form, empty without facts.
        QString name;
        QString id;
    };

    explicit KeywordRanking(const QStringList &tokens);

    /// The fields one folded word hits, bit i for criterion i: the same answers as testing each of the word's field
    /// criteria with the predicate engine, without building them. The and of the words' "or"s is a hit exactly when
    /// every word hits some field.
    static unsigned tokenHits(const QString &foldedToken, const PredicateEngine::FoldedFacts &facts);
    /// The key of a file from the union of its words' hits and its name in composed form.
    static Key keyOf(const QString &id, unsigned hits, const QString &composedName);

    /// Bit i set when some word's criterion i is a hit; a miss and an unknown both leave it clear, so a file without
    /// understanding can be hit only in its name and folder name.
    unsigned fieldHits(const PredicateEngine::FoldedFacts &facts) const;
    /// The key of a file with facts.
    Key key(const QString &id, const PredicateEngine::FoldedFacts &facts) const;
    /// The key of an id without facts.
    static Key keyWithoutFacts(const QString &id);
    static bool before(const Key &a, const Key &b);

private:
    QStringList m_foldedTokens;
};

} // namespace zelvo
