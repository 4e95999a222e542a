#pragma once

#include "kit/database/file_type.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace zelvo {

/// Turns one file into plain text for understanding: documents by their file-name extension (PDF text, plain text
/// files), images by text recognition (Tesseract, Simplified Chinese before English). PDF documents and images are
/// parsed in the metadata helper process under a time limit, so a file that crashes or hangs a library fails that
/// file only. Nothing here throws or logs a file's content: every failure, and a file without text, is an absent
/// result. An extractor holds only its options and recognition step, so one may serve any number of threads.
class FileContentExtractor final
{
public:
    /// The most user-perceived characters (extended grapheme clusters) a result holds.
    static constexpr qsizetype kMaxCharacters = 16000;
    /// How much of a plain text file is read: a multi-gigabyte log is never read whole.
    static constexpr qint64 kTextPrefixBytes = 1024 * 1024;
    /// The longer side of the picture sent to a vision model, and its JPEG quality.
    static constexpr int kVisionMaxEdge = 1024;
    static constexpr int kVisionJpegQuality = 70;

    struct Options
    {
        /// The helper executable; empty: `NativeMetaExtractor::helperPath()`.
        QString helperPath;
        /// The time a PDF's text may take.
        std::chrono::milliseconds documentTimeLimit{60000};
        /// The time recognition of one image may take (a large photograph takes seconds).
        std::chrono::milliseconds recognitionTimeLimit{180000};
        /// The time the downscaled JPEG of one image may take.
        std::chrono::milliseconds pictureTimeLimit{30000};
    };

    /// The replaceable recognition step: the text recognised in the image at the path, its lines joined by "\n";
    /// nothing when the image cannot be read or holds no text. It may throw, which counts as nothing. Runs on the
    /// calling (worker) thread.
    using PerformOCR = std::function<std::optional<QString>(const QString &imagePath)>;

    /// An extractor with the default options and recognition in the helper.
    FileContentExtractor();
    explicit FileContentExtractor(Options options);

    /// The text of the file at `path`: recognition for `Image`, the document text for `Doc` (by lower-cased
    /// extension: "pdf" through the helper, "txt", "md", "rtf" and "csv" as UTF-8), nothing for every other type
    /// (the file is not opened). An empty text is nothing; a longer one is cut to `kMaxCharacters`; nothing else is
    /// done to it. Blocks for the read or the helper: call it on a worker thread, never on the GUI thread.
    std::optional<QString> extract(const QString &path, FileType type) const;
    /// `extract` on the understanding extraction pool, awaited without blocking the caller's thread.
    QCoro::Task<std::optional<QString>> extractAsync(QString path, FileType type) const;

    /// A JPEG (quality `kVisionJpegQuality`) of the image at `path`, upright (its orientation applied), at most
    /// `maxEdge` pixels on its longer side (never enlarged), transparency on white; made in the helper. Nothing when
    /// the image cannot be read or the helper fails. Blocks: worker threads only.
    std::optional<QByteArray> downscaledJPEG(const QString &path, int maxEdge = kVisionMaxEdge) const;

    /// The recognition step in use (default: `recognizeInHelper` with this extractor's options).
    PerformOCR performOCR;

    /// Text recognition in the helper: Tesseract's LSTM engine with "chi_sim+eng", automatic page segmentation,
    /// the text lines in reading order joined by "\n". Nothing when the image cannot be read, holds no text, or the
    /// helper fails or runs out of time.
    static std::optional<QString> recognizeInHelper(const QString &imagePath, const Options &options);
    /// The whole text of a PDF document, its pages' texts joined by "\n", read in the helper; nothing when it
    /// cannot be opened, or the helper fails or runs out of time.
    static std::optional<QString> pdfTextInHelper(const QString &path, const Options &options);
    /// The first `kTextPrefixBytes` bytes of a regular file decoded as UTF-8 (a byte-order mark dropped); nothing
    /// when the file cannot be read or the bytes are not valid UTF-8. A sequence cut by the end of the prefix is
    /// dropped when more of the file follows; an invalid sequence anywhere else gives nothing.
    static std::optional<QString> readTextPrefix(const QString &path);
    /// `bytes` as UTF-8; `truncated` tells that more of the file follows, so a sequence cut at the end is dropped.
    static std::optional<QString> decodeUtf8Prefix(const QByteArray &bytes, bool truncated);
    /// The first `count` user-perceived characters of `text` (the whole text when it has no more).
    static QString firstCharacters(const QString &text, qsizetype count);

private:
    std::optional<QString> extractDocument(const QString &path) const;

    Options m_options;
};

} // namespace zelvo
