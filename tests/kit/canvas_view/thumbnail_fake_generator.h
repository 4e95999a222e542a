#pragma once

#include "kit/canvas_view/thumbnail_generator.h"

#include <QCoreApplication>
#include <QImage>

#include <vector>

namespace zelvo::test {

/// Records the requests and answers them when the test says so.
class FakeThumbnailGenerator final : public ThumbnailGenerator
{
public:
    struct Call
    {
        ThumbnailRequest request;
        Completion completion;
    };

    void generate(const ThumbnailRequest &request, Completion completion) override
    {
        calls.push_back({request, std::move(completion)});
    }

    /// Answers call `index` as a generator thread would; the cache delivers it with the next event processing.
    void answer(size_t index, std::optional<QImage> image) { calls.at(index).completion(std::move(image)); }

    std::vector<Call> calls;
};

/// A picture of `width` × `height` pixels in one colour; its cost is 4 × width × height bytes.
inline QImage picture(int width, int height, Qt::GlobalColor colour = Qt::red)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

inline void deliverPending()
{
    QCoreApplication::sendPostedEvents();
}

} // namespace zelvo::test
