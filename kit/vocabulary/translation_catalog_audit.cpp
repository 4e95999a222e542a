/*
 * Parses translation files with a stream reader and compares the two files of a catalog source by
 * source. An audit loads both into maps keyed by source text, merges the keys into one sorted list
 * and tests each key against both maps for missing forms and differing placeholders. Files are
 * read afresh on each call and no state is kept between calls. A file that exists but cannot be
 * parsed ends the audit with an exception, whereas an absent one is an empty map.
 */
#include "kit/vocabulary/translation_catalog_audit.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <algorithm>
#include <map>
#include <utility>

namespace zelvo {

namespace {

constexpr const char *auditEnglishSuffix = "_en.ts";
constexpr const char *auditChineseSuffix = "_zh-Hans.ts";

struct AuditEntry
{
    /// Marked "unfinished", "vanished" or "obsolete".
    bool unfinished = false;
    // One text for a plain message, one for each plural form of a numerus message; empty if the
    // message has no translation element.
    QStringList forms;
};

using AuditEntries = std::map<QString, AuditEntry>;

// Expects the reader on the start tag of a message and leaves it on the matching end tag, so the
// loop in readFile can go on from there. The numerus attribute must be read before the first
// readNext(), which moves the reader off that tag.
TranslationCatalogAudit::Message auditReadMessage(QXmlStreamReader &xml, const QString &context)
{
    TranslationCatalogAudit::Message message;
    message.context = context;
    message.numerus = xml.attributes().value(QLatin1StringView("numerus")) == u"yes";
    // atEnd() also turns true on a parse error, so a truncated message ends the loop; readFile
    // then reports the error.
    while (!xml.atEnd() && !(xml.isEndElement() && xml.name() == u"message")) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == u"source") {
            message.source = xml.readElementText();
        } else if (xml.name() == u"translation") {
            message.type = xml.attributes().value(QLatin1StringView("type")).toString();
            // A numerus translation holds child elements, which readElementText() would raise as
            // an error. Its text is therefore left alone here, and the loop descends to each
            // numerusform.
            if (!message.numerus)
                message.forms.append(xml.readElementText());
        } else if (xml.name() == u"numerusform") {
            message.forms.append(xml.readElementText());
        }
    }
    return message;
}

/// The entries of one translation file by source; none when it does not exist.
AuditEntries auditReadEntries(const QString &path)
{
    AuditEntries entries;
    if (!QFile::exists(path))
        return entries;
    // Entries are keyed by source alone, without the context: when a source occurs twice in a
    // file, the later message replaces the earlier one.
    for (TranslationCatalogAudit::Message &message : TranslationCatalogAudit::readFile(path).messages)
        entries[message.source] = {!message.type.isEmpty(), std::move(message.forms)};
    return entries;
}

// False for an unknown source, for one without forms and for one with a single empty plural form.
// With `finishedOnly`, a message with any type set fails as well, even if its text is complete.
bool auditHasEveryForm(const AuditEntries &entries, const QString &source, bool finishedOnly)
{
    const auto found = entries.find(source);
    if (found == entries.end() || found->second.forms.isEmpty() || (finishedOnly && found->second.unfinished))
        return false;
    for (const QString &form : found->second.forms) {
        if (form.isEmpty())
            return false;
    }
    return true;
}

// A source absent from this file passes, since auditHasEveryForm already reports it as missing.
// Each plural form is compared by itself, so one that leaves out the count fails the whole source.
bool auditFormsKeepPlaceholders(const AuditEntries &entries, const QString &source)
{
    const auto found = entries.find(source);
    if (found == entries.end())
        return true;
    const QStringList expected = TranslationCatalogAudit::placeholders(source);
    for (const QString &form : found->second.forms) {
        // An empty form is counted as missing, not as one that drops the placeholders.
        if (!form.isEmpty() && TranslationCatalogAudit::placeholders(form) != expected)
            return false;
    }
    return true;
}

} // namespace

// The base class is initialized before m_path, so the message is built from `path` before the move
// empties it.
TranslationCatalogAudit::ReadError::ReadError(QString path, QString reason)
    : Error(QStringLiteral("cannot read the catalog %1: %2").arg(path, reason))
    , m_path(std::move(path))
{
}

