#pragma once

#include <QByteArray>

#include <nlohmann/json_fwd.hpp>

namespace zelvo {

/// The one reader of JSON text that a model wrote (replies, tool parameters, predicates). It refuses what an
/// ordinary parser lets through: a key repeated in one object (`Malformed`, rather than keeping the last) and
/// nesting beyond 64 levels (`DataCorrupted`, before the value is built, so that no recursive reader can overflow
/// the stack on it). Text that is not JSON, including a lone surrogate or bytes that are not UTF-8, is `Malformed`.
/// Every failure is a `StrictJsonError`.
///
/// Numbers are judged by the digits as written: a number whose value is a signed 64-bit integer is stored as one,
/// also when it is written with a fraction or exponent ("1.0", "1e2", "9007199254740993.0"). A larger whole number
/// without fraction stays unsigned (readers of integers refuse it as out of range); every other number is a double.
namespace StrictJsonReader {

nlohmann::json parse(const QByteArray &utf8);

} // namespace StrictJsonReader

} // namespace zelvo
