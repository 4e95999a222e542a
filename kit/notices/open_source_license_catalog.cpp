/*
 * Loads the licence manifest into a catalog of entries, and later reads the notice text of one
 * entry on request. `bundled` fixes the notices folder and fills the entries; `text` then resolves
 * an entry's file name against that same folder. Both read through `readNoticeFile`, so a folder
 * or a file that cannot be opened ends in the same error case. Failures found here are thrown as
 * `OpenSourceLicenseError`, whose case tells which check refused.
 */
#include "kit/notices/open_source_license_catalog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QStringDecoder>

namespace zelvo {
namespace {

constexpr auto noticesFolderName = "OpenSourceLicenses";
constexpr auto noticesManifestName = "manifest.json";

// Returns raw bytes, because the callers check them differently: the manifest is parsed as JSON, a
// notice is decoded as UTF-8.
QByteArray readNoticeFile(const QString &path)
{
    // A folder cannot be read as text; QFile would open some folders and then read nothing.
    if (QFileInfo(path).isDir())
        throw OpenSourceLicenseError(OpenSourceLicenseError::Case::ReadFailed,
                                     QStringLiteral("%1 is a folder").arg(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw OpenSourceLicenseError(OpenSourceLicenseError::Case::ReadFailed,
                                     QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    return file.readAll();
}

// `index` serves only the error message and counts from zero, so a fault in the second element is
// reported as entry 1.
QString noticeMember(const QJsonObject &object, const char *key, qsizetype index)
{
    const QJsonValue value = object.value(QLatin1String(key));
    // A missing key yields an undefined value, which is not a string either, so one test covers
    // both cases. An empty string passes.
    if (!value.isString())
        throw OpenSourceLicenseError(OpenSourceLicenseError::Case::DecodeFailed,
                                     QStringLiteral("manifest entry %1: \"%2\" is missing or not a string")
                                         .arg(index)
                                         .arg(QLatin1String(key)));
    return value.toString();
}

/// The part after the last slash, trailing slashes ignored; "" stays "" and "/" stays "/".
QString noticeLastPathComponent(const QString &path)
{
    QString trimmed = path;
    // "a/b//" becomes "a/b" and then gives "b". The size test stops at one character, so "//"
    // shrinks to "/" and not to "".
    while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
        trimmed.chop(1);
    // Without this return, the cut after the slash at index 0 would turn "/" into "".
    if (trimmed == QStringLiteral("/"))
        return trimmed;
    const qsizetype slash = trimmed.lastIndexOf(u'/');
    return slash < 0 ? trimmed : trimmed.mid(slash + 1);
}

} // namespace

OpenSourceLicenseError::OpenSourceLicenseError(Case errorCase, const QString &message)
    : Error(message), m_case(errorCase)
{
}

QString OpenSourceLicenseCatalog::applicationResourceFolder()
{
    return QStringLiteral(":/zelvo");
}

OpenSourceLicenseCatalog OpenSourceLicenseCatalog::bundled(const QString &resourceFolder)
{
    if (resourceFolder.isEmpty())
        throw OpenSourceLicenseError(OpenSourceLicenseError::Case::NoSuchFile, QStringLiteral("no resource folder"));
    // Filled locally and returned only at the end, so a throw at a later entry leaves the caller
    // with no partial catalog.
    OpenSourceLicenseCatalog catalog;
    catalog.directory = QDir(resourceFolder).filePath(QLatin1String(noticesFolderName));
    const QByteArray bytes = readNoticeFile(QDir(catalog.directory).filePath(QLatin1String(noticesManifestName)));

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw OpenSourceLicenseError(OpenSourceLicenseError::Case::DecodeFailed,
                                     QStringLiteral("the manifest is not JSON: %1").arg(parseError.errorString()));
    // A top-level object is valid JSON and gets past the parser, hence a check of its own. An
    // empty array is accepted and gives a catalog without entries.
    if (!document.isArray())
        throw OpenSourceLicenseError(OpenSourceLicenseError::Case::DecodeFailed,
                                     QStringLiteral("the manifest is not an array"));
    const QJsonArray array = document.array();
    for (qsizetype index = 0; index < array.size(); ++index) {
        const QJsonValue element = array.at(index);
        if (!element.isObject())
            throw OpenSourceLicenseError(OpenSourceLicenseError::Case::DecodeFailed,
                                         QStringLiteral("manifest entry %1 is not an object").arg(index));
        const QJsonObject object = element.toObject();
        // The values follow the field order of `Entry`. All five are strings, so the compiler
        // would not notice two being swapped. Braces evaluate left to right, so the first faulty
        // member in this order is the one reported.
        catalog.entries.append({noticeMember(object, "id", index), noticeMember(object, "name", index),
                                noticeMember(object, "version", index), noticeMember(object, "license", index),
                                noticeMember(object, "file", index)});
    }
    return catalog;
}

QString OpenSourceLicenseCatalog::text(const Entry &entry) const
{
    // Only bare names inside the notices folder; the few that pass without naming a file ("", ".", "..") name a
    // folder and fail below, so nothing outside the folder is ever read.
    if (noticeLastPathComponent(entry.file) != entry.file)
        throw OpenSourceLicenseError(OpenSourceLicenseError::Case::InvalidFileName,
                                     QStringLiteral("not a file name: %1").arg(entry.file));
    const QString path = entry.file.isEmpty() ? directory : QDir(directory).filePath(entry.file);
    const QByteArray bytes = readNoticeFile(path);
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The decoder converts only when its result becomes a `QString`. Holding it in an `auto`
    // variable would let `hasError` be asked before anything was decoded.
    QString text = decoder(bytes);
    if (decoder.hasError())
        throw OpenSourceLicenseError(OpenSourceLicenseError::Case::NotUTF8,
                                     QStringLiteral("%1 is not UTF-8").arg(entry.file));
    return text;
}

// The pointer leads into `entries`: it is valid only while this catalog lives and its list is not
// changed.
const OpenSourceLicenseCatalog::Entry *OpenSourceLicenseCatalog::entry(const QString &id) const
{
    for (const Entry &candidate : entries) {
        if (candidate.id == id)
            return &candidate;
    }
    return nullptr;
}

} // namespace zelvo
