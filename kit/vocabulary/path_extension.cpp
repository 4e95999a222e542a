#include "kit/vocabulary/path_extension.h"

namespace zelvo {

namespace {

/// The last path component, trailing slashes ignored.
QStringView lastComponent(const QString &path)
{
    qsizetype end = path.size();
    while (end > 0 && path.at(end - 1) == u'/')
        --end;
    const qsizetype slash = end > 0 ? path.lastIndexOf(u'/', end - 1) : -1;
    return QStringView(path).mid(slash + 1, end - slash - 1);
}

/// Position of the dot that starts the extension in `name`, or -1 when the name has no extension.
qsizetype extensionDot(QStringView name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0 || dot == name.size() - 1)
        return -1;
    return dot;
}

} // namespace

QString pathExtension(const QString &path)
{
    const QStringView name = lastComponent(path);
    const qsizetype dot = extensionDot(name);
    return dot < 0 ? QString() : name.mid(dot + 1).toString();
}

QString pathBaseName(const QString &path)
{
    const QStringView name = lastComponent(path);
    const qsizetype dot = extensionDot(name);
    return (dot < 0 ? name : name.left(dot)).toString();
}

} // namespace zelvo
