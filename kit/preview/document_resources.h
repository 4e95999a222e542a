#pragma once

#include "kit/preview/preview_file_reader.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace zelvo {

/// What the private "zelvo-document" scheme serves for one document: the page itself at `documentURL`, and the files
/// of the document's own folder (and its subfolders) at the other addresses of the scheme, so that a page shows the
/// images and styles beside it and nothing else on the disk. Every answer is read bounded and off symbolic links that
/// lead outside the folder. Holds no open files; safe to use from any thread.
class DocumentResources final
{
public:
    /// The scheme and host of every address this serves.
    static constexpr const char *scheme = "zelvo-document";
    static constexpr const char *host = "preview";
    /// "zelvo-document://preview/__document__".
    static QUrl documentURL();

    /// `file` is the document's absolute path.
    explicit DocumentResources(QString file);

    const QString &file() const { return m_file; }
    /// The document's folder with symbolic links, "." and ".." resolved; empty when it cannot be resolved (then
    /// nothing but the document is served).
    const QString &root() const { return m_root; }

    /// A file chosen for a resource address: its resolved path and the identity it had when checked.
    struct Resource
    {
        QString path;
        PreviewFileReader::Identity identity;
    };

    /// The file a resource address names: the scheme and host must be this scheme's, the decoded path (query and
    /// fragment play no part) appended to the root must resolve to a regular file strictly inside the root. Throws
    /// `DocumentPreviewError` (BadRequest, Refused, Missing, NotRegularFile, Unreadable) otherwise.
    Resource resolve(const QUrl &url) const;
    /// `resolve` without the reason: nothing for every refusal.
    std::optional<Resource> resourceURL(const QUrl &url) const;

    struct Answer
    {
        QByteArray data;
        QByteArray mimeType;
    };

    /// What an address gets: the document's page (UTF-8, "text/html; charset=utf-8") when the path is the
    /// document's, whatever the scheme and host; else the resource's bytes with the MIME type of its extension.
    /// Throws `DocumentPreviewError` for every refusal and failed read. Reads the disk: never on the GUI thread.
    Answer answer(const QUrl &url) const;

    /// The MIME type of a file name's extension, "application/octet-stream" when it has none that is known.
    static QByteArray mimeTypeFor(const QString &path);

private:
    QString m_file;
    QString m_root;
};

} // namespace zelvo
