#include "kit/fileops/file_system.h"

#include <cstring>

namespace zelvo {

QString fileErrorDescription(int code)
{
    char buffer[256] = {};
    // The GNU strerror_r returns the text, which may or may not be the buffer.
    const char *text = strerror_r(code, buffer, sizeof buffer);
    return QString::fromLocal8Bit(text);
}

} // namespace zelvo
