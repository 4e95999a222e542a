#include "tests/tools/kitctl/kitctl_path.h"

namespace zelvo::test {

QString kitctlPath()
{
    return QString::fromUtf8(ZELVO_KITCTL_PATH);
}

} // namespace zelvo::test
