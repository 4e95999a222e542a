#pragma once

#include <nlohmann/json.hpp>

#include <initializer_list>

namespace zelvo::kitctl {

/// One field of `jsonObject`. The value is moved into the object (an initializer list holds its elements const).
struct JsonField
{
    const char *key;
    mutable nlohmann::json value;
};

/// The JSON object of these fields, as `json{{"key", value}, …}` makes it (a key given twice keeps its first
/// value). One call instead of the library's initializer-list constructor, which expands inline at every use and
/// made the files that print many objects slow to compile with the sanitizers.
nlohmann::json jsonObject(std::initializer_list<JsonField> fields);

} // namespace zelvo::kitctl
