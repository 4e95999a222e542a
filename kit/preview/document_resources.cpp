#include "kit/preview/document_resources.h"

#include "kit/preview/document_preview.h"
#include "kit/preview/document_preview_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

#include <cerrno>
#include <cstdlib>

namespace zelvo {

namespace {

using Case = DocumentPreviewError::Case;

const QString kDocumentPath = QStringLiteral("/__document__");

/// The real path, or nothing with the errno of the failure.
std::optional<QString> tryRealPath(const QString &path, int *code)
{
    const QByteArray encoded = QFile::encodeName(path);
    char *resolved = ::realpath(encoded.constData(), nullptr);
    if (!resolved) {
        *code = errno;
        return std::nullopt;
    }
    QString result = QFile::decodeName(resolved);
    std::free(resolved);
    return result;
}

/// Whether `path` lies strictly below `root` (the folder itself is not below it).
bool isInside(const QString &path, const QString &root)
{
    const QString prefix = root.endsWith(u'/') ? root : root + u'/';
    return path.size() > prefix.size() && path.startsWith(prefix);
}

} // namespace

QUrl DocumentResources::documentURL()
{
    return QUrl(QStringLiteral("zelvo-document://preview/__document__"));
}

DocumentResources::DocumentResources(QString file)
    : m_file(std::move(file))
{
    Q_ASSERT(QFileInfo(m_file).isAbsolute());
    int code = 0;
    const QString folder = QFileInfo(m_file).absolutePath();
    if (!folder.contains(QChar(0)))
        m_root = tryRealPath(folder, &code).value_or(QString());
}

DocumentResources::Resource DocumentResources::resolve(const QUrl &url) const
{
    if (!url.isValid() || url.isEmpty())
        throw DocumentPreviewError(Case::BadRequest, url.toString());
    if (url.scheme() != QLatin1String(scheme) || url.host() != QLatin1String(host) || m_root.isEmpty())
        throw DocumentPreviewError(Case::Refused, url.toString());
    QString path = url.path(QUrl::FullyDecoded);
    if (path.contains(QChar(0)))
        throw DocumentPreviewError(Case::BadRequest, url.toString());
    if (!path.startsWith(u'/'))
        path.prepend(u'/');
    const QString candidate = m_root + path;
    // Refused before the disk is asked, so that whether a file outside the folder exists is never told.
    if (!isInside(QDir::cleanPath(candidate), m_root))
        throw DocumentPreviewError(Case::Refused, candidate);
    int code = 0;
    const std::optional<QString> resolved = tryRealPath(candidate, &code);
    if (!resolved) {
        throw DocumentPreviewError(code == ENOENT || code == ENOTDIR ? Case::Missing : Case::Unreadable, candidate,
                                   code);
    }
    // Made on the fully resolved path: a link inside the folder that leads out of it is refused.
    if (!isInside(*resolved, m_root))
        throw DocumentPreviewError(Case::Refused, candidate);
    return {*resolved, PreviewFileReader::identify(*resolved)};
}

std::optional<DocumentResources::Resource> DocumentResources::resourceURL(const QUrl &url) const
{
    try {
        return resolve(url);
    } catch (const DocumentPreviewError &) {
        return std::nullopt;
    }
}

DocumentResources::Answer DocumentResources::answer(const QUrl &url) const
{
    if (!url.isValid() || url.isEmpty())
        throw DocumentPreviewError(Case::BadRequest, url.toString());
    if (url.path(QUrl::FullyDecoded) == kDocumentPath)
        return {DocumentPreview::html(m_file).toUtf8(), QByteArrayLiteral("text/html; charset=utf-8")};
    const Resource resource = resolve(url);
    return {PreviewFileReader::read(resource.path, resource.identity), mimeTypeFor(resource.path)};
}

QByteArray DocumentResources::mimeTypeFor(const QString &path)
{
    // Thread-safe: the database may be used from any thread.
    const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault())
        return QByteArrayLiteral("application/octet-stream");
    return type.name().toUtf8();
}

} // namespace zelvo
