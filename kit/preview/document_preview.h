#pragma once

#include <QByteArray>
#include <QString>

namespace zelvo {

/// Turns one local document into the single HTML page the document web view shows, with the Content-Security-Policy
/// that goes with it. Markdown ("md", "markdown", any letter case) is converted with cmark-gfm below a rendering of
/// its front matter, inside an article with a stylesheet of its own; every other document is shown unchanged after
/// the injected head. Nothing is cached; every call reads the file again.
class DocumentPreview final
{
public:
    DocumentPreview() = delete;

    enum class Kind { Markdown, Raw };

    /// The kind a path's extension gives (compared lower-cased).
    static Kind kind(const QString &path);

    /// The complete page for the file at `path`. Throws `DocumentPreviewError` when the file cannot be read, is not a
    /// regular file, is larger than the preview reads, or is not text (UTF-8 with or without a byte-order mark, or
    /// UTF-16 with one).
    static QString html(const QString &path);

    /// The page for a document text already read, as `html` builds it.
    static QString html(const QString &text, Kind kind);

    /// The Content-Security-Policy of the page. No kind loads anything from the network: images come only from the
    /// document's folder or data URLs.
    static QString contentPolicy(const QString &path);

    /// The HTML cmark-gfm renders for a Markdown text (table, strikethrough, autolink, tagfilter and tasklist
    /// extensions; raw HTML and unsafe links left out), or an empty text.
    static QString markdownHTML(const QString &markdown);

    /// Decodes a document's bytes: UTF-8 (with or without a byte-order mark) or UTF-16 with a byte-order mark.
    /// Throws NotText, naming `path`, for anything else.
    static QString decodeText(const QByteArray &bytes, const QString &path);

    /// The stylesheet of Markdown pages.
    static QString markdownStyle();
};

} // namespace zelvo
