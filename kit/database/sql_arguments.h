#pragma once

#include "kit/database/sql_value.h"

#include <QString>

#include <initializer_list>
#include <utility>
#include <vector>

namespace zelvo {

using SqlArguments = std::vector<SqlValue>;
/// Named arguments: the name as written in the statement, with its colon (":sid").
/// A type of its own (not a plain vector) so that a braced list of values never reads as named arguments.
class SqlNamedArguments
{
public:
    using Entry = std::pair<QString, SqlValue>;
    SqlNamedArguments() = default;
    SqlNamedArguments(std::initializer_list<Entry> entries) : m_entries(entries) {}
    void append(QString name, SqlValue value) { m_entries.emplace_back(std::move(name), std::move(value)); }
    auto begin() const { return m_entries.begin(); }
    auto end() const { return m_entries.end(); }
    bool isEmpty() const { return m_entries.empty(); }

private:
    std::vector<Entry> m_entries;
};

} // namespace zelvo
