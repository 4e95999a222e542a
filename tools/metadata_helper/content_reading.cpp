#include "content_reading.h"

#include "heif_reading.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QStringList>

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <cstdio>
#include <memory>

namespace zelvo::helper {

namespace {

using nlohmann::json;

/// Standard output kept for the answer alone: whatever a library prints (Tesseract's notes, PDFium's warnings) goes
/// to standard error instead. Nothing when the descriptors cannot be arranged.
std::FILE *privateAnswerStream()
{
    const int answerFd = ::dup(STDOUT_FILENO);
    if (answerFd < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0)
        return nullptr;
    return ::fdopen(answerFd, "wb");
}

int writeAnswerBytes(std::FILE *answers, const QByteArray &bytes)
{
    if (!answers)
        return 1;
    if (!bytes.isEmpty() && std::fwrite(bytes.constData(), 1, size_t(bytes.size()), answers) != size_t(bytes.size()))
        return 1;
    return std::fflush(answers) == 0 ? 0 : 1;
}

int writeAnswerJson(std::FILE *answers, const json &answer)
{
    // A text may hold what is no valid UTF-8 after all; it is replaced rather than failing the whole answer.
    const std::string text = answer.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
    return writeAnswerBytes(answers, QByteArray(text.data(), qsizetype(text.size())));
}

/// The image as it is shown (its orientation applied), at its own size; null when it cannot be read.
QImage uprightImage(const QString &path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    if (!reader.canRead() && isHeifPicture(path))
        return heifPicture(path);
    return reader.read();
}

} // namespace

int pdfTextCommand(int argc, char **argv, const std::string &path)
{
    std::FILE *answers = privateAnswerStream();
    QCoreApplication application(argc, argv);
    QPdfDocument document;
    if (document.load(QFile::decodeName(path.c_str())) != QPdfDocument::Error::None)
        return writeAnswerJson(answers, {{"unreadable", "not a PDF document this reader opens"}});
    QStringList pages;
    pages.reserve(document.pageCount());
    for (int page = 0; page < document.pageCount(); ++page)
        pages.append(document.getAllText(page).text());
    return writeAnswerJson(answers, {{"text", pages.join(QLatin1Char('\n')).toStdString()}});
}

int recognizeCommand(int argc, char **argv, const std::string &path)
{
    std::FILE *answers = privateAnswerStream();
    QCoreApplication application(argc, argv); // image format plug-ins are found through it
    const QImage image = uprightImage(QFile::decodeName(path.c_str())).convertToFormat(QImage::Format_RGB888);
    if (image.isNull())
        return writeAnswerJson(answers, {{"unreadable", "not an image the decoders read"}});

    tesseract::TessBaseAPI api;
    // Chinese first, as the recognition languages are ordered; the LSTM engine only.
    if (api.Init(nullptr, "chi_sim+eng", tesseract::OEM_LSTM_ONLY) != 0)
        return writeAnswerJson(answers, {{"unreadable", "the recognition languages chi_sim and eng are not installed"}});
    api.SetPageSegMode(tesseract::PSM_AUTO);
    api.SetVariable("preserve_interword_spaces", "1");
    api.SetImage(image.constBits(), image.width(), image.height(), 3, int(image.bytesPerLine()));
    if (api.Recognize(nullptr) != 0)
        return writeAnswerJson(answers, {{"unreadable", "recognition failed"}});

    json lines = json::array();
    const std::unique_ptr<tesseract::ResultIterator> line(api.GetIterator());
    if (line && !line->Empty(tesseract::RIL_TEXTLINE)) {
        do {
            const std::unique_ptr<char[]> text(line->GetUTF8Text(tesseract::RIL_TEXTLINE));
            if (!text)
                continue;
            std::string found(text.get());
            // Each line comes with the line break that ends it.
            while (!found.empty() && (found.back() == '\n' || found.back() == '\r'))
                found.pop_back();
            if (found.find_first_not_of(" \t") != std::string::npos)
                lines.push_back(found);
        } while (line->Next(tesseract::RIL_TEXTLINE));
    }
    api.End();
    return writeAnswerJson(answers, {{"lines", lines}});
}

int visionJpegCommand(int argc, char **argv, const std::string &path, int maxEdge)
{
    std::FILE *answers = privateAnswerStream();
    QCoreApplication application(argc, argv);
    const QString file = QFile::decodeName(path.c_str());
    QImageReader reader(file);
    reader.setAutoTransform(true);
    QImage image;
    if (reader.canRead()) {
        // Scaled while decoding where the decoder can, so a large photograph never sits in memory whole. The size
        // is that of the stored picture; a quarter turn exchanges its sides, which fit the same square either way.
        const QSize size = reader.size();
        if (size.isValid() && (size.width() > maxEdge || size.height() > maxEdge))
            reader.setScaledSize(size.scaled(maxEdge, maxEdge, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
        image = reader.read();
    } else if (isHeifPicture(file)) {
        // Decoded whole, then scaled below.
        image = heifPicture(file);
    } else {
        return writeAnswerBytes(answers, {});
    }
    if (image.isNull())
        return writeAnswerBytes(answers, {});
    if (image.width() > maxEdge || image.height() > maxEdge)
        image = image.scaled(maxEdge, maxEdge, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // JPEG has no transparency: transparent parts show white, as on a page.
    if (image.hasAlphaChannel()) {
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < image.height(); ++y) {
            auto *pixel = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const int cover = 255 - qAlpha(pixel[x]);
                pixel[x] = qRgb(qRed(pixel[x]) + cover, qGreen(pixel[x]) + cover, qBlue(pixel[x]) + cover);
            }
        }
    }
    image = image.convertToFormat(QImage::Format_RGB32);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPEG", 70))
        return 1;
    return writeAnswerBytes(answers, jpeg);
}

} // namespace zelvo::helper
