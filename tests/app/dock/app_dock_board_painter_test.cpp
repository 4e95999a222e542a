// The dock's board and dividers put together from their pictures against the same shapes filled directly: at whole
// and fractional offsets and widths, light and dark, in each look, at two scales; and fractional moves draw no new
// pictures once each offset was seen.

#include "app/dock/app_dock_board_painter.h"


#include <QImage>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include <gtest/gtest.h>

namespace zelvo::test {
namespace {

/// What `paint` draws on a transparent picture of 460 × 80 points at `scale`.
QImage boardTestPicture(qreal scale, const std::function<void(QPainter &)> &paint)
{
    QImage image(QSize(460, 80) * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter);
    painter.end();
    image.setDevicePixelRatio(1);
    return image;
}

/// The largest channel difference an edge drawn up to 1/64 of a pixel from its place may show.
constexpr int kBoardTestTolerance = 12;

/// How two pictures of one size differ, channel by channel of their premultiplied pixels (what a blend over any
/// background differs by): the pixels that differ by more than the tolerance, and the largest difference.
struct BoardTestDifference
{
    int outliers = 0;
    int worst = 0;
};

BoardTestDifference boardTestDifference(const QImage &actual, const QImage &expected)
{
    EXPECT_EQ(actual.size(), expected.size());
    const QImage a = actual.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage e = expected.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    BoardTestDifference difference;
    for (int y = 0; y < a.height(); ++y) {
        const auto *rowA = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *rowE = reinterpret_cast<const QRgb *>(e.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int d = std::max({std::abs(qRed(rowA[x]) - qRed(rowE[x])), std::abs(qGreen(rowA[x]) - qGreen(rowE[x])),
                                    std::abs(qBlue(rowA[x]) - qBlue(rowE[x])),
                                    std::abs(qAlpha(rowA[x]) - qAlpha(rowE[x]))});
            difference.worst = std::max(difference.worst, d);
            if (d > kBoardTestTolerance)
                ++difference.outliers;
        }
    }
    return difference;
}

TEST(AppDockBoardPainterTest, APiecedBoardLooksLikeTheFilledOneInEveryLookAndOffset)
{
    const qreal lefts[] = {10, 10.25, 10.5, 10.8125, 10.97, 11.03};
    // Widths, each at its own height on the picture.
    const struct
    {
        qreal width;
        qreal top;
    } sizes[] = {{96, 12}, {233.37, 12.3}, {401.5, 11.5}};
    for (const qreal scale : {1.0, 2.0}) {
        for (const Appearance appearance : {Appearance::Light, Appearance::Dark}) {
            for (const bool brightened : {false, true}) {
                for (const bool targeted : {false, true}) {
                    const AppDockBoardPainter::Look look{appearance, brightened, targeted};
                    AppDockBoardPainter board;
                    for (const qreal left : lefts) {
                        for (const auto &size : sizes) {
                            const QRectF rect(left, size.top, size.width, 52);
                            const QImage filled = boardTestPicture(scale, [&](QPainter &painter) {
                                AppDockBoardPainter::paintBoardDirectly(painter, rect, look);
                            });
                            const QImage pieced = boardTestPicture(scale, [&](QPainter &painter) {
                                board.paintBoard(painter, rect, look);
                            });
                            const BoardTestDifference comparison = boardTestDifference(pieced, filled);
                            EXPECT_EQ(comparison.outliers, 0)
                                << "scale " << scale << (appearance == Appearance::Dark ? " dark" : " light")
                                << (brightened ? " brightened" : "") << (targeted ? " targeted" : "") << " left "
                                << left << " width " << size.width << ", worst difference " << comparison.worst;
                        }
                    }
                }
            }
        }
    }
}

TEST(AppDockBoardPainterTest, AMovedPainterStillPiecesTheBoardAtWholePixels)
{
    // A painter translated by a fraction, as a widget painted through an effect may be.
    const QRectF rect(20, 12, 300.4, 52);
    const AppDockBoardPainter::Look look{Appearance::Light, true, false};
    AppDockBoardPainter board;
    const QImage filled = boardTestPicture(1, [&](QPainter &painter) {
        painter.translate(3.4, 0.5);
        AppDockBoardPainter::paintBoardDirectly(painter, rect, look);
    });
    const QImage pieced = boardTestPicture(1, [&](QPainter &painter) {
        painter.translate(3.4, 0.5);
        board.paintBoard(painter, rect, look);
    });
    EXPECT_EQ(boardTestDifference(pieced, filled).outliers, 0);

    // A rotated painter fills the board itself.
    const QImage rotatedFilled = boardTestPicture(1, [&](QPainter &painter) {
        painter.rotate(2);
        AppDockBoardPainter::paintBoardDirectly(painter, rect, look);
    });
    const QImage rotatedPieced = boardTestPicture(1, [&](QPainter &painter) {
        painter.rotate(2);
        board.paintBoard(painter, rect, look);
    });
    EXPECT_EQ(rotatedPieced, rotatedFilled);
    EXPECT_EQ(board.picturesDrawn(), 3);
}

TEST(AppDockBoardPainterTest, FractionalMovesDrawNoNewPicturesOnceEachOffsetWasSeen)
{
    AppDockBoardPainter board;
    const AppDockBoardPainter::Look look{Appearance::Dark, true, false};
    QImage image(QSize(900, 80), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const auto sweep = [&] {
        // The board of a wave that widens by fractions of a pixel around the dock's centre.
        for (int step = 0; step < 400; ++step) {
            const qreal width = 300 + step * 0.37;
            board.paintBoard(painter, QRectF(450 - width / 2, 12, width, 52), look);
        }
    };
    sweep();
    // At most one for every 1/32 of a pixel at each end, and one middle.
    const int first = board.picturesDrawn();
    EXPECT_LE(first, 2 * 32 + 1);
    sweep();
    EXPECT_EQ(board.picturesDrawn(), first);
}

TEST(AppDockBoardPainterTest, ADividerFromItsPictureLooksLikeTheFilledOne)
{
    for (const qreal scale : {1.0, 2.0}) {
        for (const Appearance appearance : {Appearance::Light, Appearance::Dark}) {
            AppDockBoardPainter board;
            for (const qreal x : {100.0, 100.3, 100.5, 100.77}) {
                const QRectF rect(x - 1, 22, 2, 32);
                const QImage filled = boardTestPicture(scale, [&](QPainter &painter) {
                    AppDockBoardPainter::paintDividerDirectly(painter, rect, appearance);
                });
                const QImage pieced = boardTestPicture(scale, [&](QPainter &painter) {
                    board.paintDivider(painter, rect, appearance);
                });
                const BoardTestDifference comparison = boardTestDifference(pieced, filled);
                EXPECT_EQ(comparison.outliers, 0) << "scale " << scale << " x " << x << ", worst " << comparison.worst;
            }
        }
    }
}

} // namespace
} // namespace zelvo::test
