#include "kit/notices/open_source_license_catalog.h"
#include "kit/notices/open_source_license_copy.h"

#include "kit/base/version.h"
#include "tests/kit/vocabulary/kit_localization_test_support.h"
#include "tests/support/qstring_printer.h"
#include "tests/support/temp_dir.h"

#include <QHash>
#include <QSet>
#include <QStringDecoder>

#include <gtest/gtest.h>

#include <optional>

namespace zelvo {
namespace {

using Case = OpenSourceLicenseError::Case;

/// A resource folder with a notices folder holding `manifest` (nothing written when it is absent).
struct NoticesFolder
{
    // Left public because tests pass its path to bundled() and also write files beside the notices
    // folder, which write() does not do.
    test::TempDir dir;

    // The notices folder is made even without a manifest, so that case tests a missing file inside
    // an existing folder. An empty QByteArray would be different: it writes a manifest of zero
    // bytes.
    explicit NoticesFolder(const std::optional<QByteArray> &manifest)
    {
        dir.makeDir(QStringLiteral("OpenSourceLicenses"));
        if (manifest)
            dir.writeFile(QStringLiteral("OpenSourceLicenses/manifest.json"), *manifest);
    }
    QString write(const QString &name, const QByteArray &bytes) const
    {
        return dir.writeFile(QStringLiteral("OpenSourceLicenses/") + name, bytes);
    }
};

// Turns the thrown error into a value that can sit in a table. Success gives nullopt, which
// compares unequal to every Case, so a manifest that loads unexpectedly fails the comparison.
// Exceptions of other types are not caught here and reach the test framework.
std::optional<Case> catalogFailure(const QString &resourceFolder)
{
    try {
        OpenSourceLicenseCatalog::bundled(resourceFolder);
        return std::nullopt;
    } catch (const OpenSourceLicenseError &error) {
        return error.errorCase();
    }
}

TEST(OpenSourceLicenseCatalog, DecodesEveryEntryInManifestOrderIgnoringExtraMembers)
{
    // The "url" member of the first element has no counterpart in Entry and must not make decoding
    // fail. The second element has an empty version, which is allowed, unlike an absent one.
    NoticesFolder folder(QByteArray(
        R"json([{"id":"zlib","name":"zlib","version":"1.3","license":"Zlib","file":"zlib.txt","url":"https://zlib.net"},
            {"id":"abc","name":"ABC 库","version":"","license":"MIT (modified)","file":"abc.txt"}])json"));
    const auto catalog = OpenSourceLicenseCatalog::bundled(folder.dir.path());
    EXPECT_EQ(catalog.directory, folder.dir.filePath(QStringLiteral("OpenSourceLicenses")));
    // Entry is filled by position: id, name, version, license, file. Ids run zlib, then abc, so a
    // catalog that sorted its entries would fail here. QString() stands for the empty version
    // because Qt compares null and empty strings as equal.
    const QList<OpenSourceLicenseCatalog::Entry> expected{
        {QStringLiteral("zlib"), QStringLiteral("zlib"), QStringLiteral("1.3"), QStringLiteral("Zlib"),
         QStringLiteral("zlib.txt")},
        {QStringLiteral("abc"), QStringLiteral("ABC 库"), QString(), QStringLiteral("MIT (modified)"),
         QStringLiteral("abc.txt")}};
    EXPECT_EQ(catalog.entries, expected);
    // ASSERT rather than EXPECT, since the next line dereferences the pointer. An unknown id gives
    // nullptr, not an error.
    ASSERT_NE(catalog.entry(QStringLiteral("abc")), nullptr);
    EXPECT_EQ(catalog.entry(QStringLiteral("abc"))->name, QStringLiteral("ABC 库"));
    EXPECT_EQ(catalog.entry(QStringLiteral("missing")), nullptr);
}

TEST(OpenSourceLicenseCatalog, AnEmptyArrayIsACatalogWithoutEntries)
{
    NoticesFolder folder(QByteArray("[]"));
    EXPECT_TRUE(OpenSourceLicenseCatalog::bundled(folder.dir.path()).entries.isEmpty());
}

// One faulty element fails the whole manifest, the valid ones around it included.
TEST(OpenSourceLicenseCatalog, AllOrNone)
{
    const QByteArray good = R"json({"id":"a","name":"A","version":"1","license":"MIT","file":"a.txt"})json";
    // A missing manifest counts as a read failure, while content that can be read but has the
    // wrong shape counts as a decode failure. Several rows put the valid element beside the faulty
    // one, so skipping the bad element and keeping the rest would return nullopt and fail.
    const struct
    {
        const char *label;
        std::optional<QByteArray> manifest;
        Case expected;
    } cases[] = {
        {"no manifest", std::nullopt, Case::ReadFailed},
        {"not JSON", QByteArray("[{"), Case::DecodeFailed},
        {"object at the top", QByteArray("{}"), Case::DecodeFailed},
        {"element not an object", "[" + good + ", 3]", Case::DecodeFailed},
        {"version missing",
         "[" + good + R"json(, {"id":"b","name":"B","license":"MIT","file":"b.txt"}, )json" + good + "]", Case::DecodeFailed},
        {"version a number", "[" + good + R"json(, {"id":"b","name":"B","version":2,"license":"MIT","file":"b.txt"}])json",
         Case::DecodeFailed},
        {"file null", "[" + good + R"json(, {"id":"b","name":"B","version":"2","license":"MIT","file":null}])json",
         Case::DecodeFailed},
        {"keys matched exactly", R"json([{"ID":"b","name":"B","version":"2","license":"MIT","file":"b.txt"}])json",
         Case::DecodeFailed},
    };
    for (const auto &c : cases) {
        NoticesFolder folder(c.manifest);
        EXPECT_EQ(catalogFailure(folder.dir.path()), c.expected) << c.label;
    }
    // An empty resource path has its own case, distinct from an existing folder that lacks a
    // manifest.
    EXPECT_EQ(catalogFailure(QString()), Case::NoSuchFile);
}

TEST(OpenSourceLicenseCatalog, ReadsOnlyBareNamesInsideTheFolderAsUtf8)
{
    NoticesFolder folder(QByteArray("[]"));
    folder.write(QStringLiteral("plain.txt"), QByteArray("  Copyright © 2024\r\nline two\n\n"));
    // This file and outside.txt really exist, so refusing their paths below cannot be explained by
    // a missing file.
    folder.write(QStringLiteral("sub/inner.txt"), QByteArray("inside a subfolder"));
    // The bytes a9 and fc are © and ü in Latin-1, but standing alone like this they are not valid
    // UTF-8.
    folder.write(QStringLiteral("latin1.txt"), QByteArray("Copyright \xa9 1998 J\xfcrgen"));
    folder.dir.writeFile(QStringLiteral("outside.txt"), QByteArray("next to the notices folder"));
    const auto catalog = OpenSourceLicenseCatalog::bundled(folder.dir.path());

    // These entries are made by hand and the manifest is empty, so text() has to work from the
    // entry it is given, without requiring that the catalog lists it.
    const auto entryFor = [](const QString &file) {
        return OpenSourceLicenseCatalog::Entry{QStringLiteral("x"), QStringLiteral("X"), QStringLiteral("1"),
                                               QStringLiteral("MIT"), file};
    };
    // Read exactly as stored: no trimming, line endings kept.
    EXPECT_EQ(catalog.text(entryFor(QStringLiteral("plain.txt"))), QStringLiteral("  Copyright © 2024\r\nline two\n\n"));

    // A path that leads to a named file through a separator, or ends in one after a name, is an
    // invalid name. The empty string, the dot names, a lone slash and a directory are expected to
    // fail as reads instead, just like a file that is not there.
    const struct
    {
        const char *file;
        Case expected;
    } failures[] = {
        {"sub/inner.txt", Case::InvalidFileName},
        {"plain.txt/", Case::InvalidFileName},
        {"/etc/hostname", Case::InvalidFileName},
        {"../outside.txt", Case::InvalidFileName},
        {"", Case::ReadFailed},
        {"..", Case::ReadFailed},
        {".", Case::ReadFailed},
        {"/", Case::ReadFailed},
        {"sub", Case::ReadFailed},
        {"missing.txt", Case::ReadFailed},
        {"latin1.txt", Case::NotUTF8},
    };
    for (const auto &failure : failures) {
        try {
            catalog.text(entryFor(QString::fromUtf8(failure.file)));
            // Reached only when text() returned without throwing, which would otherwise let the
            // row pass unnoticed.
            ADD_FAILURE() << "read " << failure.file;
        } catch (const OpenSourceLicenseError &error) {
            EXPECT_EQ(error.errorCase(), failure.expected) << failure.file << ": " << error.what();
        }
    }
}

TEST(OpenSourceLicenseCopy, ThreeValuesGetLabelsEverythingElseStaysVerbatim)
{
    auto texts = test::ScopedKitTexts::chinese();
    // The match covers the whole string and is case-sensitive: "mit (modified)" and "MIT
    // (modified) " with its trailing space both come back unchanged, as does the empty string.
    const struct
    {
        const char *value;
        const char *label;
    } cases[] = {
        {"MIT + bundled notices", "MIT 及附带声明"},
        {"BSD + bundled notices", "BSD 及附带声明"},
        {"MIT (modified)", "MIT（修改版）"},
        {"mit (modified)", "mit (modified)"},
        {"MIT", "MIT"},
        {"MIT (modified) ", "MIT (modified) "},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(OpenSourceLicenseCopy::licenseType(QString::fromUtf8(c.value)), QString::fromUtf8(c.label)) << c.value;

    // Created while the Chinese texts are still in scope, so the two are undone in reverse order
    // at the end of the test.
    auto english = test::ScopedKitTexts::english();
    EXPECT_EQ(OpenSourceLicenseCopy::licenseType(QStringLiteral("MIT (modified)")), QStringLiteral("MIT (modified)"));
    // This is the telling English check: the label for "MIT (modified)" equals its value, whereas
    // here "+" has to become "and".
    EXPECT_EQ(OpenSourceLicenseCopy::licenseType(QStringLiteral("BSD + bundled notices")),
              QStringLiteral("BSD and bundled notices"));
}

// The notices the application carries: a complete manifest, unique ids, the Markdown library among them, and every
// text present and UTF-8.
TEST(OpenSourceLicenseCatalog, TheEmbeddedNoticesAreCompleteAndUtf8)
{
    const auto catalog = OpenSourceLicenseCatalog::bundled();
    ASSERT_FALSE(catalog.entries.isEmpty());
    QSet<QString> ids;
    for (const auto &entry : catalog.entries) {
        EXPECT_FALSE(ids.contains(entry.id)) << entry.id.toStdString();
        ids.insert(entry.id);
        EXPECT_FALSE(entry.name.isEmpty()) << entry.id.toStdString();
        EXPECT_FALSE(entry.version.isEmpty()) << entry.id.toStdString();
        // Declared outside the macro so that the length can be checked afterwards. If text()
        // throws, the string stays empty and the length check fails too, and the loop still goes
        // on to the next entry.
        QString text;
        EXPECT_NO_THROW(text = catalog.text(entry)) << entry.id.toStdString();
        EXPECT_GT(text.size(), 100) << entry.id.toStdString();
    }
    const auto *markdown = catalog.entry(QStringLiteral("cmark-gfm"));
    ASSERT_NE(markdown, nullptr);
    EXPECT_EQ(markdown->name, QStringLiteral("cmark-gfm"));
}

// The application's own notice comes first: the short GPL notice, the disclaimer of warranty and then the whole
// licence, in English whatever the interface language.
TEST(OpenSourceLicenseCatalog, TheApplicationsOwnNoticeComesFirst)
{
    const auto catalog = OpenSourceLicenseCatalog::bundled();
    ASSERT_FALSE(catalog.entries.isEmpty());
    // Refers into the catalog's own list, so the catalog must outlive it. The ASSERT above is
    // needed because constFirst() requires a list that is not empty.
    const OpenSourceLicenseCatalog::Entry &own = catalog.entries.constFirst();
    EXPECT_EQ(own.id, QStringLiteral("zelvo-rozidedor"));
    EXPECT_EQ(own.name, QString::fromLatin1(kApplicationDisplayName));
    // Compared with the running version rather than a literal, so the entry has to keep step with
    // the application's version.
    EXPECT_EQ(own.version, applicationVersion());
    EXPECT_EQ(own.license, QStringLiteral("GPL-3.0-or-later"));
    const QString text = catalog.text(own);
    const char *const inOrder[] = {
        "Zelvo Rozidedor",
        "either version 3 of the License, or\n(at your option) any later version.",
        "but WITHOUT ANY WARRANTY; without even the implied warranty of",
        "THERE IS NO WARRANTY FOR THE PROGRAM",
        "GNU GENERAL PUBLIC LICENSE\n                       Version 3, 29 June 2007",
        "END OF TERMS AND CONDITIONS",
    };
    // Each search starts where the previous part was found, which is what proves the order. A
    // missing part gives -1 and fails; max() then keeps the last good position, so after a hit at
    // 40 and a miss the next search still starts at 40.
    qsizetype from = 0;
    for (const char *part : inOrder) {
        const qsizetype at = text.indexOf(QString::fromUtf8(part), from);
        EXPECT_GE(at, from) << part;
        from = std::max(from, at);
    }
    // The loop accepts the first part at any offset; this pins it to the very start.
    EXPECT_TRUE(text.startsWith(u"Zelvo Rozidedor"));
}

/// The licence of the "Files: *" paragraph of a Debian machine-readable copyright file, in SPDX words.
QString noticeWholePackageLicence(const QString &copyright)
{
    // Keys are in lower case because the lookup lowers the name first; a new key with capitals
    // would never match.
    static const QHash<QString, QString> spdx = {
        {QStringLiteral("bsd-2-clause"), QStringLiteral("BSD-2-Clause")},
        {QStringLiteral("bsd-3-clause"), QStringLiteral("BSD-3-Clause")},
        {QStringLiteral("expat"), QStringLiteral("MIT")},
        {QStringLiteral("mit"), QStringLiteral("MIT")},
        {QStringLiteral("apache-2.0"), QStringLiteral("Apache-2.0")},
        {QStringLiteral("gpl-2+"), QStringLiteral("GPL-2.0-or-later")},
        {QStringLiteral("curl"), QStringLiteral("curl")},
        {QStringLiteral("public-domain"), QStringLiteral("Public domain")},
    };
    // Paragraphs are separated by an empty line with plain newlines. Text with \r\n endings would
    // not be split, and its lines would keep the \r.
    const QStringList paragraphs = copyright.split(QStringLiteral("\n\n"));
    for (const QString &paragraph : paragraphs) {
        const QStringList lines = paragraph.split(u'\n');
        // Compares whole lines, so a paragraph for "Files: *.c" is passed over.
        if (!lines.contains(QStringLiteral("Files: *")))
            continue;
        for (const QString &line : lines) {
            // "License:" is 8 characters long, so "License: Expat" leaves " Expat", which is
            // trimmed and lowered to "expat" and gives "MIT". A name not in the table is returned
            // trimmed, with its own capitals.
            if (line.startsWith(u"License:"))
                return spdx.value(line.mid(8).trimmed().toLower(), line.mid(8).trimmed());
        }
    }
    // Empty when no matching paragraph has a licence line, which then differs from any label that
    // is not empty.
    return {};
}

// Each label says what the package's own copyright file says of the whole package (for the packages whose
// libraries that paragraph covers).
TEST(OpenSourceLicenseCatalog, LabelsAgreeWithTheCopyrightFiles)
{
    const auto catalog = OpenSourceLicenseCatalog::bundled();
    for (const char *id : {"qtkeychain", "qcoro", "sqlite", "cmark-gfm", "tesseract", "exiv2", "cld2", "openssl",
                           "nlohmann-json", "libarchive", "curl"}) {
        // Names the package in failure messages, as the checks below do not print the id.
        SCOPED_TRACE(id);
        const OpenSourceLicenseCatalog::Entry *entry = catalog.entry(QString::fromLatin1(id));
        // Ends the whole test at the first id missing from the catalog, so the packages after it
        // are not checked in that run.
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->license, noticeWholePackageLicence(catalog.text(*entry)));
    }
}

} // namespace
} // namespace zelvo
