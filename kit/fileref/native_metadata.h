#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>
#include <variant>

namespace zelvo {

/// What an image file tells about itself. Sizes are as displayed: already exchanged for quarter-turn orientations.
struct ImageNativeMeta
{
    std::optional<qint64> pixelWidth;
    std::optional<qint64> pixelHeight;
    /// The camera's wall-clock time, "yyyy-MM-ddTHH:mm:ss" without a time zone.
    std::optional<QString> captureDate;
    /// Trimmed, never empty.
    std::optional<QString> cameraModel;

    friend bool operator==(const ImageNativeMeta &, const ImageNativeMeta &) = default;
};

/// What a video file tells about itself: the duration and the display size of its first video track.
struct VideoNativeMeta
{
    /// Positive and finite.
    std::optional<double> durationSeconds;
    std::optional<qint64> pixelWidth;
    std::optional<qint64> pixelHeight;

    friend bool operator==(const VideoNativeMeta &, const VideoNativeMeta &) = default;
};

/// What an audio file tells about itself: the duration and its common tags (each trimmed, never empty).
struct AudioNativeMeta
{
    std::optional<double> durationSeconds;
    std::optional<QString> title;
    std::optional<QString> artist;
    std::optional<QString> album;

    friend bool operator==(const AudioNativeMeta &, const AudioNativeMeta &) = default;
};

/// The native metadata of one file, stored as JSON in the reference's "native_meta" column.
class NativeMeta
{
public:
    enum class Kind { Image, Video, Audio };
    using Payload = std::variant<ImageNativeMeta, VideoNativeMeta, AudioNativeMeta>;

    NativeMeta(ImageNativeMeta image) : m_payload(std::move(image)) {}
    NativeMeta(VideoNativeMeta video) : m_payload(std::move(video)) {}
    NativeMeta(AudioNativeMeta audio) : m_payload(std::move(audio)) {}

    Kind kind() const { return static_cast<Kind>(m_payload.index()); }
    const Payload &payload() const { return m_payload; }
    /// The payload of that kind, or null for another kind.
    const ImageNativeMeta *image() const { return std::get_if<ImageNativeMeta>(&m_payload); }
    const VideoNativeMeta *video() const { return std::get_if<VideoNativeMeta>(&m_payload); }
    const AudioNativeMeta *audio() const { return std::get_if<AudioNativeMeta>(&m_payload); }

    /// True when no field of the payload has a value.
    bool isEmpty() const;

    /// The stored form: one flat object with "kind" beside the present fields, keys sorted, no whitespace.
    /// Nothing when the value cannot be encoded (a duration that is not finite).
    std::optional<QString> encodedJSON() const;
    /// Reads the stored form; nothing for text that is not such an object. Never throws.
    static std::optional<NativeMeta> decode(const QString &json);

    friend bool operator==(const NativeMeta &, const NativeMeta &) = default;

private:
    Payload m_payload;
};

/// "image", "video", "audio".
QString nativeMetaKindRawValue(NativeMeta::Kind kind);
std::optional<NativeMeta::Kind> nativeMetaKindFromRawValue(QStringView text);

/// Display texts of native metadata.
class NativeMetaFormat final
{
public:
    NativeMetaFormat() = delete;

    /// "m:ss" below an hour, "h:mm:ss" from an hour on, whole seconds rounded down; nothing for no value, a value
    /// that is not finite, or one not above 0.
    static std::optional<QString> duration(std::optional<double> seconds);
    /// "4000 × 3000" when both values are present.
    static std::optional<QString> dimensions(std::optional<qint64> width, std::optional<qint64> height);
    /// A stored "yyyy-MM-ddTHH:mm:ss" as "yyyy-MM-dd HH:mm"; any other text unchanged.
    static std::optional<QString> captureDateDisplay(const std::optional<QString> &stored);
};

} // namespace zelvo
