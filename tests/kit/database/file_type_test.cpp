/*
 * Pins down how inferFileType sorts paths by extension, and how file types map to their stored
 * strings and displayed names. The inference cases run as one parameterised test over a table,
 * with the characters that need escapes in a separate loop. Stored strings are checked in both
 * directions against allFileTypes, so the order of that list matters here too.
 */
#include "kit/database/file_type.h"

#include <gtest/gtest.h>

namespace zelvo {
namespace {

struct InferCase
{
    const char *path;
    FileType expected;
};

class FileTypeInference : public testing::TestWithParam<InferCase>
{
};

// The path is decoded as UTF-8 because the table holds a Chinese file name; it is also printed on
// failure, to tell the cases apart.
TEST_P(FileTypeInference, ClassifiesByLowerCasedLastExtension)
{
    EXPECT_EQ(inferFileType(QString::fromUtf8(GetParam().path)), GetParam().expected) << GetParam().path;
}

// In "/x/backup.tar.gz" the last extension alone decides. A slash at the end is passed over, so
// "/x/folder.zip/" is still an archive, while "/x/Project.app/" stays "other" because "app" is not
// a listed extension. A dot with nothing after it and an empty path count as having no extension.
INSTANTIATE_TEST_SUITE_P(
    FileTypeNames, FileTypeInference,
    testing::Values(InferCase{"/Users/a/Photo.JPG", FileType::Image}, InferCase{"/x/photo.jpeg", FileType::Image},
                    InferCase{"/x/shot.HEIC", FileType::Image}, InferCase{"/x/notes.MD", FileType::Doc},
                    InferCase{"/x/Talk.key", FileType::Doc}, InferCase{"/x/book.pages", FileType::Doc},
                    InferCase{"/x/sheet.numbers", FileType::Doc}, InferCase{"/x/data.csv", FileType::Doc},
                    InferCase{"/x/clip.3gp", FileType::Video}, InferCase{"/x/movie.MKV", FileType::Video},
                    InferCase{"/x/song.flac", FileType::Audio}, InferCase{"/x/setup.dmg", FileType::Installer},
                    InferCase{"/x/setup.pkg", FileType::Installer}, InferCase{"/x/backup.tar.gz", FileType::Archive},
                    InferCase{"/x/a.7z", FileType::Archive},
                    // Near misses stay "other": only the listed spellings count.
                    InferCase{"/x/scan.tif", FileType::Other}, InferCase{"/x/movie.mpe", FileType::Other},
                    InferCase{"/x/song.opus", FileType::Other}, InferCase{"/x/README", FileType::Other},
                    InferCase{"/x/Project.app", FileType::Other}, InferCase{"/x/Project.app/", FileType::Other},
                    // The extension belongs to the last path component only.
                    InferCase{"/x/photos.png/readme", FileType::Other}, InferCase{"/x/pics.d/a.png", FileType::Image},
                    InferCase{"/x/trailing.", FileType::Other}, InferCase{"", FileType::Other},
                    InferCase{"/x/照片.PNG", FileType::Image}, InferCase{"/x/folder.zip/", FileType::Archive}));

// Extensions beyond ASCII are lower-cased by their characters: the Kelvin sign becomes a plain "k".
TEST(FileTypeTest, ExtensionsBeyondAsciiLowerCaseByTheirCharacters)
{
    // U+212A followed by "EY" lower-cases to the plain "key". The full-width letters lower-case to
    // full-width ones, which are not "png". The repeated "pdf" shows that a matching start is not
    // enough, and the embedded NUL that the comparison must not stop there as with a C string.
    const struct
    {
        QString path;
        FileType expected;
    } cases[] = {
        {QStringLiteral("/x/talk.\u212AEY"), FileType::Doc},
        {QStringLiteral("/x/wide.\uFF30\uFF2E\uFF27"), FileType::Other},
        {QStringLiteral("/x/long.pdfpdfpdfpdfpdfpdf"), FileType::Other},
        {QStringLiteral("/x/nul.pdf") + QChar(0) + QStringLiteral("x"), FileType::Other},
        {QStringLiteral("/x/Mixed.PnG"), FileType::Image},
    };
    for (const auto &c : cases)
        EXPECT_EQ(inferFileType(c.path), c.expected) << c.path.toStdString();
}

TEST(FileTypeTest, RawValuesRoundTripAndMatchExactly)
{
    const QStringList expected{"image", "doc", "video", "audio", "installer", "archive", "other"};
    // The loop below indexes both lists by position, so unequal lengths must end the test first.
    ASSERT_EQ(allFileTypes().size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(fileTypeRawValue(allFileTypes()[i]), expected[i]);
        EXPECT_EQ(fileTypeFromRawValue(expected[i]), allFileTypes()[i]);
    }
    // Stored strings are matched with their case, unlike extensions, and an unknown or empty
    // string gives no type instead of falling back to "other".
    EXPECT_FALSE(fileTypeFromRawValue(u"Image"));
    EXPECT_FALSE(fileTypeFromRawValue(u"document"));
    EXPECT_FALSE(fileTypeFromRawValue(u""));
}

// The texts are compared literally, so a change of wording has to be made here as well.
TEST(FileTypeTest, DisplayNamesAreTheChineseTexts)
{
    EXPECT_EQ(fileTypeDisplayName(FileType::Image), QStringLiteral("图片"));
    EXPECT_EQ(fileTypeDisplayName(FileType::Doc), QStringLiteral("文档"));
    EXPECT_EQ(fileTypeDisplayName(FileType::Video), QStringLiteral("视频"));
    EXPECT_EQ(fileTypeDisplayName(FileType::Audio), QStringLiteral("音频"));
    EXPECT_EQ(fileTypeDisplayName(FileType::Installer), QStringLiteral("安装包"));
    EXPECT_EQ(fileTypeDisplayName(FileType::Archive), QStringLiteral("压缩包"));
    EXPECT_EQ(fileTypeDisplayName(FileType::Other), QStringLiteral("其他"));
}

} // namespace
} // namespace zelvo
