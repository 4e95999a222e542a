/*
 * `matchesGoldenImage` takes its checks in order and returns at the first that settles the result:
 * a missing render, rewriting, a missing reviewed image, sizes, the share compared, and last the
 * outliers. `compareImages` only gathers the numbers; the limits on them are applied by its
 * caller.
 */
#include "tests/support/golden_image.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>

namespace zelvo::test {

ImageComparison compareImages(const QImage &actual, const QImage &expected, const QList<QRectF> &excluded,
                              int channelTolerance)
{
    // The loops are bounded by `actual` alone, so with a smaller `expected` they would read past
    // its rows.
    Q_ASSERT(actual.size() == expected.size());
    ImageComparison result;
    // One byte per pixel, nonzero where excluded, so overlapping areas leave a pixel out just
    // once.
    QImage mask(actual.size(), QImage::Format_Grayscale8);
    mask.fill(0);
    {
        // The block ends the painting before the mask is read.
        QPainter painter(&mask);
        for (const QRectF &rect : excluded)
            painter.fillRect(rect.adjusted(-2, -2, 2, 2), Qt::white);
    }
    // One 32-bit format lets rows be read as `QRgb`, whatever formats the images came in.
    const QImage a = actual.convertToFormat(QImage::Format_ARGB32);
    const QImage e = expected.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < a.height(); ++y) {
        const auto *rowA = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *rowE = reinterpret_cast<const QRgb *>(e.constScanLine(y));
        const uchar *rowM = mask.constScanLine(y);
        for (int x = 0; x < a.width(); ++x) {
            if (rowM[x])
                continue;
            ++result.compared;
            // The largest channel difference, not the sum: (100, 50, 0, 255) against (110, 20, 0,
            // 255) gives 30, an outlier at tolerance 24.
            const int d = qMax(qMax(qAbs(qRed(rowA[x]) - qRed(rowE[x])), qAbs(qGreen(rowA[x]) - qGreen(rowE[x]))),
                               qMax(qAbs(qBlue(rowA[x]) - qBlue(rowE[x])), qAbs(qAlpha(rowA[x]) - qAlpha(rowE[x]))));
            result.worst = qMax(result.worst, d);
            if (d > channelTolerance)
                ++result.outliers;
        }
    }
    return result;
}

bool rewritingGoldenImages()
{
    // Only presence counts: a value of 0 also turns rewriting on.
    return qEnvironmentVariableIsSet("ZELVO_UPDATE_GOLDEN");
}

::testing::AssertionResult matchesGoldenImage(const QImage &actual, const QString &goldenPath,
                                              const GoldenImageCheck &check)
{
    const QString name = QFileInfo(goldenPath).fileName();
    // Checked before rewriting, so an empty render can't replace a reviewed image.
    if (actual.isNull())
        return ::testing::AssertionFailure() << name.toStdString() << ": nothing was rendered";
    if (rewritingGoldenImages()) {
        if (!actual.save(goldenPath))
            return ::testing::AssertionFailure() << "could not rewrite " << goldenPath.toStdString();
        return ::testing::AssertionSuccess() << "rewrote " << name.toStdString();
    }
    const QImage expected(goldenPath);
    if (expected.isNull())
        return ::testing::AssertionFailure() << "no reviewed image at " << goldenPath.toStdString();
    if (expected.size() != actual.size()) {
        return ::testing::AssertionFailure() << name.toStdString() << ": rendered " << actual.width() << 'x'
                                             << actual.height() << ", the reviewed image is " << expected.width()
                                             << 'x' << expected.height();
    }
    const ImageComparison comparison = compareImages(actual, expected, check.excluded, check.channelTolerance);
    // Widened before multiplying, so the product can't overflow an int.
    const qint64 pixels = qint64(actual.width()) * actual.height();
    // Exactly half fails too: of 10,000 pixels at least 5,001 must be compared. Without this,
    // excluding everything would pass with no outliers.
    if (comparison.compared <= pixels / 2) {
        return ::testing::AssertionFailure() << name.toStdString() << ": only " << comparison.compared << " of "
                                             << pixels << " pixels compared; most of the image must be";
    }
    // The allowance rounds down: at 0.002, 10,000 compared pixels allow 20 outliers, and 400 allow
    // none.
    if (comparison.outliers <= qint64(double(comparison.compared) * check.outlierShare))
        return ::testing::AssertionSuccess();
    // Named after the golden file alone, so a later failure for the same name replaces this
    // render.
    const QString kept = QDir::temp().filePath(QStringLiteral("actual-") + name);
    actual.save(kept);
    return ::testing::AssertionFailure() << name.toStdString() << ": " << comparison.outliers << " of "
                                         << comparison.compared << " pixels differ by more than "
                                         << check.channelTolerance << " (worst " << comparison.worst
                                         << "); this render: " << kept.toStdString() << check.note.toStdString();
}

} // namespace zelvo::test
