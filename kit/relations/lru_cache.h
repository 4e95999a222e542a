#pragma once

#include <QHash>

#include <cstddef>
#include <list>
#include <optional>
#include <utility>

namespace zelvo {

/// A map of bounded size that forgets its least recently used entry first. Not synchronised: its owner guards it.
template<typename Key, typename Value>
class LruCache
{
public:
    explicit LruCache(std::size_t capacity) : m_capacity(capacity) {}

    std::size_t size() const { return m_order.size(); }
    std::size_t capacity() const { return m_capacity; }

    /// Shrinks the cache to the new capacity at once (0 keeps nothing).
    void setCapacity(std::size_t capacity)
    {
        m_capacity = capacity;
        trim();
    }

    /// The value, made the most recently used; nothing when absent.
    std::optional<Value> get(const Key &key)
    {
        const auto found = m_index.constFind(key);
        if (found == m_index.constEnd())
            return std::nullopt;
        m_order.splice(m_order.begin(), m_order, *found);
        return (*found)->second;
    }

    /// Inserts or replaces the value and makes it the most recently used.
    void insert(const Key &key, Value value)
    {
        const auto found = m_index.constFind(key);
        if (found != m_index.constEnd()) {
            (*found)->second = std::move(value);
            m_order.splice(m_order.begin(), m_order, *found);
            return;
        }
        m_order.emplace_front(key, std::move(value));
        m_index.insert(key, m_order.begin());
        trim();
    }

    void clear()
    {
        m_order.clear();
        m_index.clear();
    }

private:
    using Entries = std::list<std::pair<Key, Value>>;

    void trim()
    {
        while (m_order.size() > m_capacity) {
            m_index.remove(m_order.back().first);
            m_order.pop_back();
        }
    }

    std::size_t m_capacity;
    Entries m_order;
    QHash<Key, typename Entries::iterator> m_index;
};

} // namespace zelvo
