// A file's text as understanding receives it: plain text files read as a bounded prefix, PDF text and recognition
// in the metadata helper, and the picture sent to a vision model. A file that hangs or crashes the helper fails
// alone.

#include "kit/understanding/file_content_extractor.h"

#include "kit/fileref/native_metadata_extractor.h"
#include "tests/support/task_wait.h"
#include "tests/support/temp_dir.h"

#include <QFile>
#include <QFont>
#include <QImage>
#include <QImageWriter>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvo {
namespace {

using Extractor = FileContentExtractor;

// Every test gets a temporary directory of its own, and the file names used below are relative to
// it.
class FileContentExtractorTest : public ::testing::Test
{
protected:
    test::TempDir m_dir;

    /// An executable shell script standing in for the helper.
    QString writeScript(const QString &name, const QByteArray &body) const
    {
        const QString path = m_dir.writeFile(name, "#!/bin/sh\n" + body + "\n");
        // Adds the owner's execute bit to the permissions the file already has; without it the
        // script could not be started as a program.
        QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
        return path;
    }

    /// A picture with the lines drawn large, black on white, as a scan or screenshot shows text.
    QString writeTextPicture(const QString &name, const QStringList &lines) const
    {
        // Each line takes 120 pixels of height and the margins 80, so one line gives a picture of
        // 900 × 200 and two give 900 × 320.
        QImage image(900, 120 * int(lines.size()) + 80, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        // One family for Chinese and Latin, so that mixed lines are drawn with real glyphs. The
        // recognition tests depend on it being installed.
        QFont font(QStringLiteral("Noto Sans CJK SC"));
        font.setPixelSize(56);
        painter.setFont(font);
        painter.setPen(Qt::black);
        // The baselines lie at 110, 230 and so on, one line height apart, so the lines stay
        // clearly separate for recognition.
        for (int i = 0; i < lines.size(); ++i)
            painter.drawText(QPoint(60, 110 + 120 * i), lines.at(i));
        // Painting has to be finished before the image is saved.
        painter.end();
        const QString path = m_dir.filePath(name);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }
};

// First of the cases, so that the extraction pool's thread starts before the others load image and font plug-ins:
// started after all of them, LeakSanitizer (GCC 12) crashed at exit reading the main thread's dynamic TLS.
TEST_F(FileContentExtractorTest, ExtractionCanBeAwaitedOffTheCallingThread)
{
    const QString path = m_dir.writeFile(QStringLiteral("a.md"), "# Title\n");
    // Optional only so that the extractor can be destroyed while its task is still outstanding.
    std::optional<Extractor> extractor(std::in_place);
    QCoro::Task<std::optional<QString>> task = extractor->extractAsync(path, FileType::Doc);
    // The task keeps what it needs of the extractor.
    extractor.reset();
    EXPECT_EQ(test::waitForTask(std::move(task)), QStringLiteral("# Title\n"));
}

TEST_F(FileContentExtractorTest, TextFilesAreUtf8ByTheirExtension)
{
    // Chinese and the euro sign take several bytes each, so decoding with the wrong character set
    // would show in the result.
    const QByteArray text = QStringLiteral("发票 2024\nTotal: 12 €\n").toUtf8();
    // In UTF-8 these two accented bytes would have to be followed by continuation bytes, which
    // they are not. The file is refused as a whole, not filled with replacement characters.
    const QByteArray latin1 = QByteArray("caf\xe9 cr\xe8me\n");
    // The file type decides first, then the extension in any letter case, then the bytes. Valid
    // UTF-8 under an unlisted extension or a type other than Doc still gives nothing. Rich text
    // comes back with its markup, a byte order mark is dropped, and blanks are kept, but an empty
    // file gives nullopt. The UTF-16 case states its length because the bytes contain zeros, which
    // would otherwise end the literal early.
    const struct
    {
        const char *name;
        QByteArray contents;
        FileType type;
        std::optional<QString> expected;
    } cases[] = {
        {"notes.txt", text, FileType::Doc, QString::fromUtf8(text)},
        {"README.MD", text, FileType::Doc, QString::fromUtf8(text)},
        {"table.csv", "a,b\n1,2\n", FileType::Doc, QStringLiteral("a,b\n1,2\n")},
        {"letter.rtf", "{\\rtf1\\ansi hello}", FileType::Doc, QStringLiteral("{\\rtf1\\ansi hello}")},
        {"with-bom.txt", "\xEF\xBB\xBFhello", FileType::Doc, QStringLiteral("hello")},
        {"only-blanks.txt", " \n\n\t", FileType::Doc, QStringLiteral(" \n\n\t")},
        {"latin1.txt", latin1, FileType::Doc, std::nullopt},
        {"utf16.txt", QByteArray("\xFF\xFEh\0i\0", 6), FileType::Doc, std::nullopt},
        {"cut-at-the-end.txt", QByteArray("ok \xE4\xBD"), FileType::Doc, std::nullopt},
        {"empty.txt", QByteArray(), FileType::Doc, std::nullopt},
        {"report.docx", text, FileType::Doc, std::nullopt},
        {"slides.pages", text, FileType::Doc, std::nullopt},
        {"no-extension", text, FileType::Doc, std::nullopt},
        {"clip.txt", text, FileType::Video, std::nullopt},
        {"song.txt", text, FileType::Audio, std::nullopt},
        {"setup.txt", text, FileType::Installer, std::nullopt},
        {"bundle.txt", text, FileType::Archive, std::nullopt},
        {"other.txt", text, FileType::Other, std::nullopt},
    };
    const Extractor extractor;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = m_dir.writeFile(QString::fromLatin1(c.name), c.contents);
        EXPECT_EQ(extractor.extract(path, c.type), c.expected);
    }
    // A missing file is an ordinary "no text", not an error.
    EXPECT_EQ(extractor.extract(m_dir.filePath(QStringLiteral("missing.txt")), FileType::Doc), std::nullopt);
}

TEST_F(FileContentExtractorTest, OtherTypesAndNonRegularFilesAreNeverOpened)
{
    // Opening a FIFO for reading blocks until a writer comes: a result at all shows it was not opened.
    const QString fifo = m_dir.filePath(QStringLiteral("pipe.txt"));
    // The name ends in .txt so that the extension alone would let the file through.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const Extractor extractor;
    // Doc is the telling case: with this extension only the check for a regular file stands
    // between the extractor and a read that blocks. The other types are turned away by type.
    for (const FileType type : {FileType::Video, FileType::Audio, FileType::Other, FileType::Doc})
        EXPECT_EQ(extractor.extract(fifo, type), std::nullopt);
}

TEST_F(FileContentExtractorTest, ResultsAreCutToSixteenThousandCharactersNotUnits)
{
    const Extractor extractor;
    const QString letters = QString(20000, QLatin1Char('a'));
    const QString cut = *extractor.extract(m_dir.writeFile(QStringLiteral("long.txt"), letters.toUtf8()),
                                           FileType::Doc);
    // 20000 letters are cut to the first 16000. The next case, exactly at the limit, has to come
    // back whole.
    EXPECT_EQ(cut, letters.left(16000));
    const QString exact = QString(16000, QLatin1Char('b'));
    EXPECT_EQ(extractor.extract(m_dir.writeFile(QStringLiteral("exact.txt"), exact.toUtf8()), FileType::Doc), exact);

    // An emoji of two UTF-16 units and a letter with a combining accent are one character each.
    const QString family = QStringLiteral("\U0001F600e\u0301");
    QString mixed;
    // 9000 repeats of two characters make 18000, which is over the limit.
    for (int i = 0; i < 9000; ++i)
        mixed += family;
    const QString mixedCut =
        *extractor.extract(m_dir.writeFile(QStringLiteral("mixed.txt"), mixed.toUtf8()), FileType::Doc);
    // 16000 characters are 8000 repeats of four UTF-16 units, 32000 units in all. Counting units
    // instead would stop after 4000 repeats.
    EXPECT_EQ(mixedCut, mixed.left(8000 * family.size()));
    // The accent stays with its letter: the first character is two units long, and only the x is
    // cut off.
    EXPECT_EQ(Extractor::firstCharacters(QStringLiteral("e\u0301x"), 1), QStringLiteral("e\u0301"));
    // A limit beyond the end returns the text unchanged.
    EXPECT_EQ(Extractor::firstCharacters(QStringLiteral("ab"), 5), QStringLiteral("ab"));
}

TEST_F(FileContentExtractorTest, OnlyABoundedPrefixIsReadAndASequenceCutAtItsEndIsDropped)
{
    // "中" is three bytes: placed so that the prefix ends after its first byte.
    QByteArray straddling(Extractor::kTextPrefixBytes - 1, 'x');
    straddling += QStringLiteral("中文").toUtf8();
    const QString straddlingPath = m_dir.writeFile(QStringLiteral("straddling.log.txt"), straddling);
    // Only the lone first byte of the cut character is dropped, and the text before it is kept in
    // full. Refusing it would lose any long file whose prefix happens to end inside a character.
    EXPECT_EQ(Extractor::readTextPrefix(straddlingPath), QString(Extractor::kTextPrefixBytes - 1, QLatin1Char('x')));

    // An invalid byte inside the prefix still gives nothing; one after it is never seen.
    QByteArray invalidInside(Extractor::kTextPrefixBytes + 10, 'y');
    // Well before the end of the prefix, so it cannot be taken for a sequence that was merely cut
    // off.
    invalidInside[100] = '\xFF';
    EXPECT_EQ(Extractor::readTextPrefix(m_dir.writeFile(QStringLiteral("bad-inside.txt"), invalidInside)),
              std::nullopt);
    QByteArray invalidAfter(Extractor::kTextPrefixBytes + 10, 'z');
    // Among the ten bytes that follow the prefix.
    invalidAfter[Extractor::kTextPrefixBytes + 5] = '\xFF';
    EXPECT_TRUE(Extractor::readTextPrefix(m_dir.writeFile(QStringLiteral("bad-after.txt"), invalidAfter)));

    const struct
    {
        const char *name;
        QByteArray bytes;
        // Whether the file goes on after these bytes. Only then may an unfinished sequence at the
        // end be forgiven, since the cut was made by the reader and not by the file.
        bool truncated;
        std::optional<QString> expected;
    } cases[] = {
        {"cut sequence, more follows", "ab\xE4\xB8", true, QStringLiteral("ab")},
        {"cut sequence, nothing follows", "ab\xE4\xB8", false, std::nullopt},
        {"invalid byte at the end, more follows", "ab\xFF", true, std::nullopt},
        {"overlong encoding", "a\xC0\xAF", true, std::nullopt},
        {"whole", "ab\xE4\xB8\xAD", false, QStringLiteral("ab中")},
    };
    // The first two cases hold the same bytes and differ only in the flag. An FF byte and an
    // overlong form can never become valid, whatever follows, so they are refused even when the
    // text was cut.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Extractor::decodeUtf8Prefix(c.bytes, c.truncated), c.expected);
    }
}

