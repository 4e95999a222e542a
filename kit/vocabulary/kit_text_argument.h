#pragma once

#include <QString>

#include <variant>

namespace zelvo {

/// One argument of a core text: a name fills "%@", a count fills "%lld" or "%d".
using KitTextArgument = std::variant<QString, qint64>;

} // namespace zelvo
