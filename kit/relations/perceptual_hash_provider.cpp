#include "kit/relations/perceptual_hash_provider.h"

#include "kit/fileref/native_metadata_extractor.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace zelvo {

namespace {

constexpr int kSide = 32;
constexpr int kCoefficients = 8;

using CosineTable = std::array<std::array<double, kSide>, kCoefficients>;

/// Entry (u, x) = cos((2x + 1) · u · π / 64), so no cosine is evaluated per pixel.
const CosineTable &cosineTable()
{
    static const CosineTable table = [] {
        CosineTable built{};
        for (int u = 0; u < kCoefficients; ++u) {
            for (int x = 0; x < kSide; ++x)
                built[u][x] = std::cos(double(2 * x + 1) * u * std::numbers::pi / 64.0);
        }
        return built;
    }();
    return table;
}

/// The picture drawn onto white and reduced to 32 × 32 grey bytes, row 0 at the top.
std::optional<std::array<std::array<double, kSide>, kSide>> greyPixels(const QImage &picture)
{
    QImage canvas(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull())
        return std::nullopt;
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        // Squeezed to the square whatever its aspect ratio; transparent parts show the white beneath.
        painter.drawImage(QRect(0, 0, kSide, kSide), picture);
    }
    const QImage grey = canvas.convertToFormat(QImage::Format_Grayscale8);
    if (grey.isNull())
        return std::nullopt;
    std::array<std::array<double, kSide>, kSide> pixels{};
    for (int y = 0; y < kSide; ++y) {
        const uchar *row = grey.constScanLine(y);
        for (int x = 0; x < kSide; ++x)
            pixels[y][x] = row[x];
    }
    return pixels;
}

} // namespace

std::optional<PerceptualHash> PerceptualHashProvider::hash(const QImage &picture)
{
    if (picture.isNull())
        return std::nullopt;
    const auto pixels = greyPixels(picture);
    if (!pixels)
        return std::nullopt;
    const CosineTable &table = cosineTable();
    constexpr double c0 = 0.7071067811865475;

    std::array<double, kCoefficients * kCoefficients> coefficients{};
    for (int u = 0; u < kCoefficients; ++u) {
        for (int v = 0; v < kCoefficients; ++v) {
            double sum = 0;
            for (int y = 0; y < kSide; ++y) {
                double rowSum = 0;
                for (int x = 0; x < kSide; ++x)
                    rowSum += table[v][x] * (*pixels)[y][x];
                sum += table[u][y] * rowSum;
            }
            coefficients[u * kCoefficients + v] = (u == 0 ? c0 : 1.0) * (v == 0 ? c0 : 1.0) * sum;
        }
    }
    auto sorted = coefficients;
    std::sort(sorted.begin(), sorted.end());
    // The 33rd smallest, not the mean of the two middle ones.
    const double median = sorted[32];
    quint64 bits = 0;
    for (int i = 0; i < kCoefficients * kCoefficients; ++i) {
        if (coefficients[i] > median)
            bits |= quint64(1) << i;
    }
    return PerceptualHash{bits};
}

std::optional<PerceptualHash> PerceptualHashProvider::hash(const QString &path, FileType type,
                                                          std::chrono::milliseconds timeLimit)
{
    if (type != FileType::Image && type != FileType::Doc)
        return std::nullopt;
    NativeMetaExtractor::Options options;
    options.timeLimit = timeLimit;
    const std::optional<QImage> picture = NativeMetaExtractor::thumbnail(path, kPictureSize, options);
    if (!picture)
        return std::nullopt;
    return hash(*picture);
}

} // namespace zelvo