TEST_F(FileContentExtractorTest, AMultiGigabyteLogIsReadWithinBoundedMemory)
{
    const QString path = m_dir.writeFile(QStringLiteral("huge.log.txt"), "first line\n");
    // Two gigabytes, sparse: nothing but the first line takes disk space.
    ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), off_t(2) << 30), 0);
    // The peak covers the whole process and never falls, so only growth beyond the earlier peak
    // can be seen. It is taken directly around the extraction to leave out everything else.
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    const std::optional<QString> text = Extractor().extract(path, FileType::Doc);
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);
    ASSERT_TRUE(text);
    // The part added by truncate reads as zero bytes, which are valid UTF-8. The result is
    // therefore the 11 characters of the first line and 15989 null characters, 16000 together.
    EXPECT_TRUE(text->startsWith(QStringLiteral("first line\n")));
    EXPECT_EQ(text->size(), Extractor::kMaxCharacters);
    // The peak resident size grows by far less than the file (kilobytes).
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 200 * 1024);
}

TEST_F(FileContentExtractorTest, PdfTextIsEveryPagesTextJoinedByLineBreaks)
{
    // The extension in capitals checks that PDF files too are recognised in any letter case.
    const QString path = m_dir.filePath(QStringLiteral("Contract.PDF"));
    {
        // The inner block destroys the writer, so the file is complete before it is read.
        QPdfWriter writer(path);
        writer.setPageSize(QPageSize(QPageSize::A4));
        QPainter painter(&writer);
        QFont font(QStringLiteral("Noto Sans CJK SC"));
        font.setPointSize(14);
        painter.setFont(font);
        painter.drawText(QPoint(400, 800), QStringLiteral("Service agreement"));
        writer.newPage();
        painter.drawText(QPoint(400, 800), QStringLiteral("Second page"));
        painter.end();
    }
    const std::optional<QString> text = Extractor().extract(path, FileType::Doc);
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->contains(QStringLiteral("Service agreement"))) << text->toStdString();
    // -1 would mean that the second page is missing and 0 that nothing comes before it; either
    // would make the check for a line break pointless.
    const qsizetype second = text->indexOf(QStringLiteral("Second page"));
    ASSERT_GT(second, 0) << text->toStdString();
    // Looks for a break anywhere before the second page's text, as the exact spacing is up to the
    // PDF reader.
    EXPECT_TRUE(text->left(second).contains(QLatin1Char('\n')));

    // A PDF without text, a damaged one and one that is no PDF at all give nothing.
    const QString blank = m_dir.filePath(QStringLiteral("blank.pdf"));
    {
        QPdfWriter writer(blank);
        QPainter painter(&writer);
        painter.fillRect(QRect(100, 100, 400, 400), Qt::gray);
    }
    // The page has a grey box but no text. The answer is nullopt and not an empty string, so
    // callers have a single case for "no text".
    EXPECT_EQ(Extractor().extract(blank, FileType::Doc), std::nullopt);
    QFile whole(path);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    // The first 300 bytes keep the PDF header, but the cross-reference data at the end of the file
    // is lost.
    const QByteArray head = whole.read(300);
    EXPECT_EQ(Extractor().extract(m_dir.writeFile(QStringLiteral("damaged.pdf"), head), FileType::Doc), std::nullopt);
    EXPECT_EQ(Extractor().extract(m_dir.writeFile(QStringLiteral("fake.pdf"), "not a pdf at all"), FileType::Doc),
              std::nullopt);
}

