// The picture half of the perceptual hash: decoding the helper's PNG and hashing its pixels, the one part that needs
// QtGui, so it lives apart from kit_relations. kit_relations hands this library to whatever links it (a link-only
// dependency, see kit/relations/CMakeLists.txt); the lean kitctl compiles this file into the image module it loads on
// the first picture, and defines `hashOfPNG` itself. Nothing here may use more than QtCore and QtGui.

#include "kit/relations/perceptual_hash_provider.h"

#include <QByteArray>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace zelvo {

namespace {

constexpr int kPictureHashSide = 32;
constexpr int kPictureHashCoefficients = 8;

using PictureHashCosineTable = std::array<std::array<double, kPictureHashSide>, kPictureHashCoefficients>;

/// Entry (u, x) = cos((2x + 1) · u · π / 64), so no cosine is evaluated per pixel.
const PictureHashCosineTable &pictureHashCosineTable()
{
    static const PictureHashCosineTable table = [] {
        PictureHashCosineTable built{};
        for (int u = 0; u < kPictureHashCoefficients; ++u) {
            for (int x = 0; x < kPictureHashSide; ++x)
                built[u][x] = std::cos(double(2 * x + 1) * u * std::numbers::pi / 64.0);
        }
        return built;
    }();
    return table;
}

/// The picture drawn onto white and reduced to 32 × 32 grey bytes, row 0 at the top.
std::optional<std::array<std::array<double, kPictureHashSide>, kPictureHashSide>> pictureHashGreyPixels(const QImage &picture)
{
    QImage canvas(kPictureHashSide, kPictureHashSide, QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull())
        return std::nullopt;
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        // Squeezed to the square whatever its aspect ratio; transparent parts show the white beneath.
        painter.drawImage(QRect(0, 0, kPictureHashSide, kPictureHashSide), picture);
    }
    const QImage grey = canvas.convertToFormat(QImage::Format_Grayscale8);
    if (grey.isNull())
        return std::nullopt;
    std::array<std::array<double, kPictureHashSide>, kPictureHashSide> pixels{};
    for (int y = 0; y < kPictureHashSide; ++y) {
        const uchar *row = grey.constScanLine(y);
        for (int x = 0; x < kPictureHashSide; ++x)
            pixels[y][x] = row[x];
    }
    return pixels;
}

} // namespace

std::optional<PerceptualHash> PerceptualHashProvider::hash(const QImage &picture)
{
    if (picture.isNull())
        return std::nullopt;
    const auto pixels = pictureHashGreyPixels(picture);
    if (!pixels)
        return std::nullopt;
    const PictureHashCosineTable &table = pictureHashCosineTable();
    constexpr double c0 = 0.7071067811865475;

    std::array<double, kPictureHashCoefficients * kPictureHashCoefficients> coefficients{};
    for (int u = 0; u < kPictureHashCoefficients; ++u) {
        for (int v = 0; v < kPictureHashCoefficients; ++v) {
            double sum = 0;
            for (int y = 0; y < kPictureHashSide; ++y) {
                double rowSum = 0;
                for (int x = 0; x < kPictureHashSide; ++x)
                    rowSum += table[v][x] * (*pixels)[y][x];
                sum += table[u][y] * rowSum;
            }
            coefficients[u * kPictureHashCoefficients + v] = (u == 0 ? c0 : 1.0) * (v == 0 ? c0 : 1.0) * sum;
        }
    }
    auto sorted = coefficients;
    std::sort(sorted.begin(), sorted.end());
    // The 33rd smallest, not the mean of the two middle ones.
    const double median = sorted[32];
    quint64 bits = 0;
    for (int i = 0; i < kPictureHashCoefficients * kPictureHashCoefficients; ++i) {
        if (coefficients[i] > median)
            bits |= quint64(1) << i;
    }
    return PerceptualHash{bits};
}

std::optional<PerceptualHash> PerceptualHashProvider::hashOfPNG(const QByteArray &png)
{
    QImage picture;
    if (!picture.loadFromData(png, "PNG"))
        return std::nullopt;
    return hash(picture);
}

} // namespace zelvo
