/*
 * Reads the primary picture of a HEIF file through libheif and hands it on as Qt types. A cheap
 * look at the file's first bytes tells whether it is worth opening; the size query and the full
 * decode then each open the file anew through one shared helper, so no state is kept between
 * calls. Failures come back as false, an empty optional or a null image, not as exceptions. Built
 * without libheif, the same functions exist and give those answers for every file.
 */
#include "heif_reading.h"

#include <QFile>
#include <QImageReader>

#ifdef ZELVO_HAVE_LIBHEIF
#include <libheif/heif.h>

#include <memory>
#endif

namespace zelvo::helper {

#ifdef ZELVO_HAVE_LIBHEIF
namespace {

// These deleters let unique_ptr release libheif's C objects on every return path.
struct HeifContextFree
{
    void operator()(heif_context *context) const { heif_context_free(context); }
};
struct HeifHandleFree
{
    void operator()(heif_image_handle *handle) const { heif_image_handle_release(handle); }
};
struct HeifImageFree
{
    void operator()(heif_image *image) const { heif_image_release(image); }
};
struct HeifOptionsFree
{
    void operator()(heif_decoding_options *options) const { heif_decoding_options_free(options); }
};

using HeifContext = std::unique_ptr<heif_context, HeifContextFree>;
using HeifHandle = std::unique_ptr<heif_image_handle, HeifHandleFree>;

/// The primary picture's handle of a HEIF file, or null.
HeifHandle heifPrimary(const QString &path, HeifContext &context)
{
    // The context lives in the caller's variable, declared before the handle, so the handle is
    // released first and the context after it.
    context.reset(heif_context_alloc());
    if (!context)
        return nullptr;
    const QByteArray name = QFile::encodeName(path);
    if (heif_context_read_from_file(context.get(), name.constData(), nullptr).code != heif_error_Ok)
        return nullptr;
    // libheif fills a raw pointer; it gets an owner only once the call has succeeded.
    heif_image_handle *handle = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &handle).code != heif_error_Ok)
        return nullptr;
    return HeifHandle(handle);
}

} // namespace
#endif

bool heifDecoding()
{
#ifdef ZELVO_HAVE_LIBHEIF
    return true;
#else
    return false;
#endif
}

bool isHeifPicture(const QString &path)
{
#ifdef ZELVO_HAVE_LIBHEIF
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // A shorter file gives fewer bytes, and the real count is passed on. A HEIF type that libheif
    // knows but cannot decode counts as no.
    const QByteArray start = file.read(64);
    return heif_check_filetype(reinterpret_cast<const uint8_t *>(start.constData()), int(start.size()))
           == heif_filetype_yes_supported;
#else
    Q_UNUSED(path);
    return false;
#endif
}

std::optional<QSize> heifPictureSize(const QString &path)
{
#ifdef ZELVO_HAVE_LIBHEIF
    HeifContext context;
    const HeifHandle handle = heifPrimary(path, context);
    if (!handle)
        return std::nullopt;
    // The handle's size is that of the picture as shown: a quarter turn is already applied to it.
    const QSize size(heif_image_handle_get_width(handle.get()), heif_image_handle_get_height(handle.get()));
    // isValid() accepts a side of 0, so isEmpty() is needed to refuse it.
    if (!size.isValid() || size.isEmpty())
        return std::nullopt;
    return size;
#else
    Q_UNUSED(path);
    return std::nullopt;
#endif
}

QImage heifPicture(const QString &path)
{
#ifdef ZELVO_HAVE_LIBHEIF
    HeifContext context;
    const HeifHandle handle = heifPrimary(path, context);
    if (!handle)
        return {};
    // 64-bit, because the byte count can pass the int range: 30000 x 20000 x 4 is 2,400,000,000.
    const qint64 width = heif_image_handle_get_width(handle.get());
    const qint64 height = heif_image_handle_get_height(handle.get());
    // The same ceiling the image readers keep: four bytes a pixel.
    const qint64 limit = qint64(QImageReader::allocationLimit()) * 1024 * 1024;
    // Checked before decoding, so an oversized picture is never unpacked. With a limit of 256 MiB
    // (268,435,456 bytes), 8192 x 8192 just fits and one more column does not. A limit of 0 means
    // none.
    if (width <= 0 || height <= 0 || (limit > 0 && width * height * 4 > limit))
        return {};
    const std::unique_ptr<heif_decoding_options, HeifOptionsFree> options(heif_decoding_options_alloc());
    heif_image *decoded = nullptr;
    // Rotation and mirroring are applied while decoding.
    if (heif_decode_image(handle.get(), &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, options.get()).code
        != heif_error_Ok)
        return {};
    const std::unique_ptr<heif_image, HeifImageFree> image(decoded);
    int stride = 0;
    const uint8_t *pixels = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    // The size is taken from the decoded image, not the handle, so it matches the pixel buffer;
    // the stride covers rows padded beyond width x 4 bytes.
    const int shownWidth = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int shownHeight = heif_image_get_height(image.get(), heif_channel_interleaved);
    if (!pixels || shownWidth <= 0 || shownHeight <= 0)
        return {};
    // A copy: the decoded planes go with the image.
    return QImage(pixels, shownWidth, shownHeight, stride, QImage::Format_RGBA8888).copy();
#else
    Q_UNUSED(path);
    return {};
#endif
}

} // namespace zelvo::helper
