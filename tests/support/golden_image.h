#pragma once

// Renders checked against reviewed images kept in the source tree. Set ZELVO_UPDATE_GOLDEN=1 to rewrite the images
// after a deliberate change, and look at them before committing.

#include <QList>
#include <QRectF>
#include <QString>

#include <gtest/gtest.h>

class QImage;

namespace zelvo::test {

/// How far a render may stray from its reviewed image.
struct GoldenImageCheck
{
    /// A pixel is off when one of its channels differs by more than this.
    int channelTolerance = 24;
    /// Off pixels allowed, as a share of the compared ones (isolated antialiasing differences).
    double outlierShare = 0.002;
    /// Left out of the comparison, each grown by 2 pixels (text drawn in other fonts than the image was made with).
    QList<QRectF> excluded;
    /// Appended to the failure message (why areas were left out).
    QString note;
};

struct ImageComparison
{
    qint64 compared = 0;
    qint64 outliers = 0;
    /// The largest channel difference met.
    int worst = 0;
};

/// Pixel by pixel over two images of one size, both read as ARGB32, outside the `excluded` areas.
ImageComparison compareImages(const QImage &actual, const QImage &expected, const QList<QRectF> &excluded,
                              int channelTolerance);

/// Whether this run rewrites the reviewed images (ZELVO_UPDATE_GOLDEN is set) instead of checking against them.
bool rewritingGoldenImages();

/// `actual` against the reviewed image at `goldenPath`. Fails when a render or the reviewed image is missing, their
/// sizes differ, less than half of the image is compared or too many pixels are off; a render that is off is kept
/// as <temp>/actual-<golden file name> and the message says where. While rewriting, saves `actual` as the reviewed
/// image instead.
::testing::AssertionResult matchesGoldenImage(const QImage &actual, const QString &goldenPath,
                                              const GoldenImageCheck &check = {});

} // namespace zelvo::test
