/*
 * Checks the small building blocks of the vocabulary: stable texts for canvas operation kinds,
 * equality of timeline steps, the listing of a folder's top-level files, file-type symbols with
 * their icons, generated names and type chips. Many tests walk a local table of inputs and
 * expected results, so a new case is usually one more row. The symbol names that the file-type
 * lookup returns are fed to the icon renderer, which ties those two together. The folder tests
 * work on real files in a directory held by their fixture; the others need no setup.
 */
#include "kit/vocabulary/canvas_folder_contents.h"
#include "kit/vocabulary/canvas_operation_kind.h"
#include "kit/vocabulary/canvas_timeline_step.h"
#include "kit/vocabulary/file_type_symbol.h"
#include "kit/vocabulary/generated_name.h"
#include "kit/vocabulary/symbol_icons.h"
#include "kit/vocabulary/type_chip.h"

#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

namespace zelvo {
namespace {

// ---- Canvas operation kinds and timeline steps

TEST(CanvasOperationKind, RawValuesRoundTripInDeclarationOrder)
{
    // The list, the enumerator values and the raw texts must stay in step, so adding a kind means
    // updating this count and keeping the list in declaration order.
    const QList<CanvasOperationKind> &all = allCanvasOperationKinds();
    // Fatal on purpose: first() and last() below need a non-empty list.
    ASSERT_EQ(all.size(), 30);
    EXPECT_EQ(canvasOperationKindRawValue(all.first()), u"createGroup");
    EXPECT_EQ(canvasOperationKindRawValue(all.last()), u"removeAssociation");
    // Collects the texts met so far, because two kinds sharing one text could not both be read
    // back.
    QSet<QString> seen;
    for (qsizetype i = 0; i < all.size(); ++i) {
        // The position must equal the enumerator's value: with 30 kinds the values run from 0 to
        // 29 without a gap.
        EXPECT_EQ(int(all[i]), int(i));
        const QString raw = canvasOperationKindRawValue(all[i]);
        EXPECT_FALSE(seen.contains(raw)) << raw.toStdString();
        seen.insert(raw);
        EXPECT_EQ(canvasOperationKindFromRawValue(raw), all[i]) << raw.toStdString();
    }
}

TEST(CanvasOperationKind, SelectedRawValues)
{
    // Pins a few texts literally. The round trip above would still pass if a text were changed,
    // since it compares the mapping with itself.
    const struct
    {
        CanvasOperationKind kind;
        const char16_t *raw;
    } cases[] = {
        {CanvasOperationKind::MoveCards, u"moveCards"},
        {CanvasOperationKind::MoveShelfItemsToCanvas, u"moveShelfItemsToCanvas"},
        {CanvasOperationKind::SetGroupDest, u"setGroupDest"},
        {CanvasOperationKind::Organize, u"organize"},
        {CanvasOperationKind::TogglePreview, u"togglePreview"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(canvasOperationKindRawValue(c.kind), QString::fromUtf16(c.raw));
}

TEST(CanvasOperationKind, UnknownRawValuesGiveNothing)
{
    // The lookup is exact: a different case, an empty text, a trailing space and another spelling
    // each give an empty optional instead of the nearest kind.
    for (const char16_t *text : {u"MoveCards", u"", u"movecards", u"moveCards ", u"organise"})
        EXPECT_FALSE(canvasOperationKindFromRawValue(QString::fromUtf16(text)).has_value())
            << QString::fromUtf16(text).toStdString();
}

TEST(CanvasTimelineStep, EqualityComparesEveryField)
{
    // A fixed instant in UTC keeps the comparison independent of the clock and of the machine's
    // time zone.
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, QTimeZone::utc());
    const CanvasTimelineStep step{1, QStringLiteral("移动卡片"), CanvasOperationKind::MoveCards, at};
    // Built afresh rather than copied, so equality has to rest on the contents.
    EXPECT_EQ(step, (CanvasTimelineStep{1, QStringLiteral("移动卡片"), CanvasOperationKind::MoveCards, at}));
    CanvasTimelineStep later = step;
    // One millisecond is the smallest step addMSecs can make, so equality may not round the time
    // to seconds.
    later.performedAt = at.addMSecs(1);
    EXPECT_NE(step, later);
    EXPECT_EQ(step.id, later.id); // same identity in lists
    CanvasTimelineStep otherKind = step;
    otherKind.kind = CanvasOperationKind::MoveGroups;
    EXPECT_NE(step, otherKind);
}

// ---- Top-level files of a folder

class CanvasFolderContentsTest : public ::testing::Test
{
protected:
    // Creates an empty file, which QFile closes when it goes out of scope. The parent folder must
    // exist already, as opening a file creates no folders. A failed assertion here leaves this
    // helper but not the calling test.
    void touch(const QString &relative)
    {
        QFile file(m_dir.filePath(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // mkpath creates missing parents too, and also succeeds when the folder is already there.
    void mkdir(const QString &relative) { ASSERT_TRUE(QDir(m_dir.path()).mkpath(relative)); }
    // Reduces full paths to their last component and keeps their order, so tests can compare short
    // names.
    QStringList names(const QStringList &paths)
    {
        QStringList result;
        for (const QString &path : paths)
            result.append(QFileInfo(path).fileName());
        return result;
    }

    // GoogleTest builds a new fixture object for each test, so files made in one test do not show
    // up in another.
    test::TempDir m_dir;
};

TEST_F(CanvasFolderContentsTest, KeepsVisibleFilesOnly)
{
    // One entry qualifies; the rest each stand for a reason to be left out: a leading dot, a
    // folder, a file one level down, and a folder whose name has an extension.
    touch(QStringLiteral("visible.txt"));
    touch(QStringLiteral(".hidden"));
    mkdir(QStringLiteral("sub"));
    touch(QStringLiteral("sub/inner.txt"));
    // A directory named like an application bundle is still a directory, so its extension must not
    // make it count as a file.
    mkdir(QStringLiteral("Tool.app/Contents"));
    const QStringList files = CanvasFolderContents::topLevelFiles(m_dir.path());
    EXPECT_EQ(names(files), QStringList{QStringLiteral("visible.txt")});
    // The result holds full paths, not bare names. value(0) gives an empty string on an empty
    // list, so a failure here is reported instead of crashing the run.
    EXPECT_EQ(files.value(0), m_dir.filePath(QStringLiteral("visible.txt")));
}

TEST_F(CanvasFolderContentsTest, FolderOfFoldersYieldsNothing)
{
    mkdir(QStringLiteral("a"));
    mkdir(QStringLiteral("b"));
    // No files is a normal answer and gives an empty list, unlike a folder that cannot be listed,
    // which throws.
    EXPECT_TRUE(CanvasFolderContents::topLevelFiles(m_dir.path()).isEmpty());
}

TEST_F(CanvasFolderContentsTest, KeepsTheDirectoryOrder)
{
    // Neither the creation order nor the mixed case is alphabetical, which helps a sort added to
    // the listing show up.
    const QStringList created{QStringLiteral("b.txt"), QStringLiteral("a.txt"), QStringLiteral("c.txt"),
                              QStringLiteral("Z.txt")};
    for (const QString &name : created)
        touch(name);
    // The order the file system lists, which is not necessarily alphabetical.
    QStringList listed;
    // Reads the directory independently. The standard leaves the iteration order unspecified, so
    // the expected order has to be taken from the same unchanged directory rather than written
    // down.
    for (const auto &entry : std::filesystem::directory_iterator(m_dir.path().toStdString()))
        listed.append(QString::fromStdString(entry.path().filename().string()));
    EXPECT_EQ(names(CanvasFolderContents::topLevelFiles(m_dir.path())), listed);
}

TEST_F(CanvasFolderContentsTest, SymbolicLinksCountAsFiles)
{
    mkdir(QStringLiteral("target"));
    // The link points to a directory, yet it is listed while its target is not: the entry itself
    // is judged, not what it leads to.
    ASSERT_TRUE(QFile::link(m_dir.filePath(QStringLiteral("target")), m_dir.filePath(QStringLiteral("link"))));
    EXPECT_EQ(names(CanvasFolderContents::topLevelFiles(m_dir.path())), QStringList{QStringLiteral("link")});
}

TEST_F(CanvasFolderContentsTest, ThrowsWhenTheFolderCannotBeListed)
{
    touch(QStringLiteral("plain.txt"));
    // A missing folder and a path that is a plain file both throw, so a caller can tell them from
    // an empty folder.
    EXPECT_THROW(CanvasFolderContents::topLevelFiles(m_dir.filePath(QStringLiteral("missing"))),
                 std::filesystem::filesystem_error);
    EXPECT_THROW(CanvasFolderContents::topLevelFiles(m_dir.filePath(QStringLiteral("plain.txt"))),
                 std::filesystem::filesystem_error);
}

// ---- File-type symbols

TEST(FileTypeSymbol, ExtensionFirstThenType)
{
    // A known extension beats the type and ignores case: "Report.PDF" with type Image gives
    // "doc.richtext". Without one the type decides, so "README" as Doc gives "doc.text", and with
    // neither the answer is "doc". The leading dot of ".md" starts no extension, while the
    // trailing slash of "folder.md/" is ignored.
    const struct
    {
        const char *fileName;
        std::optional<FileType> type;
        const char *symbol;
    } cases[] = {
        {"Report.PDF", FileType::Image, "doc.richtext"},
        {"notes.md", FileType::Doc, "number"},
        {"README", FileType::Doc, "doc.text"},
        {"letter.rtfd", FileType::Other, "doc.text"},
        {"server.log", std::nullopt, "doc.plaintext"},
        {"budget.numbers", FileType::Other, "tablecells"},
        {"deck.key", FileType::Other, "play.rectangle.on.rectangle"},
        {"/src/main.RS", FileType::Other, "chevron.left.forwardslash.chevron.right"},
        {"novel.azw3", FileType::Other, "book.closed"},
        {"backup.tar.gz", FileType::Archive, "archivebox"},
        {"clip.mov", FileType::Video, "film"},
        {"song.flac", FileType::Audio, "music.note"},
        {"setup.deb", FileType::Installer, "shippingbox"},
        {"photo.heic", FileType::Image, "photo"},
        {"unknown.xyz", std::nullopt, "doc"},
        {".md", FileType::Other, "doc"},
        {"folder.md/", FileType::Other, "number"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FileTypeSymbol::name(QString::fromUtf8(c.fileName), c.type), QString::fromUtf8(c.symbol))
            << c.fileName;
}

TEST(FileTypeSymbol, TypeFallback)
{
    // An absent type and Other share the generic symbol.
    EXPECT_EQ(FileTypeSymbol::name(std::nullopt), u"doc");
    EXPECT_EQ(FileTypeSymbol::name(FileType::Other), u"doc");
    EXPECT_EQ(FileTypeSymbol::name(FileType::Image), u"photo");
    EXPECT_EQ(FileTypeSymbol::name(FileType::Archive), u"archivebox");
}

TEST(SymbolIcons, EveryFileTypeSymbolHasAnIcon)
{
    // A set, because several extensions and types lead to the same symbol and each needs drawing
    // just once.
    QSet<QString> names;
    // Passing no type means that a specific symbol can come from the extension alone. A symbol
    // added for a new extension needs a sample here to be covered.
    for (const char *fileName : {"a.pdf", "a.doc", "a.txt", "a.md", "a.csv", "a.ppt", "a.json", "a.epub"})
        names.insert(FileTypeSymbol::name(QString::fromUtf8(fileName), std::nullopt));
    for (FileType type : allFileTypes())
        names.insert(FileTypeSymbol::name(type));
    names.insert(FileTypeSymbol::name(std::nullopt));
    for (const QString &name : names) {
        EXPECT_TRUE(SymbolIcons::contains(name)) << name.toStdString();
        // The icon draws something in the requested colour.
        const QImage image = SymbolIcons::render(name, 16, QColor(Qt::red), 2);
        // The size is given in logical units and multiplied by the ratio: 16 at ratio 2 gives 32
        // pixels a side.
        EXPECT_EQ(image.size(), QSize(32, 32));
        bool drawn = false;
        // Both loops also test the flag, so the search stops at the first match.
        for (int y = 0; y < image.height() && !drawn; ++y) {
            for (int x = 0; x < image.width() && !drawn; ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // Demands a fully opaque pixel, since smoothed edges are partly transparent and
                // prove little about the colour.
                drawn = pixel.alpha() == 255 && pixel.red() == 255 && pixel.green() == 0;
            }
        }
        EXPECT_TRUE(drawn) << name.toStdString();
    }
}

TEST(SymbolIcons, AKeptIconIsTheOneOfItsOwnColourSizeAndRatio)
{
    // Asked in turn, so that each answer after the first may come from the kept icons.
    const auto opaqueColours = [](const QImage &image) {
        // Gathers the distinct colours of fully opaque pixels, so smoothed edges do not add shades
        // of their own. A correct icon in one colour yields a set of exactly one value.
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (const QColor pixel = image.pixelColor(x, y); pixel.alpha() == 255)
                    colours.insert(pixel.rgb());
            }
        }
        return colours;
    };
    // The second round repeats requests already answered, after other colours, sizes and ratios
    // were asked for. An icon kept under a key that lacks one of these would come back in the
    // wrong form.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(opaqueColours(SymbolIcons::render(QStringLiteral("xmark"), 12, QColor(Qt::red), 2)),
                  QSet<QRgb>{qRgb(255, 0, 0)});
        EXPECT_EQ(opaqueColours(SymbolIcons::render(QStringLiteral("xmark"), 12, QColor(Qt::blue), 2)),
                  QSet<QRgb>{qRgb(0, 0, 255)});
        EXPECT_EQ(SymbolIcons::render(QStringLiteral("xmark"), 12, QColor(Qt::red), 1).size(), QSize(12, 12));
        // Fractional sizes count in full: 12.5 at ratio 2 gives 25 pixels, whereas cutting the
        // size to 12 first would give 24.
        EXPECT_EQ(SymbolIcons::render(QStringLiteral("xmark"), 12.5, QColor(Qt::red), 2).size(), QSize(25, 25));
        // The image carries its ratio, so Qt paints these 24 pixels as 12 logical units.
        EXPECT_EQ(SymbolIcons::render(QStringLiteral("xmark"), 12, QColor(Qt::red), 2).devicePixelRatio(), 2);
    }
}

TEST(SymbolIcons, UnknownNameRendersTransparent)
{
    EXPECT_FALSE(SymbolIcons::contains(QStringLiteral("no.such.symbol")));
    // An unknown name neither throws nor gives a null image: the caller gets the requested size,
    // with a clear pixel at its centre.
    const QImage image = SymbolIcons::render(QStringLiteral("no.such.symbol"), 10, Qt::black, 1);
    EXPECT_EQ(image.size(), QSize(10, 10));
    EXPECT_EQ(image.pixelColor(5, 5).alpha(), 0);
}

// ---- Generated names

TEST(GeneratedName, FixedNamesByAnchor)
{
    using L = CanonicalLanguage;
    const struct
    {
        // A function pointer lets one loop run every row, which works because the listed functions
        // share one signature.
        QString (*name)(CanonicalLanguage);
        const char *zh;
        const char *en;
    } cases[] = {
        {&GeneratedName::unnamedGroup, "未命名组", "Untitled Group"},
        {&GeneratedName::defaultGroup, "新分组", "New Group"},
        {&GeneratedName::ungroupedGroup, "未归类", "Ungrouped"},
        {&GeneratedName::untitledFile, "未命名", "Untitled"},
        {&GeneratedName::unknownTime, "未知时间", "Undated"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.name(L::ZhHans), QString::fromUtf8(c.zh));
        EXPECT_EQ(c.name(L::English), QString::fromUtf8(c.en));
    }
}

TEST(GeneratedName, FileTypeBuckets)
{
    const struct
    {
        FileType type;
        const char *zh;
        const char *en;
    } cases[] = {
        {FileType::Image, "图片", "Image"},       {FileType::Doc, "文档", "Document"},
        {FileType::Video, "视频", "Video"},       {FileType::Audio, "音频", "Audio"},
        {FileType::Installer, "安装包", "Installer"}, {FileType::Archive, "压缩包", "Compressed"},
        {FileType::Other, "其他", "Other"},
    };
    // The language is an explicit argument, so both texts can be checked in one run whatever the
    // system locale is.
    for (const auto &c : cases) {
        EXPECT_EQ(GeneratedName::fileType(c.type, CanonicalLanguage::ZhHans), QString::fromUtf8(c.zh));
        EXPECT_EQ(GeneratedName::fileType(c.type, CanonicalLanguage::English), QString::fromUtf8(c.en));
    }
}

TEST(GeneratedName, MonthBuckets)
{
    // Months outside 1 to 12 are neither clamped nor refused. English falls back to year, hyphen
    // and number, so month -1 gives "2026--1", where the second hyphen is the minus sign. Chinese
    // inserts the number as it stands, without padding.
    const struct
    {
        qint64 year;
        qint64 month;
        const char *zh;
        const char *en;
    } cases[] = {
        {2026, 7, "2026年7月", "July 2026"},   {2026, 1, "2026年1月", "January 2026"},
        {1999, 12, "1999年12月", "December 1999"}, {2026, 0, "2026年0月", "2026-0"},
        {2026, 13, "2026年13月", "2026-13"},   {2026, -1, "2026年-1月", "2026--1"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(GeneratedName::monthBucket(c.year, c.month, CanonicalLanguage::ZhHans), QString::fromUtf8(c.zh));
        EXPECT_EQ(GeneratedName::monthBucket(c.year, c.month, CanonicalLanguage::English), QString::fromUtf8(c.en));
    }
}

TEST(GeneratedName, UnnamedGroupDerivedNames)
{
    // A name counts when it is exactly the unnamed-group name in either language, or that name,
    // one space and a whole number in ASCII digits with an optional sign. The number must fit in
    // 64 signed bits: 9223372036854775807 passes and one more does not. Case, doubled or trailing
    // spaces and other scripts' digits all matter.
    const struct
    {
        const char *name;
        bool derived;
    } cases[] = {
        {"未命名组", true},
        {"Untitled Group", true},
        {"未命名组 2", true},
        {"Untitled Group 12", true},
        {"Untitled Group -1", true},
        {"Untitled Group +3", true},
        {"Untitled Group 9223372036854775807", true},
        {"Untitled Group -9223372036854775808", true},
        {"Untitled Group 9223372036854775808", false},
        {"未命名组2", false},
        {"Untitled group", false},
        {"Untitled Group ", false},
        {"Untitled Group  2", false},
        {"Untitled Group 2 ", false},
        {"Untitled Group -", false},
        {"Untitled Group 1.5", false},
        {"未命名组 二", false},
        {"Untitled Group \u0662", false}, // Arabic-Indic two
        {" 未命名组", false},
        {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(GeneratedName::isUnnamedGroupDerived(QString::fromUtf8(c.name)), c.derived) << c.name;
}

// ---- Type chip

TEST(TypeChip, LabelsByExtensionThenType)
{
    namespace Colors = DesignTokens::Colors;
    // The extension is looked up without regard to case, and some share a label, as "markdown" and
    // "md" give MD. Others are upper-cased and cut to five characters. Upper-casing comes first:
    // "straße" becomes STRASSE, then STRAS, whereas cutting first would give the six letters
    // STRASS. Without an extension the type supplies the text.
    const struct
    {
        const char *path;
        FileType type;
        const char *text;
        const Colors::ChipStyle &style;
    } cases[] = {
        {"a/report.pdf", FileType::Doc, "PDF", Colors::chipPdf()},
        {"REPORT.PDF", FileType::Other, "PDF", Colors::chipPdf()},
        {"letter.docx", FileType::Doc, "DOCX", Colors::chipDoc()},
        {"book.pages", FileType::Doc, "PAGES", Colors::chipDoc()},
        {"notes.markdown", FileType::Doc, "MD", Colors::chipEtc()},
        {"notes.md", FileType::Doc, "MD", Colors::chipEtc()},
        {"main.swift", FileType::Other, "CODE", Colors::chipEtc()},
        {"proj.code-workspace", FileType::Other, "CODE", Colors::chipEtc()},
        {"sheet.numbers", FileType::Doc, "NUMBE", Colors::chipEtc()},
        {"data.parquet", FileType::Other, "PARQU", Colors::chipEtc()},
        {"clip.mov", FileType::Video, "MOV", Colors::chipEtc()},
        {"archive.tar.gz", FileType::Archive, "GZ", Colors::chipEtc()},
        {"Makefile", FileType::Doc, "DOC", Colors::chipDoc()},
        {"bundle", FileType::Archive, "ZIP", Colors::chipEtc()},
        {"setup", FileType::Installer, "FILE", Colors::chipEtc()},
        {"x.straße", FileType::Other, "STRAS", Colors::chipEtc()},
    };
    for (const auto &c : cases) {
        const TypeChip::Label label = TypeChip::label(QString::fromUtf8(c.path), c.type);
        EXPECT_EQ(label.text, QString::fromUtf8(c.text)) << c.path;
        EXPECT_EQ(label.style, c.style) << c.path;
    }
}

TEST(TypeChip, LongExtensionsAreCutAtWholeCharacters)
{
    // Five user-perceived characters, never half of a surrogate pair.
    const TypeChip::Label label = TypeChip::label(QStringLiteral("x.ab\U0001F600cdef"), FileType::Other);
    EXPECT_EQ(label.text, QStringLiteral("AB\U0001F600CD"));
}

TEST(TypeChip, StableIndexIsFnv1aOfUtf8)
{
    // With so large a divisor nearly the whole hash shows in the result, so a slip in the hashing
    // is hard to miss.
    const qint64 big = std::numeric_limits<qint64>::max();
    // The 64-bit hash is reduced modulo n as an unsigned number. The empty text leaves the offset
    // basis 14695981039346656037; taking 9223372036854775807 off once gives 5472609002491880230,
    // and modulo 3 it gives 2. Read as signed, the same bits would be negative and could yield a
    // negative index.
    const struct
    {
        QString text;
        qint64 n;
        qint64 index;
    } cases[] = {
        {QString(), big, 5472609002491880230},           // the offset basis
        {QStringLiteral("a"), big, 3414815163700866189},  // 0xaf63dc4c8601ec8c
        {QStringLiteral("foobar"), big, 402018224477661161},
        {QStringLiteral("中文"), big, 5858563651418119877},
        {QString(), 3, 2},
        {QStringLiteral("REF-3"), 3, 2},
        {QStringLiteral("REF-1"), 3, 0},
        {QStringLiteral("anything"), 1, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TypeChip::stableIndex(c.text, c.n), c.index) << c.text.toStdString();
    // A count of zero has no valid index and a remainder by zero is undefined, so it is refused
    // with an exception.
    EXPECT_THROW(TypeChip::stableIndex(QStringLiteral("a"), 0), std::invalid_argument);
}

} // namespace
} // namespace zelvo