TEST_F(FileContentExtractorTest, ImagesAreRecognisedLineByLineChineseAndLatin)
{
    const QString path = writeTextPicture(QStringLiteral("scan.png"),
                                          {QStringLiteral("发票金额合计"), QStringLiteral("Invoice Total 2024")});
    const std::optional<QString> text = Extractor().extract(path, FileType::Image);
    ASSERT_TRUE(text);
    const QStringList lines = text->split(QLatin1Char('\n'));
    // One output line for each drawn line, from top to bottom. The assertion also protects the two
    // accesses by index that follow.
    ASSERT_EQ(lines.size(), 2) << text->toStdString();
    QString chinese = lines.at(0);
    // Recognition may put spaces between Chinese characters, so they are removed before comparing.
    // The Latin line is compared with its spaces, since they separate words.
    chinese.remove(QLatin1Char(' '));
    EXPECT_EQ(chinese, QStringLiteral("发票金额合计")) << text->toStdString();
    EXPECT_EQ(lines.at(1), QStringLiteral("Invoice Total 2024"));

    // A picture without text and a file that is no image give nothing.
    QImage plain(400, 300, QImage::Format_RGB32);
    plain.fill(Qt::white);
    const QString plainPath = m_dir.filePath(QStringLiteral("plain.png"));
    ASSERT_TRUE(plain.save(plainPath, "PNG"));
    EXPECT_EQ(Extractor().extract(plainPath, FileType::Image), std::nullopt);
    // Starts like a PNG file but has no valid content after that.
    EXPECT_EQ(Extractor().extract(m_dir.writeFile(QStringLiteral("broken.png"), "\x89PNG broken"), FileType::Image),
              std::nullopt);
}

