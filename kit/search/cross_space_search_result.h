#pragma once

#include "kit/database/file_type.h"

#include <QList>
#include <QString>

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>

namespace zelvo {

/// The hits of a search across spaces, one section per space, in the order of the space list with archived spaces
/// last. Each file is listed once, in the section of the first listed space that holds it.
struct CrossSpaceSearchResult
{
    struct Space
    {
        QString id;
        QString name;
        std::optional<QString> color;
        bool isArchived = false;

        friend bool operator==(const Space &, const Space &) = default;
    };

    /// The searchable fields, in their order of priority.
    enum class Field { Name, Directory, Tags, Entities, Purpose, Topic, Summary, Note };

    /// The first field that matched, with its text as shown.
    struct Match
    {
        Field field = Field::Name;
        QString text;

        friend bool operator==(const Match &, const Match &) = default;
    };

    struct Hit
    {
        /// The file reference's id.
        QString id;
        QString name;
        /// The name of the folder that holds the file.
        QString directory;
        FileType fileType = FileType::Other;
        bool isDirectory = false;
        /// The other spaces that also hold the file, in list order, without the section's own.
        QList<Space> otherSpaces;
        std::optional<Match> match;

        friend bool operator==(const Hit &, const Hit &) = default;
    };

    /// Where a search keeps the hits of its answer until they are read.
    class HitSource
    {
    public:
        virtual ~HitSource() = default;
        /// The hit at `place` among all the source's hits.
        virtual Hit hitAt(qsizetype place) const = 0;
        /// The id of the hit at `place`, without making the hit.
        virtual QString idAt(qsizetype place) const = 0;
        /// Whether the `count` hits from `begin` on are those of `other` from `otherBegin` on; nothing when that
        /// cannot be told without making the hits.
        virtual std::optional<bool> sameHits(qsizetype begin, const HitSource &other, qsizetype otherBegin,
                                             qsizetype count) const = 0;
    };

    /// The ranked hits of a section. A search keeps them compact (a stretch of its source) and makes a hit only when
    /// it is read, so that neither a keystroke's answer nor its release costs more as hits nobody reads grow; hits
    /// added one by one are kept as they are. Copies share the hits.
    class HitList
    {
    public:
        class const_iterator
        {
        public:
            using iterator_category = std::forward_iterator_tag;
            using value_type = Hit;
            using difference_type = std::ptrdiff_t;
            using pointer = void;
            using reference = Hit;

            const_iterator() = default;
            const_iterator(const HitList *list, qsizetype place) : m_list(list), m_place(place) {}
            Hit operator*() const { return m_list->at(m_place); }
            const_iterator &operator++()
            {
                ++m_place;
                return *this;
            }
            const_iterator operator++(int)
            {
                const_iterator before = *this;
                ++m_place;
                return before;
            }
            friend bool operator==(const const_iterator &a, const const_iterator &b)
            {
                return a.m_list == b.m_list && a.m_place == b.m_place;
            }

        private:
            const HitList *m_list = nullptr;
            qsizetype m_place = 0;
        };
        using iterator = const_iterator;
        using value_type = Hit;
        using size_type = qsizetype;

        HitList() = default;
        HitList(std::initializer_list<Hit> hits);
        /// The `count` hits of `source` from `begin` on.
        HitList(std::shared_ptr<const HitSource> source, qsizetype begin, qsizetype count);

        qsizetype size() const { return m_source ? m_count : m_hits.size(); }
        bool isEmpty() const { return size() == 0; }
        /// Made afresh on every call when the hits are compact.
        Hit at(qsizetype place) const;
        Hit operator[](qsizetype place) const { return at(place); }
        Hit front() const { return at(0); }
        /// The id of the hit at `place`: cheap also for compact hits.
        QString idAt(qsizetype place) const;
        const_iterator begin() const { return const_iterator(this, 0); }
        const_iterator end() const { return const_iterator(this, size()); }

        /// Adds a hit at the end; compact hits are made first.
        void append(const Hit &hit);
        /// Puts `hit` at `place`; compact hits are made first.
        void replace(qsizetype place, const Hit &hit);

        friend bool operator==(const HitList &a, const HitList &b);
        /// Whether `a` and `b` hold the same hits, where that is known without making compact hits (copies, answers
        /// of one index, hits kept as they are); false otherwise, also for equal answers of two loads of an index.
        static bool knownEqual(const HitList &a, const HitList &b);

    private:
        /// Whether `a` and `b` of the same size hold the same hits, when that is known without making compact hits.
        static std::optional<bool> cheaplyEqual(const HitList &a, const HitList &b);

        /// Turns compact hits into hits kept as they are.
        void makeHits();

        std::shared_ptr<const HitSource> m_source;
        qsizetype m_begin = 0;
        qsizetype m_count = 0;
        /// The hits when there is no source.
        QList<Hit> m_hits;
    };

    struct Section
    {
        Space space;
        /// Ranked; never empty.
        HitList hits;

        friend bool operator==(const Section &, const Section &) = default;
    };

    QList<Section> sections;

    /// The number of hits over all sections.
    qsizetype count() const;
    /// As `==` where its sections' hits are `HitList::knownEqual`: for the GUI thread, which would rather show an
    /// equal answer again than compare tens of thousands of hits of two loads of the index.
    static bool knownEqual(const CrossSpaceSearchResult &a, const CrossSpaceSearchResult &b);
    static const CrossSpaceSearchResult &empty();

    friend bool operator==(const CrossSpaceSearchResult &, const CrossSpaceSearchResult &) = default;
};

/// "name", "directory", "tags", …
QString crossSpaceSearchFieldName(CrossSpaceSearchResult::Field field);

} // namespace zelvo
