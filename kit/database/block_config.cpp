/*
 * Builds the default configurations for flow and calendar blocks and converts configurations to
 * and from JSON. Writing nests the JSON of the calendar and of each stage in one object, which
 * toStoredJson and toPlainJson turn into two spellings of the same content. Reading runs the other
 * way: fromJsonText parses the text, and fromJson checks the shape before decoding the parts.
 */
#include "kit/database/block_config.h"

#include "kit/base/ids.h"
#include "kit/database/json_members.h"
#include "kit/database/stored_json.h"

#include <QtGlobal>

namespace zelvo {

using namespace json_members;

// An unset color or destination gets no key at all, and fromJson reads the missing key back as
// unset, so a stage survives the round trip unchanged.
nlohmann::json BlockConfig::Stage::toJson() const
{
    nlohmann::json json = nlohmann::json::object();
    if (color)
        json["color"] = utf8(*color);
    if (destination)
        json["destination"] = utf8(*destination);
    json["id"] = utf8(id);
    json["name"] = utf8(name);
    return json;
}

BlockConfig::Stage BlockConfig::Stage::fromJson(const nlohmann::json &json)
{
    requireObject(json, "stage");
    Stage stage;
    stage.id = requiredText(json, "id");
    stage.name = requiredText(json, "name");
    stage.color = optionalText(json, "color");
    stage.destination = optionalText(json, "destination");
    return stage;
}

BlockConfig BlockConfig::defaultFlow(TextLookup localize)
{
    struct Default
    {
        const char *name;
        const char *color;
    };
    // QT_TRANSLATE_NOOP only marks the texts for extraction; the translation itself happens in the
    // loop below, at the time a block is created. The chosen name is then stored, so it does not
    // follow a later change of language.
    static constexpr Default kStages[] = {
        {QT_TRANSLATE_NOOP("Kit", "待处理"), "#D9943B"},
        {QT_TRANSLATE_NOOP("Kit", "处理中"), "#5B7FB5"},
        {QT_TRANSLATE_NOOP("Kit", "已归档"), "#8AA05A"},
    };
    BlockConfig config;
    for (const Default &entry : kStages) {
        Stage stage;
        // Stages are told apart by id, so each call makes new ones instead of sharing fixed ids
        // between blocks.
        stage.id = newIdentifier();
        stage.name = localize ? localize(entry.name) : QString::fromUtf8(entry.name);
        stage.color = QString::fromLatin1(entry.color);
        config.stages.append(stage);
    }
    return config;
}

BlockConfig BlockConfig::defaultCalendar()
{
    BlockConfig config;
    config.calendar.emplace(CalendarBlockConfiguration::Mode::Month, CalendarDay::today());
    return config;
}

nlohmann::json BlockConfig::toJson() const
{
    nlohmann::json json = nlohmann::json::object();
    if (calendar)
        json["calendar"] = calendar->toJson();
    // Created explicitly as an array so that a configuration without stages writes [] and not
    // null, which fromJson would refuse.
    nlohmann::json stageArray = nlohmann::json::array();
    for (const Stage &stage : stages)
        stageArray.push_back(stage.toJson());
    json["stages"] = std::move(stageArray);
    return json;
}

BlockConfig BlockConfig::fromJson(const nlohmann::json &json)
{
    requireObject(json, "block configuration");
    BlockConfig config;
    if (const nlohmann::json *calendarJson = member(json, "calendar"))
        config.calendar = CalendarBlockConfiguration::fromJson(*calendarJson);
    const nlohmann::json &stageArray = requiredMember(json, "stages");
    // Checked before the loop because iterating over a JSON object would visit its member values
    // as if they were stages.
    if (!stageArray.is_array())
        throw JsonDecodingError(QStringLiteral("\"stages\" is not an array"));
    for (const nlohmann::json &stage : stageArray)
        config.stages.append(Stage::fromJson(stage));
    return config;
}

QString BlockConfig::toStoredJson() const
{
    return dumpStoredJson(toJson());
}

QString BlockConfig::toPlainJson() const
{
    // Without an indent argument dump writes everything on one line, and nlohmann::json keeps
    // object keys sorted by default.
    return QString::fromStdString(toJson().dump());
}

BlockConfig BlockConfig::fromJsonText(const QString &text)
{
    nlohmann::json json;
    try {
        // The library's parse error is rethrown as JsonDecodingError, so callers handle one
        // exception type for both broken text and a wrong shape.
        json = nlohmann::json::parse(text.toStdString());
    } catch (const nlohmann::json::exception &error) {
        throw JsonDecodingError(QStringLiteral("not JSON: %1").arg(QString::fromUtf8(error.what())));
    }
    return fromJson(json);
}

} // namespace zelvo
