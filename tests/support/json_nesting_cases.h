#pragma once

#include <cstddef>
#include <string>

namespace zelvo::test {

/// One nesting every reader of JSON from outside is tried with: how deep the whole text nests, and whether the reader
/// must refuse it.
struct NestingCase
{
    const char *name;
    int depth;
    bool objects;
    bool refused;
};

/// 64 levels are read, 65 and 50,000 refused, of arrays and of objects alike.
inline constexpr NestingCase nestingCases[] = {
    {"arrays at 64", 64, false, false},         {"objects at 64", 64, true, false},
    {"arrays at 65", 65, false, true},          {"objects at 65", 65, true, true},
    {"arrays 50,000 deep", 50000, false, true}, {"objects 50,000 deep", 50000, true, true},
};

/// The number 1 inside `levels` arrays, or inside `levels` objects of one member "a".
inline std::string nestedValue(int levels, bool objects)
{
    std::string text;
    text.reserve(std::size_t(levels) * 5 + 1);
    for (int i = 0; i < levels; ++i)
        text += objects ? "{\"a\":" : "[";
    text += '1';
    text.append(std::size_t(levels), objects ? '}' : ']');
    return text;
}

} // namespace zelvo::test
