#pragma once

#include <QtGlobal>

#include <optional>
#include <utility>

namespace zelvo {

/// A value worked out of one published snapshot, kept with the number of the publication it describes (the
/// publisher's count of stored snapshots). It serves only while that publication is the current one: a value kept for
/// any other count is worked out again at the next call.
template<typename T>
class PublicationMemo
{
public:
    /// The value kept for `publication`, or `make()`'s, kept for it now.
    template<typename Make>
    const T &get(qint64 publication, Make &&make)
    {
        if (!m_value || m_publication != publication) {
            m_value.emplace(std::forward<Make>(make)());
            m_publication = publication;
        }
        return *m_value;
    }

    /// Keeps `value` for `publication` (one worked out elsewhere of that very snapshot).
    void set(qint64 publication, T value)
    {
        m_value.emplace(std::move(value));
        m_publication = publication;
    }

    /// The value kept holds for `publication` too (a later one that left what it was made of as it was).
    void holdFor(qint64 publication)
    {
        Q_ASSERT(m_value);
        m_publication = publication;
    }

    /// Whether a value is kept for `publication`.
    bool holds(qint64 publication) const { return m_value && m_publication == publication; }

private:
    std::optional<T> m_value;
    qint64 m_publication = -1;
};

} // namespace zelvo
