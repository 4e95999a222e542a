#pragma once

#include <QString>

#include <string_view>

namespace zelvo {

/// The deepest nesting of objects and arrays accepted in JSON that comes from outside: a script, a command's input,
/// a model's reply. Deeper text is refused before it is parsed, so that no recursive copy, comparison or walk of the
/// parsed value can run out of stack.
inline constexpr int jsonNestingLimit = 64;

/// Whether the text opens no more than `limit` objects and arrays inside one another. Brackets inside strings do not
/// count. Text that is not JSON is not judged here beyond its brackets: its parser refuses it.
bool jsonNestingWithin(std::string_view utf8, int limit = jsonNestingLimit);

/// The refusal every reader gives for such text: "JSON nested deeper than 64 levels".
QString jsonNestingRefusal(int limit = jsonNestingLimit);

} // namespace zelvo