// HEIC photographs, which Qt does not decode, through libheif in the helper: their text is recognised, and the
// vision picture is made of them. The pictures are made with libheif's encoder; without it the case is skipped.
TEST_F(FileContentExtractorTest, HeicPicturesAreRecognisedAndSentAsJpeg)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("heif-enc"));
    if (tool.isEmpty())
        GTEST_SKIP() << "heif-enc (libheif-examples) is not installed";
    const QString png = writeTextPicture(QStringLiteral("scan.png"), {QStringLiteral("Invoice Total 2024")});
    const QString heic = m_dir.filePath(QStringLiteral("IMG_0002.heic"));
    QProcess encoder;
    // High quality, so that compression does not blur the letters that recognition has to read.
    encoder.start(tool, {QStringLiteral("-q"), QStringLiteral("95"), QStringLiteral("-o"), heic, png});
    ASSERT_TRUE(encoder.waitForFinished(60000));
    // Shows the encoder's own message on failure, to tell a broken encoder from a broken
    // extractor.
    ASSERT_EQ(encoder.exitCode(), 0) << encoder.readAllStandardError().toStdString();

    const Extractor extractor;
    EXPECT_EQ(extractor.extract(heic, FileType::Image), QStringLiteral("Invoice Total 2024"));
    const std::optional<QByteArray> jpeg = extractor.downscaledJPEG(heic, 300);
    ASSERT_TRUE(jpeg);
    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(*jpeg, "JPEG"));
    EXPECT_EQ(decoded.width(), 300);
    // The picture is 900 × 200, so a longest edge of 300 leaves a height of 66.7. The tolerance of
    // one pixel allows for rounding in either direction.
    EXPECT_NEAR(decoded.height(), 67, 1);
}

