#include "kit/fileref/file_name_decoding.h"

#include "kit/base/log.h"

#include <QFile>

namespace zelvo::FileNameDecoding {

std::optional<QString> decode(const QByteArray &name)
{
    // ASCII reads the same in every encoding a file system name may use, and comes back to the same bytes.
    char any = 0;
    for (const char byte : name)
        any |= byte;
    if ((any & 0x80) == 0)
        return QString::fromLatin1(name);
    QString text = QFile::decodeName(name);
    // Invalid bytes decode to U+FFFD, which encodes to other bytes: the path would name another entry, or none.
    if (QFile::encodeName(text) != name)
        return std::nullopt;
    return text;
}

void logSkipped(const char *sourceTag, const QString &folder, int count)
{
    if (count <= 0)
        return;
    qCWarning(lcFileRefs).noquote() << QStringLiteral("[%1] %2 entr%3 in %4 passed over: the name is not valid UTF-8")
                                           .arg(QLatin1String(sourceTag))
                                           .arg(count)
                                           .arg(count == 1 ? QStringLiteral("y") : QStringLiteral("ies"))
                                           .arg(folder);
}

} // namespace zelvo::FileNameDecoding
