#include "kit/preview/document_preview.h"

#include "kit/preview/document_preview_error.h"
#include "kit/preview/markdown_front_matter.h"
#include "kit/preview/preview_file_reader.h"

#include <QFile>
#include <QStringDecoder>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

namespace zelvo {

namespace {

/// Registers cmark-gfm's core extensions once per process, before the first conversion; safe when first calls race.
void ensureExtensionsRegistered()
{
    static const bool registered = [] {
        cmark_gfm_core_extensions_ensure_registered();
        return true;
    }();
    (void)registered;
}

constexpr const char *kExtensionNames[] = {"table", "strikethrough", "autolink", "tagfilter", "tasklist"};

struct ParserFree
{
    void operator()(cmark_parser *parser) const { cmark_parser_free(parser); }
};
struct NodeFree
{
    void operator()(cmark_node *node) const { cmark_node_free(node); }
};

/// The real path of `path`, or the error realpath gives.
QString realPath(const QString &path)
{
    const QByteArray encoded = QFile::encodeName(path);
    if (encoded.isEmpty() || encoded.contains('\0'))
        throw DocumentPreviewError(DocumentPreviewError::Case::BadRequest, path);
    char *resolved = ::realpath(encoded.constData(), nullptr);
    if (!resolved) {
        const int code = errno;
        throw DocumentPreviewError(code == ENOENT || code == ENOTDIR ? DocumentPreviewError::Case::Missing
                                                                     : DocumentPreviewError::Case::Unreadable,
                                   path, code);
    }
    const QString result = QFile::decodeName(resolved);
    std::free(resolved);
    return result;
}

QString lowerExtension(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    const QStringView name = QStringView(path).sliced(slash + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    // A leading dot names a hidden file, not an extension.
    if (dot <= 0)
        return {};
    return name.sliced(dot + 1).toString().toLower();
}

} // namespace

DocumentPreview::Kind DocumentPreview::kind(const QString &path)
{
    const QString extension = lowerExtension(path);
    return extension == u"md" || extension == u"markdown" ? Kind::Markdown : Kind::Raw;
}

QString DocumentPreview::decodeText(const QByteArray &bytes, const QString &path)
{
    QStringConverter::Encoding encoding = QStringConverter::Utf8;
    if (bytes.startsWith("\xFF\xFE"))
        encoding = QStringConverter::Utf16LE;
    else if (bytes.startsWith("\xFE\xFF"))
        encoding = QStringConverter::Utf16BE;
    // An initial byte-order mark is dropped; stateless, so a sequence cut off at the end is an error.
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    // The UTF-16 decoder leaves a lone last byte out without an error.
    const bool cutUnit = encoding != QStringConverter::Utf8 && bytes.size() % 2 != 0;
    if (decoder.hasError() || cutUnit)
        throw DocumentPreviewError(DocumentPreviewError::Case::NotText, path);
    return text;
}

QString DocumentPreview::html(const QString &path)
{
    // The document itself may be reached through a link; what is read is the file it named when checked.
    const QString resolved = realPath(path);
    const PreviewFileReader::Identity identity = PreviewFileReader::identify(resolved);
    const QByteArray bytes = PreviewFileReader::read(resolved, identity);
    return html(decodeText(bytes, path), kind(path));
}

QString DocumentPreview::html(const QString &text, Kind kind)
{
    QString body;
    if (kind == Kind::Markdown) {
        const MarkdownFrontMatter::Split split = MarkdownFrontMatter::split(text);
        body = QStringLiteral("<article>") + MarkdownFrontMatter::html(split.frontMatter) + markdownHTML(split.body)
               + QStringLiteral("</article>");
    } else {
        body = text;
    }
    // The policy is the same for every kind; the path only picks the kind, which no longer changes it.
    QString page = QStringLiteral("<meta charset=\"utf-8\"><meta http-equiv=\"Content-Security-Policy\" content=\"")
                   + contentPolicy(QString())
                   + QStringLiteral("\">\n<meta name=\"color-scheme\" content=\"light dark\">\n"
                                    // The page paints its scheme's background itself: the view behind it shows the
                                    // application's look, which the engine's scheme may not follow.
                                    "<style>html { color-scheme: light dark; background: Canvas; } "
                                    "* { -webkit-user-modify: read-only !important; }\n");
    if (kind == Kind::Markdown)
        page += markdownStyle();
    page += QStringLiteral("</style>\n");
    page += body;
    return page;
}

QString DocumentPreview::contentPolicy(const QString &path)
{
    Q_UNUSED(path);
    // No remote loads for any kind: a previewed file must not make network requests, nor reveal that it was opened.
    return QStringLiteral("default-src 'none'; script-src 'none'; style-src 'unsafe-inline' zelvo-document:; "
                          "img-src zelvo-document: data:; font-src zelvo-document: data:; frame-src 'none'; "
                          "object-src 'none'; form-action 'none'; base-uri zelvo-document:");
}

QString DocumentPreview::markdownHTML(const QString &markdown)
{
    ensureExtensionsRegistered();
    const std::unique_ptr<cmark_parser, ParserFree> parser(cmark_parser_new(CMARK_OPT_DEFAULT));
    if (!parser)
        return {};
    for (const char *name : kExtensionNames) {
        if (cmark_syntax_extension *extension = cmark_find_syntax_extension(name))
            cmark_parser_attach_syntax_extension(parser.get(), extension);
    }
    const QByteArray utf8 = markdown.toUtf8();
    cmark_parser_feed(parser.get(), utf8.constData(), size_t(utf8.size()));
    const std::unique_ptr<cmark_node, NodeFree> document(cmark_parser_finish(parser.get()));
    if (!document)
        return {};
    char *rendered
        = cmark_render_html(document.get(), CMARK_OPT_DEFAULT, cmark_parser_get_syntax_extensions(parser.get()));
    if (!rendered)
        return {};
    QString result = QString::fromUtf8(rendered);
    cmark_get_default_mem_allocator()->free(rendered);
    return result;
}

QString DocumentPreview::markdownStyle()
{
    // System colour keywords and mixes of them, so the page follows the declared light or dark scheme. The engine we
    // ship (Chromium of Qt 6.4) knows no color-mix() and keeps LinkText dark blue in the dark scheme: each mix is
    // preceded by a translucent grey that reads on either background, and dark pages get a lighter link colour.
    return QStringLiteral(
        "body { font: 1rem system-ui, sans-serif; color: CanvasText; background: Canvas;\n"
        "  line-height: 1.6; margin: 16.0px; overflow-wrap: anywhere; }\n"
        "article { max-width: 72ch; margin: auto; }\n"
        "pre, code { font-family: ui-monospace, monospace; }\n"
        "pre { padding: 1em; overflow-x: auto; background: rgba(128, 128, 128, .14);\n"
        "  background: color-mix(in srgb, CanvasText 7%, Canvas); }\n"
        "pre code { white-space: pre; } img { max-width: 100%; height: auto; }\n"
        "table { border-collapse: collapse; display: block; max-width: 100%; overflow-x: auto; }\n"
        "th, td { border: 1px solid GrayText; padding: .4em .7em; }\n"
        "blockquote { margin-left: 0; padding-left: 1em; border-left: 3px solid GrayText; }\n"
        "a { color: LinkText; } h1, h2, h3 { line-height: 1.25; }\n"
        ".fm { margin: 0 0 1.2em; padding: .5em .8em; border-radius: 6.0px;\n"
        "  background: rgba(128, 128, 128, .08); background: color-mix(in srgb, CanvasText 4%, Canvas);\n"
        "  border: 1px solid rgba(128, 128, 128, .25); border: 1px solid color-mix(in srgb, CanvasText 10%, Canvas);\n"
        "  font-size: .88em; line-height: 1.45; }\n"
        ".fm-hd { font-size: .85em; font-weight: 600; color: GrayText; letter-spacing: .02em; margin-bottom: .35em; }\n"
        ".fm dl { display: grid; grid-template-columns: max-content 1fr; gap: .25em 1em; margin: 0; }\n"
        ".fm dt { color: GrayText; } .fm dd { margin: 0; min-width: 0; overflow-wrap: anywhere; }\n"
        ".fm-empty { color: GrayText; }\n"
        ".fm-chip { display: inline-block; padding: 0 .45em; margin: 0 .25em .15em 0;\n"
        "  border-radius: 6.0px; background: rgba(128, 128, 128, .18);\n"
        "  background: color-mix(in srgb, CanvasText 8%, Canvas); }\n"
        ".fm-raw pre { margin: 0; padding: 0; background: none; overflow-x: visible;\n"
        "  font-family: ui-monospace, monospace; white-space: pre-wrap; overflow-wrap: anywhere; }\n"
        "@media (max-width: 480px) {\n"
        "  .fm dl { grid-template-columns: 1fr; gap: 0; }\n"
        "  .fm dt { margin-top: .35em; font-size: .92em; } .fm dt:first-child { margin-top: 0; }\n"
        "}\n"
        "@media (prefers-color-scheme: dark) { a { color: #8ab4f8; } }");
}

} // namespace zelvo
