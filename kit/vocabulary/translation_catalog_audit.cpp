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
    bool unfinished = false;
    /// The translation, or each plural form of it.
    QStringList forms;
};

using AuditEntries = std::map<QString, AuditEntry>;

void auditReadMessage(QXmlStreamReader &xml, AuditEntries &entries)
{
    const bool numerus = xml.attributes().value(QLatin1StringView("numerus")) == u"yes";
    QString source;
    AuditEntry entry;
    while (!xml.atEnd() && !(xml.isEndElement() && xml.name() == u"message")) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == u"source") {
            source = xml.readElementText();
        } else if (xml.name() == u"translation") {
            entry.unfinished = xml.attributes().value(QLatin1StringView("type")) == u"unfinished";
            if (!numerus)
                entry.forms.append(xml.readElementText());
        } else if (xml.name() == u"numerusform") {
            entry.forms.append(xml.readElementText());
        }
    }
    entries[source] = std::move(entry);
}

/// The entries of one translation file; none when it does not exist.
AuditEntries auditReadFile(const QString &path)
{
    AuditEntries entries;
    QFile file(path);
    if (!file.exists())
        return entries;
    if (!file.open(QIODevice::ReadOnly))
        throw TranslationCatalogAudit::ReadError(path, file.errorString());
    QXmlStreamReader xml(&file);
    bool sawCatalog = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == u"TS")
            sawCatalog = true;
        else if (xml.name() == u"message")
            auditReadMessage(xml, entries);
    }
    if (xml.hasError())
        throw TranslationCatalogAudit::ReadError(path, xml.errorString());
    if (!sawCatalog)
        throw TranslationCatalogAudit::ReadError(path, QStringLiteral("no <TS> element"));
    return entries;
}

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

TranslationCatalogAudit::ReadError::ReadError(QString path, QString reason)
    : Error(QStringLiteral("cannot read the catalog %1: %2").arg(path, reason))
    , m_path(std::move(path))
{
}

QStringList TranslationCatalogAudit::catalogNames(const QString &folder)
{
    QStringList names;
    const QStringList files = QDir(folder).entryList({QStringLiteral("*.ts")}, QDir::Files, QDir::Name);
    for (const QString &file : files) {
        for (const char *suffix : {auditEnglishSuffix, auditChineseSuffix}) {
            const QLatin1StringView ending(suffix);
            if (file.endsWith(ending) && file.size() > ending.size() && !names.contains(file.chopped(ending.size())))
                names.append(file.chopped(ending.size()));
        }
    }
    names.sort();
    return names;
}

TranslationCatalogAudit::Report TranslationCatalogAudit::audit(const QString &folder, const QString &catalog)
{
    Q_ASSERT(!catalog.isEmpty());
    const QDir dir(folder);
    const AuditEntries english = auditReadFile(dir.filePath(catalog + QLatin1StringView(auditEnglishSuffix)));
    const AuditEntries chinese = auditReadFile(dir.filePath(catalog + QLatin1StringView(auditChineseSuffix)));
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
    static const QRegularExpression pattern(QStringLiteral("%%|%(?:(\\d+)\\$)?(@|lld|ld|d)"));
    QList<std::pair<int, QString>> found;
    int next = 1;
    for (auto it = pattern.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (match.captured(0) == QLatin1StringView("%%"))
            continue;
        const int index = match.captured(1).isEmpty() ? next++ : match.captured(1).toInt();
        // "%d", "%ld" and "%lld" take the same integer argument.
        found.append({index, match.captured(2) == u"@" ? QStringLiteral("@") : QStringLiteral("d")});
    }
    std::sort(found.begin(), found.end());
    QStringList result;
    for (const auto &[index, kind] : found)
        result.append(QStringLiteral("%1:%2").arg(index).arg(kind));
    return result;
}

} // namespace zelvo
