#pragma once

#include "kit/agent/file_facts.h"
#include "kit/agent/file_predicate.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <vector>

namespace zelvo {

struct FileRefRecord;

/// Decides which files a file predicate selects. Three-valued: a criterion that asks about understanding the file
/// does not have yet answers `Unknown`, so that callers can tell a file that does not match from one that cannot be
/// judged yet. Text comparisons ignore case and diacritics (`SearchTextFolding`). Pure functions of their arguments.
namespace PredicateEngine {

enum class Match3 { Hit, Miss, Unknown };

struct EvalResult
{
    QSet<QString> hits;
    QSet<QString> undetermined;

    friend bool operator==(const EvalResult &, const EvalResult &) = default;
};

/// The facts of one file with every text folded once, so that many predicates can be tested against them.
struct FoldedFacts
{
    const FileFacts *facts = nullptr;
    QString name;
    QString dirName;
    QString ext;
    bool hasUnderstanding = false;
    bool hasPurpose = false;
    QString purpose;
    QString topic;
    QStringList entities;
    bool hasSummary = false;
    QString summary;
    QStringList tags;
    /// Empty when there is none.
    QString note;

    /// `facts` must outlive the result.
    static FoldedFacts of(const FileFacts &facts);
};

/// The predicate with the values of its text and list criteria folded; block and stage ids stay as they are.
FilePredicate folded(const FilePredicate &predicate);
Criterion folded(const Criterion &criterion);

/// `predicate` and `criterion` must be folded.
Match3 matchesFolded(const FilePredicate &predicate, const FoldedFacts &facts, qint64 now);
Match3 matchesFolded(const Criterion &criterion, const FoldedFacts &facts, qint64 now);

/// `now` is in nanoseconds since 1970 (UTC).
Match3 matches(const FilePredicate &predicate, const FileFacts &facts, qint64 now);
Match3 matches(const Criterion &criterion, const FileFacts &facts, qint64 now);

/// The files of a space that the predicate selects. A file with cards in blocks is tested once per placement
/// (`placements`), otherwise once with its entry of `slots`; a hit of any wins, then an unknown.
EvalResult eval(const FilePredicate &predicate, const QList<FileRefRecord> &references,
                const QHash<QString, UnderstandingFacts> &understandings, const QHash<QString, SlotFacts> &slots,
                const QHash<QString, QList<SlotFacts>> &placements, qint64 now);

} // namespace PredicateEngine

} // namespace zelvo
