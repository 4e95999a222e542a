/*
 * QT_TRANSLATE_NOOP marks a literal for the translation tools and yields it unchanged; the lookup
 * itself runs in KitLocalization on each call. The Chinese text therefore doubles as the lookup
 * key, and rewording one here also means updating its translation entries.
 */
#include "kit/canvas_model/calendar_localization.h"

#include "kit/vocabulary/kit_localization.h"

#include <QCoreApplication>

namespace zelvo::CalendarLocalization {

QString unscheduled()
{
    return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "待安排"));
}

QString schedule()
{
    return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "安排处理日期"));
}

QString configure()
{
    return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "调整日历视图"));
}

QString concreteDayRequired()
{
    return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "请拖到具体日期。"));
}

QString itemCount(qint64 count)
{
    // The count is 64 bits wide to match `%lld`, which a translation has to keep for the number to
    // appear. A count of 3 reads "3项" in the source text.
    return KitLocalization::format(QT_TRANSLATE_NOOP("Kit", "%lld项"), {count});
}

QString trayHint()
{
    return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "把文件拖到某一天，或者让 AI 帮你安排。"));
}

QString viewHint()
{
    return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "切换视图保留所有安排"));
}

QString emptyDay()
{
    return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "这一天还没有安排文件"));
}

QString selectionHint()
{
    return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "选择文件查看详情。拖到日期可调整安排。"));
}

QString dayFiles()
{
    return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "当天文件"));
}

QString details()
{
    return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "详情"));
}

QString emptySchedule()
{
    return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "暂无安排"));
}

} // namespace zelvo::CalendarLocalization
