#pragma once

#include <QString>

namespace zelvo {

/// The user-visible texts of calendar blocks, shared by the block chrome, the day drawer, the calendar commands and
/// the panel views; each looked up through the core library's texts.
namespace CalendarLocalization {

QString unscheduled();        ///< "待安排": the tray of unscheduled members
QString schedule();           ///< "安排处理日期": the undoable step that schedules items on a day
QString configure();          ///< "调整日历视图": the undoable step that changes the view settings
QString concreteDayRequired(); ///< "请拖到具体日期。": items dropped on the earlier or later strip
/// "%lld项" filled with the count.
QString itemCount(qint64 count);
QString trayHint();      ///< "把文件拖到某一天，或者让 AI 帮你安排。"
QString viewHint();      ///< "切换视图保留所有安排"
QString emptyDay();      ///< "这一天还没有安排文件"
QString selectionHint(); ///< "选择文件查看详情。拖到日期可调整安排。"
QString dayFiles();      ///< "当天文件"
QString details();       ///< "详情": the calendar column's inspector tab
QString emptySchedule(); ///< "暂无安排"

} // namespace CalendarLocalization

} // namespace zelvo
