/*
 * Derives a calendar block's stages from its view settings at layout time, so a changed view needs
 * no stored stage list to be updated with it. The stage ids are the raw day values between two
 * fixed ends, in the order of the days.
 */
#include "kit/canvas_model/calendar_block_stages.h"

#include "kit/canvas_model/calendar_titles.h"

namespace zelvo::CalendarBlockStages {

QList<BlockConfig::Stage> stages(const CalendarBlockConfiguration &config)
{
    const QList<CalendarDay> days = config.days();
    const QString dayTemplate = config.mode == CalendarBlockConfiguration::Mode::Month ? QStringLiteral("Md")
                                                                                        : QStringLiteral("EEE Md");
    QList<BlockConfig::Stage> result;
    // Two more than the days, for the strips at both ends: 7 days give 9 stages.
    result.reserve(days.size() + 2);
    result.append({QStringLiteral("earlier"), CalendarTitles::earlierTitle(config), std::nullopt, std::nullopt});
    for (const CalendarDay &day : days)
        result.append({day.rawValue(), CalendarTitles::localizedTitle(day, dayTemplate), std::nullopt, std::nullopt});
    result.append({QStringLiteral("later"), CalendarTitles::laterTitle(config), std::nullopt, std::nullopt});
    return result;
}

BlockConfig layoutConfig(const BlockConfig &config)
{
    if (!config.calendar)
        return config;
    BlockConfig result = config;
    // Replaces whatever stages the copy brought along; the caller's configuration is left as it
    // was.
    result.stages = stages(*config.calendar);
    return result;
}

} // namespace zelvo::CalendarBlockStages