TEST_F(FileContentExtractorTest, TheRecognitionStepCanBeReplacedAndItsFailureIsNothing)
{
    // No decoder could find text in this file, so any text in the results comes from the replaced
    // step.
    const QString path = m_dir.writeFile(QStringLiteral("photo.jpg"), "not read by the stand-ins");
    Extractor extractor;
    QStringList asked;
    // Keeps a reference to the list of paths, which has to outlive this function. The list is
    // checked afterwards: one call, with the path as it was given.
    extractor.performOCR = [&asked](const QString &imagePath) -> std::optional<QString> {
        asked.append(imagePath);
        return QStringLiteral("line one\nline two");
    };
    EXPECT_EQ(extractor.extract(path, FileType::Image), QStringLiteral("line one\nline two"));
    EXPECT_EQ(asked, QStringList{path});

    // An exception from the step ends inside the extractor, and the caller sees the same "no text"
    // as for a blank picture.
    extractor.performOCR = [](const QString &) -> std::optional<QString> { throw std::runtime_error("engine"); };
    EXPECT_EQ(extractor.extract(path, FileType::Image), std::nullopt);
    // An empty recognition result is turned into nullopt as well, as with an empty text file.
    extractor.performOCR = [](const QString &) -> std::optional<QString> { return QString(); };
    EXPECT_EQ(extractor.extract(path, FileType::Image), std::nullopt);
    // Documents never reach the recognition step.
    extractor.performOCR = [](const QString &) -> std::optional<QString> {
        ADD_FAILURE() << "recognition of a document";
        return std::nullopt;
    };
    EXPECT_EQ(extractor.extract(m_dir.writeFile(QStringLiteral("a.txt"), "a"), FileType::Doc), QStringLiteral("a"));
}

TEST_F(FileContentExtractorTest, AFileThatHangsOrCrashesTheHelperFailsAloneAndTheNextIsRead)
{
    // The script below hands every other file to this program, so the last extraction is a real
    // one.
    const QByteArray realHelper = QFile::encodeName(NativeMetaExtractor::helperPath());
    // Stands in for a decoder that hangs on one malformed file and crashes on another.
    const QString helper = writeScript(QStringLiteral("wrapper.sh"),
                                       "case \"$3\" in\n"
                                       "  *hangs*) exec sleep 30 ;;\n"
                                       "  *crashes*) kill -SEGV $$ ;;\n"
                                       "esac\n"
                                       "exec '" + realHelper + "' \"$@\"");
    Extractor::Options options;
    options.helperPath = helper;
    // Well below the 30 seconds of sleep, so it is the limit that ends the wait and not the
    // script.
    options.documentTimeLimit = std::chrono::milliseconds(5000);
    options.recognitionTimeLimit = std::chrono::milliseconds(5000);
    const Extractor extractor(options);
    const QString hangs = m_dir.writeFile(QStringLiteral("hangs.pdf"), "%PDF-1.4");
    const QString crashes = m_dir.writeFile(QStringLiteral("crashes.png"), "\x89PNG");
    // Neither this name nor the directory may contain "hangs" or "crashes", or the script would
    // not pass the file on.
    const QString readable = writeTextPicture(QStringLiteral("readable.png"), {QStringLiteral("Hello Zelvo")});

    // A hang and a crash both end as nullopt, without an exception and without taking the test
    // process down.
    EXPECT_EQ(extractor.extract(hangs, FileType::Doc), std::nullopt);
    EXPECT_EQ(extractor.extract(crashes, FileType::Image), std::nullopt);
    Extractor::Options generous = options;
    // Real recognition can be slow on a busy machine, so it gets two minutes. The same script
    // still stands in front of the helper, which shows that the two failures before it left
    // nothing behind.
    generous.recognitionTimeLimit = std::chrono::milliseconds(120000);
    EXPECT_EQ(Extractor(generous).extract(readable, FileType::Image), QStringLiteral("Hello Zelvo"));
}

