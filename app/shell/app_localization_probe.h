#pragma once

#include <QMap>
#include <QString>

namespace zelvo {

/// The second application table of the sample-text dump: settings, the start-up failure, space editor and list,
/// outline and history, search results, open-source notices, first use, and the core library's generated names,
/// operation history and timeline texts, with three facts of the installation (the Markdown notice, the language
/// code and the hour-cycle agreement of the text contexts).
class AppLocalizationProbe final
{
public:
    AppLocalizationProbe() = delete;

    /// Always the same 82 keys. No side effects.
    static QMap<QString, QString> snapshot();
    /// "bundled" when the notices catalog in `resourceFolder` lists the Markdown library with a notice that names
    /// "houdini.h"; "missing" otherwise, whatever failed (no catalog, no entry, unreadable notice).
    static QString markdownNotice(const QString &resourceFolder);
    /// The identifier under which the notices catalog lists the Markdown library.
    static constexpr const char *markdownNoticeId = "cmark-gfm";
};

} // namespace zelvo
