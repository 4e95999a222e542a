/*
 * Checks that NativeMeta turns image, video and audio metadata into JSON text and back, and that
 * NativeMetaFormat turns single values into display strings. Encoding is compared with exact text,
 * so a change in key order, escaping or number form fails here even if the JSON means the same.
 * Input that cannot be encoded, decoded or formatted is expected to give an empty optional. The
 * tests share no state and can run in any order.
 */
#include "kit/fileref/native_metadata.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zelvo {
namespace {

struct EncodingCase
{
    const char *name;
    NativeMeta meta;
    const char *json;
};

TEST(NativeMetaTest, EncodesTheFlatSortedStoredForm)
{
    // Keys are in alphabetical order with kind sorted among them, and a field without a value
    // leaves its key out instead of writing null. A slash is escaped as \/ while non-ASCII text
    // stays literal. The initializers put width before height, but the sorted JSON has height
    // first.
    const EncodingCase cases[] = {
        {"full image",
         ImageNativeMeta{4000, 3000, QStringLiteral("2024-05-01T13:45:30"), QStringLiteral("Pixel 8")},
         R"({"cameraModel":"Pixel 8","captureDate":"2024-05-01T13:45:30","kind":"image","pixelHeight":3000,"pixelWidth":4000})"},
        {"image with only a width", ImageNativeMeta{640, {}, {}, {}}, R"({"kind":"image","pixelWidth":640})"},
        {"empty image", ImageNativeMeta{}, R"({"kind":"image"})"},
        {"video", VideoNativeMeta{12.5, 1080, 1920},
         R"({"durationSeconds":12.5,"kind":"video","pixelHeight":1920,"pixelWidth":1080})"},
        {"audio", AudioNativeMeta{201.25, QStringLiteral("夜曲"), QStringLiteral("AC/DC"), QStringLiteral("Album")},
         R"({"album":"Album","artist":"AC\/DC","durationSeconds":201.25,"kind":"audio","title":"夜曲"})"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto text = c.meta.encodedJSON();
        // A failed ASSERT returns from the whole test, so the cases after it do not run.
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(*text, QString::fromUtf8(c.json));
        // Decoding and encoding again gives the same text.
        const auto decoded = NativeMeta::decode(*text);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(*decoded, c.meta);
        EXPECT_EQ(decoded->encodedJSON(), text);
    }
}

TEST(NativeMetaTest, ANonFiniteDurationCannotBeEncoded)
{
    // JSON has no literal for infinity or NaN. One such duration makes the whole encoding fail,
    // even when the other fields are valid.
    for (double bad : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_FALSE(NativeMeta(VideoNativeMeta{bad, 10, 10}).encodedJSON().has_value());
        EXPECT_FALSE(NativeMeta(AudioNativeMeta{bad, QStringLiteral("t"), {}, {}}).encodedJSON().has_value());
    }
}

TEST(NativeMetaTest, DecodesMissingAndNullMembersAsNoValueAndIgnoresUnknownKeys)
{
    const auto image = NativeMeta::decode(QStringLiteral(R"({"kind":"image","pixelWidth":640,"extra":[1,2]})"));
    ASSERT_TRUE(image.has_value());
    ASSERT_NE(image->image(), nullptr);
    // The extra parentheses keep the preprocessor from splitting the braced list at its commas
    // into more macro arguments.
    EXPECT_EQ(*image->image(), (ImageNativeMeta{640, {}, {}, {}}));

    // Here kind comes after another member, so decoding must not depend on key order. The whole
    // number 3 must also be accepted as a duration.
    const auto audio = NativeMeta::decode(QStringLiteral(R"({"title":null,"kind":"audio","durationSeconds":3})"));
    ASSERT_TRUE(audio.has_value());
    ASSERT_NE(audio->audio(), nullptr);
    EXPECT_EQ(*audio->audio(), (AudioNativeMeta{3.0, {}, {}, {}}));

    // A whole number written with a fraction still reads as an integer.
    const auto video = NativeMeta::decode(QStringLiteral(R"({"kind":"video","pixelWidth":1920.0})"));
    ASSERT_TRUE(video.has_value());
    EXPECT_EQ(video->video()->pixelWidth, 1920);
}

TEST(NativeMetaTest, DecodingFailsForForeignOrMistypedText)
{
    // One bad member rejects the whole text; it is not dropped as an unknown key would be. The
    // kind is case-sensitive, 640.5 is not a whole number, 18446744073709551615 is beyond a signed
    // 64-bit integer, and 1e400 is beyond the range of a double. A root array or string is valid
    // JSON but not an object.
    const char *const texts[] = {
        R"({"kind":"document","pixelWidth":1})",
        R"({"pixelWidth":1})",
        R"({"kind":null})",
        R"({"kind":7})",
        R"({"kind":"Image"})",
        R"({"kind":"image","pixelWidth":"640"})",
        R"({"kind":"image","pixelWidth":640.5})",
        R"({"kind":"image","pixelWidth":18446744073709551615})",
        R"({"kind":"image","cameraModel":5})",
        R"({"kind":"video","durationSeconds":"12"})",
        R"({"kind":"video","durationSeconds":1e400})",
        R"({"kind":"audio","title":["a"]})",
        R"(["kind","image"])",
        R"("image")",
        R"({"kind":"image")",
        "",
        "not json",
    };
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(NativeMeta::decode(QString::fromUtf8(text)).has_value());
    }
}

TEST(NativeMetaTest, IsEmptyOnlyWhenNoFieldHasAValue)
{
    EXPECT_TRUE(NativeMeta(AudioNativeMeta{}).isEmpty());
    EXPECT_TRUE(NativeMeta(ImageNativeMeta{}).isEmpty());
    EXPECT_TRUE(NativeMeta(VideoNativeMeta{}).isEmpty());
    // Each of these sets a single field, so a check that skips that field would fail.
    EXPECT_FALSE(NativeMeta(AudioNativeMeta{{}, {}, {}, QStringLiteral("Album")}).isEmpty());
    EXPECT_FALSE(NativeMeta(AudioNativeMeta{1.5, {}, {}, {}}).isEmpty());
    EXPECT_FALSE(NativeMeta(ImageNativeMeta{{}, {}, {}, QStringLiteral("X100")}).isEmpty());
    EXPECT_FALSE(NativeMeta(VideoNativeMeta{{}, {}, 720}).isEmpty());
}

TEST(NativeMetaFormatTest, Duration)
{
    // Fractions are cut off, not rounded, so 59.9 gives 0:59. Zero gives no text but 0.4 gives
    // 0:00, so the test for a positive value must come before the cut. Minutes are padded only
    // when hours are shown: 36125 is 10 hours, 2 minutes and 5 seconds, or 10:02:05. Hours do not
    // roll over into days.
    const struct
    {
        std::optional<double> seconds;
        std::optional<QString> expected;
    } cases[] = {
        {0.4, QStringLiteral("0:00")},
        {59.9, QStringLiteral("0:59")},
        {61, QStringLiteral("1:01")},
        {3599.5, QStringLiteral("59:59")},
        {3600, QStringLiteral("1:00:00")},
        {36125, QStringLiteral("10:02:05")},
        {360000, QStringLiteral("100:00:00")},
        {0, std::nullopt},
        {-5, std::nullopt},
        {std::nullopt, std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.seconds.value_or(-1));
        EXPECT_EQ(NativeMetaFormat::duration(c.seconds), c.expected);
    }
}

TEST(NativeMetaFormatTest, Dimensions)
{
    EXPECT_EQ(NativeMetaFormat::dimensions(4000, 3000), QStringLiteral("4000 \u00D7 3000"));
    // Numbers are not range-checked; only a missing side gives no text.
    EXPECT_EQ(NativeMetaFormat::dimensions(-1, 0), QStringLiteral("-1 \u00D7 0"));
    EXPECT_EQ(NativeMetaFormat::dimensions(4000, std::nullopt), std::nullopt);
    EXPECT_EQ(NativeMetaFormat::dimensions(std::nullopt, 3000), std::nullopt);
}

TEST(NativeMetaFormatTest, CaptureDateDisplay)
{
    // A matching date has its T replaced by a space and its seconds cut without rounding. Other
    // text comes back unchanged, such as 13:4 with its one-digit minute, or a date that already
    // has a space, which keeps its seconds.
    const struct
    {
        std::optional<QString> stored;
        std::optional<QString> expected;
    } cases[] = {
        {QStringLiteral("2024-05-01T13:45:30"), QStringLiteral("2024-05-01 13:45")},
        {QStringLiteral("2024-05-01T13:45"), QStringLiteral("2024-05-01 13:45")},
        {QStringLiteral("2024-05-01T13:4"), QStringLiteral("2024-05-01T13:4")},
        {QStringLiteral("2024-05-01 13:45:30"), QStringLiteral("2024-05-01 13:45:30")},
        {QStringLiteral("yesterday"), QStringLiteral("yesterday")},
        {std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored.value_or(QStringLiteral("<none>")).toStdString());
        EXPECT_EQ(NativeMetaFormat::captureDateDisplay(c.stored), c.expected);
    }
}

} // namespace
} // namespace zelvo
