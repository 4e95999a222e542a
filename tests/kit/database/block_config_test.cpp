/*
 * Checks the JSON form of a block's configuration, its default values and its equality. A
 * configuration has a list of stages and an optional calendar, and tests build one in code or from
 * text, write it out and compare exact strings, since the written form has a fixed key order.
 * Decoding is lenient about unknown keys and null optional members but strict about required ones.
 * Two small helpers keep the tables short by turning a date literal into a day and a failed decode
 * into its message.
 */
#include "kit/database/block_config.h"
#include "kit/database/json_decoding_error.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <stdexcept>

namespace zelvo {
namespace {

using Mode = CalendarBlockConfiguration::Mode;

// Throws on a bad literal because ASSERT macros can't be used in a function that returns a value;
// GoogleTest reports the exception as a failure of the calling test.
CalendarDay day(const char *text)
{
    const std::optional<CalendarDay> parsed = CalendarDay::fromRawValue(QString::fromLatin1(text));
    if (!parsed)
        throw std::invalid_argument(text);
    return *parsed;
}

// Gives the error's description, or a marker that is no error text if decoding worked. Only
// JsonDecodingError is caught, so an exception of another type escapes and fails the test.
QString decodeFailure(const char *json)
{
    try {
        BlockConfig::fromJsonText(QString::fromUtf8(json));
    } catch (const JsonDecodingError &error) {
        return error.description();
    }
    return QStringLiteral("<decoded>");
}

TEST(BlockConfigTest, FlowConfigurationRoundTripsInStoredForm)
{
    BlockConfig config;
    // The first stage sets each member and the second leaves out both optional ones, so one string
    // shows both forms.
    config.stages.append({QStringLiteral("A"), QStringLiteral("待处理"), QStringLiteral("#D9943B"),
                          QStringLiteral("/Users/me/Done")});
    config.stages.append({QStringLiteral("B"), QStringLiteral("Second"), std::nullopt, std::nullopt});

    const QString stored = config.toStoredJson();
    // In the stored form keys are sorted, slashes are written as \/, Chinese text stays unescaped,
    // and an absent color or destination has no key at all. Data already written has this shape,
    // so decoding must give back an equal configuration.
    EXPECT_EQ(stored, QStringLiteral(R"({"stages":[{"color":"#D9943B","destination":"\/Users\/me\/Done","id":"A",)"
                                     R"("name":"待处理"},{"id":"B","name":"Second"}]})"));
    EXPECT_EQ(BlockConfig::fromJsonText(stored), config);
}

TEST(BlockConfigTest, CalendarConfigurationWritesSortedKeys)
{
    BlockConfig config;
    config.calendar.emplace(Mode::Week, day("2025-01-01"));
    config.calendar->focusedSlot = QStringLiteral("earlier");
    // The stages key is written even when the list is empty. Decoding needs it: a calendar without
    // stages is refused.
    EXPECT_EQ(config.toStoredJson(),
              QStringLiteral(R"({"calendar":{"focusedSlot":"earlier","mode":"week","weekStart":"2025-01-01"},)"
                             R"("stages":[]})"));
    EXPECT_EQ(BlockConfig::fromJsonText(config.toStoredJson()), config);

    // An absent slot makes its key disappear rather than appear as null.
    config.calendar->focusedSlot.reset();
    EXPECT_EQ(config.toPlainJson(),
              QStringLiteral(R"({"calendar":{"mode":"week","weekStart":"2025-01-01"},"stages":[]})"));
}

TEST(BlockConfigTest, DecodingDefaultsAndIgnoredKeys)
{
    const BlockConfig onlyStages = BlockConfig::fromJsonText(QStringLiteral(R"({"stages":[]})"));
    EXPECT_FALSE(onlyStages.calendar);
    EXPECT_TRUE(onlyStages.stages.isEmpty());

    // "mode" missing or null means month; unknown keys (the old "field") are ignored; null members are missing.
    for (const char *json : {R"({"calendar":{"weekStart":"2024-03-05","field":"modificationTime"},"stages":[]})",
                             R"({"calendar":{"weekStart":"2024-03-05","mode":null,"focusedSlot":null},"stages":[]})"}) {
        const BlockConfig config = BlockConfig::fromJsonText(QString::fromUtf8(json));
        ASSERT_TRUE(config.calendar) << json;
        EXPECT_EQ(config.calendar->mode, Mode::Month);
        EXPECT_EQ(config.calendar->weekStart, day("2024-03-05"));
        EXPECT_FALSE(config.calendar->focusedSlot);
    }

    const BlockConfig nullCalendar
        = BlockConfig::fromJsonText(QStringLiteral(R"({"calendar":null,"stages":[{"id":"a","name":"n","color":null}]})"));
    // A null calendar or a null color reads as absent, so neither makes decoding fail.
    EXPECT_FALSE(nullCalendar.calendar);
    ASSERT_EQ(nullCalendar.stages.size(), 1);
    EXPECT_FALSE(nullCalendar.stages[0].color);
}

TEST(BlockConfigTest, DecodingFailures)
{
    // One day has the right form but isn't in the calendar, the other lacks zero padding. Both
    // must give the specific message, while the table below only asks that decoding fails in some
    // way.
    EXPECT_EQ(decodeFailure(R"({"calendar":{"weekStart":"2024-02-30"},"stages":[]})"),
              QStringLiteral("Invalid calendar day"));
    EXPECT_EQ(decodeFailure(R"({"calendar":{"weekStart":"2024-3-5"},"stages":[]})"),
              QStringLiteral("Invalid calendar day"));
    for (const char *json : {
             "{}",                                                         // no stages
             R"({"stages":null})",                                         // null counts as missing
             R"({"calendar":{"weekStart":"2024-03-05"}})",                 // calendar without stages
             R"({"calendar":{"mode":"week"},"stages":[]})",                // no weekStart
             R"({"calendar":{"mode":"year","weekStart":"2024-03-05"},"stages":[]})",
             R"({"calendar":{"mode":"Week","weekStart":"2024-03-05"},"stages":[]})",
             R"({"stages":[{"id":"a"}]})",                                 // stage without name
             R"({"stages":[{"name":"a"}]})",                               // stage without id
             R"({"stages":[{"id":1,"name":"a"}]})",                        // id of the wrong type
             R"({"stages":{}})",                                           // stages not an array
             "[]", "not json", ""}) {
        // The value fails unless decodeFailure returned something other than its marker, so
        // changing an error's wording doesn't break these cases.
        EXPECT_NE(decodeFailure(json), QStringLiteral("<decoded>")) << json;
    }
}

// Two calls are compared to separate what is fixed from what is new: names agree, while ids must
// differ, so two blocks made from the default never share a stage id.
TEST(BlockConfigTest, DefaultFlowHasThreeFreshStages)
{
    const BlockConfig first = BlockConfig::defaultFlow();
    const BlockConfig second = BlockConfig::defaultFlow();
    EXPECT_FALSE(first.calendar);
    // These must be ASSERTs, because the loop below indexes the stages of both configurations.
    ASSERT_EQ(first.stages.size(), 3);
    ASSERT_EQ(second.stages.size(), 3);
    const QStringList names{QStringLiteral("待处理"), QStringLiteral("处理中"), QStringLiteral("已归档")};
    const QStringList colors{QStringLiteral("#D9943B"), QStringLiteral("#5B7FB5"), QStringLiteral("#8AA05A")};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(first.stages[i].name, names[i]);
        EXPECT_EQ(first.stages[i].color, colors[i]);
        EXPECT_FALSE(first.stages[i].destination);
        // An id is 36 characters long and equal to its own uppercase form, so it contains no
        // lowercase letters.
        EXPECT_EQ(first.stages[i].id.size(), 36);
        EXPECT_EQ(first.stages[i].id, first.stages[i].id.toUpper());
        EXPECT_NE(first.stages[i].id, second.stages[i].id);
        EXPECT_EQ(first.stages[i].name, second.stages[i].name);
    }
}

// The lookup gets the source text as UTF-8 and its result is used unchanged. The brackets prove
// that: they could only come from the lambda.
TEST(BlockConfigTest, DefaultFlowNamesGoThroughTheGivenLookup)
{
    const BlockConfig config = BlockConfig::defaultFlow([](const char *source) {
        return QStringLiteral("[") + QString::fromUtf8(source) + QStringLiteral("]");
    });
    ASSERT_EQ(config.stages.size(), 3);
    EXPECT_EQ(config.stages[0].name, QStringLiteral("[待处理]"));
    EXPECT_EQ(config.stages[2].name, QStringLiteral("[已归档]"));
}

TEST(BlockConfigTest, DefaultCalendarIsThisMonth)
{
    const BlockConfig config = BlockConfig::defaultCalendar();
    ASSERT_TRUE(config.calendar);
    EXPECT_EQ(config.calendar->mode, Mode::Month);
    EXPECT_FALSE(config.calendar->focusedSlot);
    EXPECT_TRUE(config.stages.isEmpty());
    // The start is today's date itself, not moved back to the first day of the month or week.
    EXPECT_EQ(config.calendar->weekStart, CalendarDay::today());
}

TEST(BlockConfigTest, RewritingACalendarConfigurationDropsItsStages)
{
    // What the calendar-slot migration does with a stored configuration.
    BlockConfig config = BlockConfig::fromJsonText(QStringLiteral(
        R"({"calendar":{"field":"dueDate","mode":"week","weekStart":"2024-03-04"},"stages":[{"id":"x","name":"y"}]})"));
    // Clearing the list must leave the calendar untouched. The unknown key field was already lost
    // in decoding, so it isn't written back either.
    config.stages.clear();
    EXPECT_EQ(config.toPlainJson(),
              QStringLiteral(R"({"calendar":{"mode":"week","weekStart":"2024-03-04"},"stages":[]})"));
}

// The order of stages counts, so the same two stages swapped are unequal. The calendar takes part
// too: with identical stages, having one or not makes the difference.
TEST(BlockConfigTest, EqualityComparesStagesInOrder)
{
    const BlockConfig::Stage a{QStringLiteral("a"), QStringLiteral("A"), std::nullopt, std::nullopt};
    const BlockConfig::Stage b{QStringLiteral("b"), QStringLiteral("B"), std::nullopt, std::nullopt};
    EXPECT_EQ(BlockConfig({a, b}), BlockConfig({a, b}));
    EXPECT_NE(BlockConfig({a, b}), BlockConfig({b, a}));
    BlockConfig withCalendar({a});
    withCalendar.calendar.emplace(Mode::Month, day("2024-03-04"));
    EXPECT_NE(withCalendar, BlockConfig({a}));
}

} // namespace
} // namespace zelvo