TranslationCatalogAudit::File TranslationCatalogAudit::readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ReadError(path, file.errorString());
    File result;
    QXmlStreamReader xml(&file);
    bool sawCatalog = false;
    QString context;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == u"TS") {
            sawCatalog = true;
            result.language = xml.attributes().value(QLatin1StringView("language")).toString();
            result.sourceLanguage = xml.attributes().value(QLatin1StringView("sourcelanguage")).toString();
        } else if (xml.name() == u"name") {
            context = xml.readElementText();
        } else if (xml.name() == u"message") {
            result.messages.append(auditReadMessage(xml, context));
        }
    }
    // The loop ends the same way on a parse error as at the end of the document, so this check
    // keeps a partly read file from being returned as complete.
    if (xml.hasError())
        throw ReadError(path, xml.errorString());
    if (!sawCatalog)
        throw ReadError(path, QStringLiteral("no <TS> element"));
    return result;
}

QStringList TranslationCatalogAudit::catalogNames(const QString &folder)
{
    QStringList names;
    const QStringList files = QDir(folder).entryList({QStringLiteral("*.ts")}, QDir::Files, QDir::Name);
    for (const QString &file : files) {
        for (const char *suffix : {auditEnglishSuffix, auditChineseSuffix}) {
            const QLatin1StringView ending(suffix);
            // The size test skips a file named just "_en.ts", which would give an empty catalog
            // name; the contains() test lets a pair of files yield one name.
            if (file.endsWith(ending) && file.size() > ending.size() && !names.contains(file.chopped(ending.size())))
                names.append(file.chopped(ending.size()));
        }
    }
    // File order is not name order: "kit_a_en.ts" sorts before "kit_en.ts", yet "kit" belongs
    // before "kit_a".
    names.sort();
    return names;
}

TranslationCatalogAudit::Report TranslationCatalogAudit::audit(const QString &folder, const QString &catalog)
{
    Q_ASSERT(!catalog.isEmpty());
    const QDir dir(folder);
    const AuditEntries english = auditReadEntries(dir.filePath(catalog + QLatin1StringView(auditEnglishSuffix)));
    const AuditEntries chinese = auditReadEntries(dir.filePath(catalog + QLatin1StringView(auditChineseSuffix)));
    QStringList sources;
    for (const AuditEntries *entries : {&english, &chinese}) {
        for (const auto &[source, entry] : *entries)
            sources.append(source);
    }
    sources.sort();
    sources.removeDuplicates();

    Report report;
    report.catalog = catalog;
    report.entries = sources.size();
    for (const QString &source : sources) {
        // English has to be finished, while a Chinese form counts even when its message is marked
        // unfinished.
        if (!auditHasEveryForm(english, source, true))
            report.withoutEnglish.append(source);
        if (!auditHasEveryForm(chinese, source, false))
            report.withoutChinese.append(source);
        if (!auditFormsKeepPlaceholders(english, source) || !auditFormsKeepPlaceholders(chinese, source))
            report.placeholdersDiffer.append(source);
    }
    return report;
}

QStringList TranslationCatalogAudit::placeholders(const QString &text)
{
    // "%%" is tried first and consumed whole, so the text "%%d" is a percent sign and a letter,
    // not a "%d".
    static const QRegularExpression pattern(QStringLiteral("%%|%(?:(\\d+)\\$)?(@|lld|ld|d)"));
    QList<std::pair<int, QString>> found;
    int next = 1;
    for (auto it = pattern.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (match.captured(0) == QLatin1StringView("%%"))
            continue;
        // Only placeholders without a position advance `next`. Thus "%@ %lld" and "%2$lld %1$@"
        // both give "1:@", "2:d" and count as equal.
        const int index = match.captured(1).isEmpty() ? next++ : match.captured(1).toInt();
        // "%d", "%ld" and "%lld" take the same integer argument.
        found.append({index, match.captured(2) == u"@" ? QStringLiteral("@") : QStringLiteral("d")});
    }
    // Sorting while the index is still a number puts argument 10 after 2; as text, "10:d" would
    // come first.
    std::sort(found.begin(), found.end());
    QStringList result;
    for (const auto &[index, kind] : found)
        result.append(QStringLiteral("%1:%2").arg(index).arg(kind));
    return result;
}

} // namespace zelvo
