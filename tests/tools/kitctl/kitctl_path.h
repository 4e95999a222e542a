#pragma once

#include <QString>

namespace zelvo::test {

/// The kitctl executable built beside these tests.
QString kitctlPath();

} // namespace zelvo::test