TEST_F(FileContentExtractorTest, TheVisionPictureIsAnUprightJpegOfAtMostTheGivenEdge)
{
    const Extractor extractor;
    QImage wide(2000, 1000, QImage::Format_ARGB32);
    // JPEG has no transparency, so the extractor has to put a background behind the picture before
    // encoding it.
    wide.fill(Qt::transparent);
    const QString widePath = m_dir.filePath(QStringLiteral("wide.png"));
    ASSERT_TRUE(wide.save(widePath, "PNG"));
    const std::optional<QByteArray> jpeg = extractor.downscaledJPEG(widePath);
    ASSERT_TRUE(jpeg);
    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(*jpeg, "JPEG"));
    // With the default edge of 1024, the longer side goes from 2000 to 1024 and the shorter from
    // 1000 to 512, keeping the proportions.
    EXPECT_EQ(decoded.size(), QSize(1024, 512));
    // Transparency shows white, not black.
    EXPECT_GT(qGray(decoded.pixel(10, 10)), 240);

    QImage small(300, 200, QImage::Format_RGB32);
    small.fill(Qt::red);
    const QString smallPath = m_dir.filePath(QStringLiteral("small.jpg"));
    ASSERT_TRUE(small.save(smallPath, "JPEG"));
    const std::optional<QByteArray> smallJpeg = extractor.downscaledJPEG(smallPath);
    ASSERT_TRUE(smallJpeg);
    ASSERT_TRUE(decoded.loadFromData(*smallJpeg, "JPEG"));
    // The picture already fits within the edge and is not enlarged.
    EXPECT_EQ(decoded.size(), QSize(300, 200));

    // Stored 400 × 300 with the orientation "turn by a quarter": sent as shown, 300 × 400.
    QImage stored(400, 300, QImage::Format_RGB32);
    stored.fill(Qt::blue);
    const QString turnedPath = m_dir.filePath(QStringLiteral("turned.jpg"));
    QImageWriter writer(turnedPath, "JPEG");
    // The writer stores the turn as orientation metadata and leaves the pixels at 400 × 300, as
    // cameras do. A reader that ignores it would see the picture lying on its side.
    writer.setTransformation(QImageIOHandler::TransformationRotate90);
    ASSERT_TRUE(writer.write(stored));
    const std::optional<QByteArray> turned = extractor.downscaledJPEG(turnedPath, 200);
    ASSERT_TRUE(turned);
    ASSERT_TRUE(decoded.loadFromData(*turned, "JPEG"));
    // Turned upright, the picture is 300 × 400, and an edge of 200 halves it to 150 × 200. Without
    // the turn it would come out as 200 × 150.
    EXPECT_EQ(decoded.size(), QSize(150, 200));

    // Undecodable and missing files give nullopt, so a caller can go on without a picture.
    EXPECT_EQ(extractor.downscaledJPEG(m_dir.writeFile(QStringLiteral("broken.jpg"), "nope")), std::nullopt);
    EXPECT_EQ(extractor.downscaledJPEG(m_dir.filePath(QStringLiteral("missing.jpg"))), std::nullopt);
}

} // namespace
} // namespace zelvo
