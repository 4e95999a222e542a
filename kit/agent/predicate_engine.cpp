/*
 * Evaluates predicate trees against file facts in three-valued logic. The texts of both sides are
 * folded first, the predicate's by `folded` and the file's by `FoldedFacts::of`, and the
 * `matchesFolded` pair then compares them without folding again. A leaf picks its rule by field,
 * and inner nodes combine the answers of their children. `eval` runs this over a list of files,
 * folding the predicate once and trying each placement of a file in turn.
 */
#include "kit/agent/predicate_engine.h"

#include "kit/agent/search_text_folding.h"
#include "kit/database/file_ref_record.h"

#include <QtGlobal>

#include <limits>

namespace zelvo {

namespace {

using Match3 = PredicateEngine::Match3;

// 86,400 seconds times 10^9. A qint64 of nanoseconds holds 106,751 whole days, so larger day
// counts overflow.
constexpr qint64 kPredicateNanosPerDay = 86'400'000'000'000;

Match3 predicateHitIf(bool condition)
{
    return condition ? Match3::Hit : Match3::Miss;
}

// Both sides must already be folded: `==` compares the characters as they are, so an unfolded
// value would miss on case alone.
Match3 predicateTextRule(const StringMatch &match, const QString &foldedField)
{
    if (match.op == StringMatch::Op::Equals)
        return predicateHitIf(foldedField == match.value);
    return predicateHitIf(SearchTextFolding::contains(foldedField, match.value));
}

/// Some value is empty or is contained in some element; never with an empty list of elements.
bool predicateListHolds(const QStringList &foldedElements, const QStringList &foldedValues)
{
    // One matching pair is enough. Either list being empty gives false.
    for (const QString &value : foldedValues) {
        for (const QString &element : foldedElements) {
            if (SearchTextFolding::contains(element, value))
                return true;
        }
    }
    return false;
}

Match3 predicateDateRule(const DateMatch &match, const std::optional<qint64> &mtime, qint64 now)
{
    // A file without a date is a Miss rather than Unknown, for each of the operators.
    if (!mtime)
        return Match3::Miss;
    switch (match.op) {
    // Before and After are both strict, so a file dated exactly at the value matches neither.
    case DateMatch::Op::Before: return predicateHitIf(*mtime < match.value);
    case DateMatch::Op::After: return predicateHitIf(*mtime > match.value);
    case DateMatch::Op::InLastDays: {
        // A negative day count selects nothing. Zero puts the cut-off at `now` itself.
        if (match.value < 0)
            return Match3::Miss;
        qint64 span = 0;
        qint64 cutOff = 0;
        // A window reaching before the first representable instant holds every dated file.
        if (__builtin_mul_overflow(match.value, kPredicateNanosPerDay, &span)
            || __builtin_sub_overflow(now, span, &cutOff))
            return Match3::Hit;
        // The cut-off is inclusive and there is no upper bound: with 1 day, a file dated exactly
        // 86,400 seconds ago hits, and so does one dated in the future.
        return predicateHitIf(cutOff <= *mtime);
    }
    }
    Q_UNREACHABLE();
    return Match3::Miss;
}

Match3 predicateSlotRule(const SlotMatch &match, const std::optional<SlotFacts> &slot)
{
    // Another block, or no slot at all, is a Miss for both operators. Unsorted therefore means "in
    // this block without a stage", not "outside the block".
    if (!slot || slot->blockId != match.blockId)
        return Match3::Miss;
    if (match.op == SlotMatch::Op::Unsorted)
        return predicateHitIf(!slot->stage);
    return predicateHitIf(slot->stage && *slot->stage == match.stageId);
}

QStringList predicateFoldedList(const QStringList &values)
{
    return SearchTextFolding::fold(values);
}

} // namespace

// Keeps a pointer to `facts` for what is not folded: type, date, slot and the original topic.
PredicateEngine::FoldedFacts PredicateEngine::FoldedFacts::of(const FileFacts &facts)
{
    FoldedFacts folded;
    folded.facts = &facts;
    folded.name = SearchTextFolding::fold(facts.name);
    folded.dirName = SearchTextFolding::fold(facts.dirName);
    folded.ext = SearchTextFolding::fold(facts.ext);
    // Without an understanding the flags stay false and the texts empty. The flags are what tells
    // an absent purpose or summary from an empty one, as both fold from an empty string.
    if (const std::optional<UnderstandingFacts> &understanding = facts.understanding) {
        folded.hasUnderstanding = true;
        folded.hasPurpose = understanding->purpose.has_value();
        folded.purpose = SearchTextFolding::fold(understanding->purpose.value_or(QString()));
        folded.topic = SearchTextFolding::fold(understanding->topic);
        folded.entities = predicateFoldedList(understanding->entities);
        folded.hasSummary = understanding->summary.has_value();
        folded.summary = SearchTextFolding::fold(understanding->summary.value_or(QString()));
        folded.tags = predicateFoldedList(understanding->tags);
        folded.note = SearchTextFolding::fold(understanding->note.value_or(QString()));
    }
    return folded;
}

// Works on a copy. Type, date and slot matches pass through unchanged.
Criterion PredicateEngine::folded(const Criterion &criterion)
{
    Criterion result = criterion;
    if (auto *text = std::get_if<StringMatch>(&result.match))
        text->value = SearchTextFolding::fold(text->value);
    else if (auto *list = std::get_if<EntitiesMatch>(&result.match))
        list->containsAny = predicateFoldedList(list->containsAny);
    return result;
}

FilePredicate PredicateEngine::folded(const FilePredicate &predicate)
{
    // A leaf carries its criterion and the other kinds their children, so the tree is rebuilt from
    // the bottom up with its shape and order kept.
    if (predicate.kind == FilePredicate::Kind::Leaf)
        return FilePredicate::leaf(folded(predicate.criterion));
    std::vector<FilePredicate> children;
    children.reserve(predicate.children.size());
    for (const FilePredicate &child : predicate.children)
        children.push_back(folded(child));
    return predicate.kind == FilePredicate::Kind::And ? FilePredicate::allOf(std::move(children))
                                                      : FilePredicate::anyOf(std::move(children));
}

PredicateEngine::Match3 PredicateEngine::matchesFolded(const Criterion &criterion, const FoldedFacts &facts,
                                                       qint64 now)
{
    Q_ASSERT(facts.facts);
    using Field = Criterion::Field;
    // The criterion's field and the type of its match must belong together. `std::get` throws
    // `std::bad_variant_access` on a text field that carries, say, a date match.
    const auto text = [&]() -> const StringMatch & { return std::get<StringMatch>(criterion.match); };
    switch (criterion.field) {
    case Field::Name: return predicateTextRule(text(), facts.name);
    case Field::DirName: return predicateTextRule(text(), facts.dirName);
    case Field::Ext: return predicateTextRule(text(), facts.ext);
    case Field::Type: {
        const TypeMatch &match = std::get<TypeMatch>(criterion.match);
        // A file has one type, so Equals can hold only for a list of exactly one. Equals with
        // image and video misses every file, while In accepts either.
        return predicateHitIf(match.types.contains(facts.facts->type)
                              && (match.op == TypeMatch::Op::In || match.types.size() == 1));
    }
    case Field::Mtime: return predicateDateRule(std::get<DateMatch>(criterion.match), facts.facts->mtime, now);
    case Field::Purpose:
        // Covers both a file with no understanding and one whose understanding has no purpose yet.
        if (!facts.hasPurpose)
            return Match3::Unknown;
        return predicateTextRule(text(), facts.purpose);
    case Field::Topic:
        if (!facts.hasUnderstanding)
            return Match3::Unknown;
        // An existing purpose is the sign that an empty topic is final: with it the answer is
        // Miss, without it Unknown. Entities and summary below follow the same rule. The
        // dereference relies on `hasUnderstanding`, which is set only when an understanding
        // exists.
        if (facts.facts->understanding->topic.isEmpty())
            return facts.hasPurpose ? Match3::Miss : Match3::Unknown;
        return predicateTextRule(text(), facts.topic);
    case Field::Entities: {
        if (!facts.hasUnderstanding)
            return Match3::Unknown;
        if (facts.entities.isEmpty())
            return facts.hasPurpose ? Match3::Miss : Match3::Unknown;
        return predicateHitIf(predicateListHolds(facts.entities, std::get<EntitiesMatch>(criterion.match).containsAny));
    }
    case Field::Summary:
        if (!facts.hasUnderstanding)
            return Match3::Unknown;
        // Absence decides here, not emptiness: a summary that is present but empty is compared
        // like any other text.
        if (!facts.hasSummary)
            return facts.hasPurpose ? Match3::Miss : Match3::Unknown;
        return predicateTextRule(text(), facts.summary);
    // Tags and note never answer Unknown. A file without an understanding has none of either, and
    // they are compared as empty.
    case Field::Tags:
        return predicateHitIf(predicateListHolds(facts.tags, std::get<EntitiesMatch>(criterion.match).containsAny));
    case Field::Note: return predicateTextRule(text(), facts.note);
    case Field::Slot: return predicateSlotRule(std::get<SlotMatch>(criterion.match), facts.facts->slot);
    }
    Q_UNREACHABLE();
    return Match3::Miss;
}

PredicateEngine::Match3 PredicateEngine::matchesFolded(const FilePredicate &predicate, const FoldedFacts &facts,
                                                       qint64 now)
{
    switch (predicate.kind) {
    case FilePredicate::Kind::Leaf: return matchesFolded(predicate.criterion, facts, now);
    // A Miss settles the node whatever the rest says, so Unknown is only remembered: Unknown and
    // Miss give Miss, Unknown and Hit give Unknown. With no children the answer is Hit.
    case FilePredicate::Kind::And: {
        bool unknown = false;
        for (const FilePredicate &child : predicate.children) {
            const Match3 result = matchesFolded(child, facts, now);
            if (result == Match3::Miss)
                return Match3::Miss;
            unknown = unknown || result == Match3::Unknown;
        }
        return unknown ? Match3::Unknown : Match3::Hit;
    }
    // The mirror image: one Hit settles it, so Unknown or Hit gives Hit, and Unknown or Miss gives
    // Unknown. With no children the answer is Miss.
    case FilePredicate::Kind::Or: {
        bool unknown = false;
        for (const FilePredicate &child : predicate.children) {
            const Match3 result = matchesFolded(child, facts, now);
            if (result == Match3::Hit)
                return Match3::Hit;
            unknown = unknown || result == Match3::Unknown;
        }
        return unknown ? Match3::Unknown : Match3::Miss;
    }
    }
    Q_UNREACHABLE();
    return Match3::Miss;
}

// Folds both sides on each call. To test many files or predicates, fold once and call
// `matchesFolded`.
PredicateEngine::Match3 PredicateEngine::matches(const FilePredicate &predicate, const FileFacts &facts, qint64 now)
{
    return matchesFolded(folded(predicate), FoldedFacts::of(facts), now);
}

PredicateEngine::Match3 PredicateEngine::matches(const Criterion &criterion, const FileFacts &facts, qint64 now)
{
    return matchesFolded(folded(criterion), FoldedFacts::of(facts), now);
}

PredicateEngine::EvalResult PredicateEngine::eval(const FilePredicate &predicate,
                                                  const QList<FileRefRecord> &references,
                                                  const QHash<QString, UnderstandingFacts> &understandings,
                                                  const QHash<QString, SlotFacts> &slots,
                                                  const QHash<QString, QList<SlotFacts>> &placements, qint64 now)
{
    const FilePredicate foldedPredicate = folded(predicate);
    EvalResult result;
    for (const FileRefRecord &reference : references) {
        // Holds at least one entry, if only nullopt, so that a file without any slot is still
        // tested on its other facts.
        QList<std::optional<SlotFacts>> candidates;
        const QList<SlotFacts> placed = placements.value(reference.id);
        if (!placed.isEmpty()) {
            for (const SlotFacts &slot : placed)
                candidates.append(slot);
        } else {
            const auto slot = slots.constFind(reference.id);
            candidates.append(slot == slots.cend() ? std::nullopt : std::optional<SlotFacts>(*slot));
        }
        const auto understanding = understandings.constFind(reference.id);
        const std::optional<UnderstandingFacts> understood =
            understanding == understandings.cend() ? std::nullopt : std::optional<UnderstandingFacts>(*understanding);
        bool hit = false;
        bool unknown = false;
        // The whole predicate is tested against one placement at a time. A file in stage s1 of
        // block A and stage s2 of block B satisfies each slot criterion alone, but not an And of
        // the two, because no single placement meets both.
        for (const std::optional<SlotFacts> &candidate : candidates) {
            // Must be a named local: the folded facts point into it while they are matched.
            const FileFacts facts = FileFacts::of(reference, understood, candidate);
            const Match3 match = matchesFolded(foldedPredicate, FoldedFacts::of(facts), now);
            hit = hit || match == Match3::Hit;
            unknown = unknown || match == Match3::Unknown;
            if (hit)
                break;
        }
        // A file lands in at most one set per pass; a plain Miss is recorded in neither.
        if (hit)
            result.hits.insert(reference.id);
        else if (unknown)
            result.undetermined.insert(reference.id);
    }
    return result;
}

} // namespace zelvo
