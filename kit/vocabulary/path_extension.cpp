#include "kit/vocabulary/path_extension.h"

namespace zelvo {

QString pathExtension(const QString &path)
{
    qsizetype end = path.size();
    while (end > 0 && path.at(end - 1) == u'/')
        --end;
    const qsizetype slash = end > 0 ? path.lastIndexOf(u'/', end - 1) : -1;
    const QStringView name = QStringView(path).mid(slash + 1, end - slash - 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0 || dot == name.size() - 1)
        return {};
    return name.mid(dot + 1).toString();
}

} // namespace zelvo
