#pragma once

#include "kit/base/error.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace zelvo {

/// What a text catalog's translation files leave undone. A catalog is the pair "<name>_en.ts" and
/// "<name>_zh-Hans.ts" in one folder (resources/i18n holds "kit" and "app"); its entries are the sources of either
/// file, named by their Chinese source text.
class TranslationCatalogAudit final
{
public:
    TranslationCatalogAudit() = delete;

    struct Report
    {
        QString catalog;
        /// The distinct sources of the two files.
        qsizetype entries = 0;
        /// Sources whose English form is missing, empty, or marked unfinished (or vanished or obsolete).
        QStringList withoutEnglish;
        /// Sources whose Chinese display form is missing or empty.
        QStringList withoutChinese;
        /// Sources with a form whose printf placeholders ("%@", "%1$lld", …) are not those of the source.
        QStringList placeholdersDiffer;
    };

    /// One message of a translation file, as written.
    struct Message
    {
        QString context;
        QString source;
        bool numerus = false;
        /// The translation's type: "unfinished", "vanished", "obsolete", or empty when finished.
        QString type;
        /// The translation, or each plural form of it.
        QStringList forms;
    };
    /// A translation file: its languages and its messages in file order.
    struct File
    {
        QString language;
        QString sourceLanguage;
        QList<Message> messages;
    };

    class ReadError final : public Error
    {
    public:
        ReadError(QString path, QString reason);
        const QString &path() const { return m_path; }

    private:
        QString m_path;
    };

    /// Reads one translation file. Throws ReadError when it is missing, cannot be read or is no well-formed
    /// catalog.
    static File readFile(const QString &path);
    /// The catalogs of `folder`: one for each name that has an "_en.ts" or a "_zh-Hans.ts" file, by name.
    static QStringList catalogNames(const QString &folder);
    /// Reads the catalog's two files; a missing file counts as one without any form. Throws ReadError when a file
    /// exists but cannot be read or is no well-formed catalog.
    static Report audit(const QString &folder, const QString &catalog);
    /// The printf placeholders of a text as "index:kind" ("2:@", "1:d") in order of index, then kind: a translation
    /// may reorder positional placeholders but uses the same arguments the same way. "%%" is no placeholder; "%d",
    /// "%ld" and "%lld" are one kind.
    static QStringList placeholders(const QString &text);
};

} // namespace zelvo
