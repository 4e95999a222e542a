/*
 * Turns NativeMeta into the JSON text that is stored and back, and formats single values for
 * display. Encoding goes through one payloadObject overload per payload type, which writes only
 * the fields that have a value; isEmpty uses the same overloads, so both agree on what counts as
 * present. Decoding looks at "kind" first and then reads the fields of that kind through typed
 * readers, whose WrongType decode turns into no value. The format functions stand apart from this
 * and keep no state.
 */
#include "kit/fileref/native_metadata.h"

#include "kit/database/stored_json.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace zelvo {

namespace {

using nlohmann::json;

/// A member of the wrong JSON type makes the whole document unreadable.
struct WrongType
{
};

// A JSON null reads like a missing key, so the readers built on this return no value for both and
// throw only for a present value of the wrong type.
const json *member(const json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

std::optional<qint64> readInteger(const json &object, const char *key)
{
    const json *value = member(object, key);
    if (!value)
        return std::nullopt;
    // The library's is_number_integer is true for unsigned numbers too, so these come first;
    // otherwise a value above the qint64 maximum would wrap to a negative one.
    if (value->is_number_unsigned()) {
        const auto number = value->get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
            throw WrongType{};
        return static_cast<qint64>(number);
    }
    if (value->is_number_integer())
        return value->get<std::int64_t>();
    if (value->is_number_float()) {
        // A whole number written with a fraction ("4000.0") still reads as that integer; anything else does not.
        const double number = value->get<double>();
        // The bounds lie just inside the qint64 range of about 9.22e18, because casting a double
        // from outside it is undefined. 4000.5 fails the comparison with its truncated value and
        // throws.
        if (std::isfinite(number) && number == std::trunc(number) && number >= -9.2e18 && number <= 9.2e18)
            return static_cast<qint64>(number);
    }
    throw WrongType{};
}

std::optional<double> readNumber(const json &object, const char *key)
{
    const json *value = member(object, key);
    if (!value)
        return std::nullopt;
    // An out-of-range literal parses as infinity, which could never be stored again.
    if (!value->is_number() || !std::isfinite(value->get<double>()))
        throw WrongType{};
    return value->get<double>();
}

std::optional<QString> readString(const json &object, const char *key)
{
    const json *value = member(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        throw WrongType{};
    return QString::fromStdString(value->get_ref<const std::string &>());
}

template<typename T>
void write(json &object, const char *key, const std::optional<T> &value)
{
    // An absent field leaves no key at all, which member later reads back as no value.
    if (!value)
        return;
    if constexpr (std::is_same_v<T, QString>)
        object[key] = value->toStdString();
    else
        object[key] = *value;
}

// The keys here and in the overloads below must match those decode reads: a key renamed on one
// side is lost without an error, because a missing key is allowed.
json payloadObject(const ImageNativeMeta &meta)
{
    json object = json::object();
    write(object, "pixelWidth", meta.pixelWidth);
    write(object, "pixelHeight", meta.pixelHeight);
    write(object, "captureDate", meta.captureDate);
    write(object, "cameraModel", meta.cameraModel);
    return object;
}

json payloadObject(const VideoNativeMeta &meta)
{
    json object = json::object();
    write(object, "durationSeconds", meta.durationSeconds);
    write(object, "pixelWidth", meta.pixelWidth);
    write(object, "pixelHeight", meta.pixelHeight);
    return object;
}

json payloadObject(const AudioNativeMeta &meta)
{
    json object = json::object();
    write(object, "durationSeconds", meta.durationSeconds);
    write(object, "title", meta.title);
    write(object, "artist", meta.artist);
    write(object, "album", meta.album);
    return object;
}

} // namespace

QString nativeMetaKindRawValue(NativeMeta::Kind kind)
{
    switch (kind) {
    case NativeMeta::Kind::Image:
        return QStringLiteral("image");
    case NativeMeta::Kind::Video:
        return QStringLiteral("video");
    case NativeMeta::Kind::Audio:
        return QStringLiteral("audio");
    }
    return {};
}

std::optional<NativeMeta::Kind> nativeMetaKindFromRawValue(QStringView text)
{
    if (text == u"image")
        return NativeMeta::Kind::Image;
    if (text == u"video")
        return NativeMeta::Kind::Video;
    if (text == u"audio")
        return NativeMeta::Kind::Audio;
    return std::nullopt;
}

bool NativeMeta::isEmpty() const
{
    // A field counts only if payloadObject writes it, so one added to a payload struct must be
    // written there too, or a value holding nothing else looks empty.
    return std::visit([](const auto &payload) { return payloadObject(payload).empty(); }, m_payload);
}

std::optional<QString> NativeMeta::encodedJSON() const
{
    json object = std::visit([](const auto &payload) { return payloadObject(payload); }, m_payload);
    // kind() casts the variant's index, so the alternatives of Payload must stay in the order of
    // the Kind enumerators, or the stored word names the wrong payload.
    object["kind"] = nativeMetaKindRawValue(kind()).toStdString();
    try {
        return dumpStoredJson(object);
    } catch (const std::exception &) {
        // Only a non-finite duration gets here; no partial text is ever returned.
        return std::nullopt;
    }
}

std::optional<NativeMeta> NativeMeta::decode(const QString &text)
{
    // WrongType does not derive from std::exception, so it needs a catch clause of its own beside
    // the one for parse errors.
    try {
        const json object = json::parse(text.toUtf8().toStdString());
        if (!object.is_object())
            return std::nullopt;
        const auto kindIt = object.find("kind");
        if (kindIt == object.end() || !kindIt->is_string())
            return std::nullopt;
        const auto kind = nativeMetaKindFromRawValue(QString::fromStdString(kindIt->get<std::string>()));
        if (!kind)
            return std::nullopt;
        switch (*kind) {
        case Kind::Image:
            // The initialisers are positional and follow the field order of the struct; width and
            // height share a type, so exchanging them would still compile.
            return NativeMeta(ImageNativeMeta{readInteger(object, "pixelWidth"), readInteger(object, "pixelHeight"),
                                              readString(object, "captureDate"), readString(object, "cameraModel")});
        case Kind::Video:
            return NativeMeta(VideoNativeMeta{readNumber(object, "durationSeconds"), readInteger(object, "pixelWidth"),
                                              readInteger(object, "pixelHeight")});
        case Kind::Audio:
            return NativeMeta(AudioNativeMeta{readNumber(object, "durationSeconds"), readString(object, "title"),
                                              readString(object, "artist"), readString(object, "album")});
        }
    } catch (const WrongType &) {
    } catch (const std::exception &) {
    }
    return std::nullopt;
}

std::optional<QString> NativeMetaFormat::duration(std::optional<double> seconds)
{
    if (!seconds || !std::isfinite(*seconds) || *seconds <= 0)
        return std::nullopt;
    const double floored = std::floor(*seconds);
    // Far beyond any real duration; keeps the conversion below defined.
    if (floored > 9.0e15)
        return std::nullopt;
    // 3725.9 is floored to 3725, which gives 1 hour, 125 / 60 = 2 minutes and 5 seconds:
    // "1:02:05". 59.9 gives "0:59".
    const auto s = static_cast<qint64>(floored);
    if (s < 3600)
        return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600)
        .arg((s % 3600) / 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

std::optional<QString> NativeMetaFormat::dimensions(std::optional<qint64> width, std::optional<qint64> height)
{
    if (!width || !height)
        return std::nullopt;
    return QStringLiteral("%1 \u00D7 %2").arg(*width).arg(*height);
}

std::optional<QString> NativeMetaFormat::captureDateDisplay(const std::optional<QString> &stored)
{
    if (!stored)
        return std::nullopt;
    // More than 15 characters means the text reaches at least to the minutes:
    // "2024-03-15T14:30:05" is cut to 16 characters and shown as "2024-03-15 14:30".
    if (stored->size() > 15 && stored->at(10) == QLatin1Char('T')) {
        QString shown = stored->left(16);
        shown.replace(QLatin1Char('T'), QLatin1Char(' '));
        return shown;
    }
    return *stored;
}

} // namespace zelvo
