/*
 * Keeps a section's hits in one of two forms, a stretch of a shared source that makes hits when
 * they are read or a plain list, and compares answers while making as few hits as it can. A set
 * source pointer decides the form, so sizes and reads follow it. Changing a compact list first
 * turns it into a plain one. Equality asks for a cheap verdict and reads ids, then whole hits,
 * only when there is none.
 */
#include "kit/search/cross_space_search_result.h"

namespace zelvo {

qsizetype CrossSpaceSearchResult::count() const
{
    qsizetype total = 0;
    for (const Section &section : sections)
        total += section.hits.size();
    return total;
}

CrossSpaceSearchResult::HitList::HitList(std::initializer_list<Hit> hits) : m_hits(hits)
{
}

CrossSpaceSearchResult::HitList::HitList(std::shared_ptr<const HitSource> source, qsizetype begin, qsizetype count)
    : m_source(std::move(source)), m_begin(begin), m_count(count)
{
    Q_ASSERT(m_source || count == 0);
    Q_ASSERT(begin >= 0 && count >= 0);
    // Without a source the size comes from the plain list, so a stray count must not linger beside
    // it.
    if (!m_source)
        m_count = 0;
}

CrossSpaceSearchResult::Hit CrossSpaceSearchResult::HitList::at(qsizetype place) const
{
    Q_ASSERT(place >= 0 && place < size());
    // `place` counts within this stretch: with `m_begin` 40, place 2 reads hit 42 of the source.
    return m_source ? m_source->hitAt(m_begin + place) : m_hits.at(place);
}

QString CrossSpaceSearchResult::HitList::idAt(qsizetype place) const
{
    Q_ASSERT(place >= 0 && place < size());
    return m_source ? m_source->idAt(m_begin + place) : m_hits.at(place).id;
}

void CrossSpaceSearchResult::HitList::makeHits()
{
    if (!m_source)
        return;
    // Gathered in a local list while the source is still held, so an exception from making a hit
    // leaves this list as it was.
    QList<Hit> hits;
    hits.reserve(m_count);
    for (qsizetype place = 0; place < m_count; ++place)
        hits.append(m_source->hitAt(m_begin + place));
    // From here on sizes and reads use the plain list. Copies hold their own pointer to the source
    // and stay compact.
    m_source.reset();
    m_begin = 0;
    m_count = 0;
    m_hits = std::move(hits);
}

void CrossSpaceSearchResult::HitList::append(const Hit &hit)
{
    makeHits();
    m_hits.append(hit);
}

void CrossSpaceSearchResult::HitList::replace(qsizetype place, const Hit &hit)
{
    Q_ASSERT(place >= 0 && place < size());
    makeHits();
    m_hits.replace(place, hit);
}

std::optional<bool> CrossSpaceSearchResult::HitList::cheaplyEqual(const HitList &a, const HitList &b)
{
    Q_ASSERT(a.size() == b.size());
    if (!a.m_source && !b.m_source)
        return a.m_hits == b.m_hits;
    if (a.m_source && b.m_source) {
        if (a.m_source == b.m_source && a.m_begin == b.m_begin)
            return true;
        // Two answers of one index compare by what they keep, without making their hits.
        return a.m_source->sameHits(a.m_begin, *b.m_source, b.m_begin, a.m_count);
    }
    return std::nullopt;
}

bool CrossSpaceSearchResult::HitList::knownEqual(const HitList &a, const HitList &b)
{
    // The sizes must be compared first, because the cheap comparison relies on them being equal.
    // An unknown verdict becomes false, so false does not prove a difference.
    return a.size() == b.size() && cheaplyEqual(a, b).value_or(false);
}

bool operator==(const CrossSpaceSearchResult::HitList &a, const CrossSpaceSearchResult::HitList &b)
{
    const qsizetype count = a.size();
    if (count != b.size())
        return false;
    if (const std::optional<bool> known = CrossSpaceSearchResult::HitList::cheaplyEqual(a, b))
        return *known;
    // Ids first, which compact hits give without making the hit: answers that differ mostly differ in them.
    for (qsizetype place = 0; place < count; ++place) {
        if (a.idAt(place) != b.idAt(place))
            return false;
    }
    // Equal ids do not settle it: the same file may carry another name, match or set of other
    // spaces.
    for (qsizetype place = 0; place < count; ++place) {
        if (a.at(place) != b.at(place))
            return false;
    }
    return true;
}

bool CrossSpaceSearchResult::knownEqual(const CrossSpaceSearchResult &a, const CrossSpaceSearchResult &b)
{
    if (a.sections.size() != b.sections.size())
        return false;
    for (qsizetype s = 0; s < a.sections.size(); ++s) {
        const Section &x = a.sections[s];
        const Section &y = b.sections[s];
        if (!(x.space == y.space) || !HitList::knownEqual(x.hits, y.hits))
            return false;
    }
    return true;
}

const CrossSpaceSearchResult &CrossSpaceSearchResult::empty()
{
    static const CrossSpaceSearchResult none;
    return none;
}

QString crossSpaceSearchFieldName(CrossSpaceSearchResult::Field field)
{
    using Field = CrossSpaceSearchResult::Field;
    // Without a default case a compiler can warn when a field is added but not named here.
    switch (field) {
    case Field::Name: return QStringLiteral("name");
    case Field::Directory: return QStringLiteral("directory");
    case Field::Tags: return QStringLiteral("tags");
    case Field::Entities: return QStringLiteral("entities");
    case Field::Purpose: return QStringLiteral("purpose");
    case Field::Topic: return QStringLiteral("topic");
    case Field::Summary: return QStringLiteral("summary");
    case Field::Note: return QStringLiteral("note");
    }
    Q_UNREACHABLE();
    return QString();
}

} // namespace zelvo
