#pragma once

// The table behind each enumeration's pair of functions to and from its stored name. Include from .cpp files.

#include <QString>

#include <array>
#include <optional>
#include <utility>

namespace zelvo {

template<typename Enum, std::size_t Count>
struct EnumNames
{
    std::array<std::pair<Enum, const char *>, Count> entries;

    /// The stored name, a literal that lives as long as the program (empty for an unknown value).
    QLatin1StringView toLatin1(Enum value) const
    {
        for (const auto &[candidate, name] : entries) {
            if (candidate == value)
                return QLatin1StringView(name);
        }
        return {};
    }

    QString toText(Enum value) const
    {
        for (const auto &[candidate, name] : entries) {
            if (candidate == value)
                return QString::fromLatin1(name);
        }
        return {};
    }

    /// Exact, case-sensitive match; nothing for any other text.
    std::optional<Enum> fromText(QStringView text) const
    {
        for (const auto &[candidate, name] : entries) {
            if (text == QLatin1String(name))
                return candidate;
        }
        return std::nullopt;
    }
};

template<typename Enum, typename... Entries>
constexpr auto makeEnumNames(Entries... entries)
{
    return EnumNames<Enum, sizeof...(Entries)>{{{entries...}}};
}

} // namespace zelvo
