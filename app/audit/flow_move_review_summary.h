#pragma once

#include "kit/plan/group_dest_resolver.h"

#include <QWidget>

namespace zelvo {

/// The head of the preflight review of a flow block's move (or one of its stage columns): what is moved, the columns
/// whose files stay because no destination folder is bound to them with the number of files each skips, and, when
/// nothing can be moved, how to fix that.
class FlowMoveReviewSummary final : public QWidget
{
    Q_OBJECT
public:
    FlowMoveReviewSummary(const GroupDestResolver::FlowMoveResolution &request, bool hasReviewItems,
                          QWidget *parent = nullptr);

    /// The block name, and " / " with the stage name for one column.
    static QString title(const GroupDestResolver::FlowMoveResolution &request);
    /// "未分阶段" for the column of cards in no stage, else the column's name.
    static QString columnName(const GroupDestResolver::FlowMoveResolution::SkippedColumn &column);
    /// "未绑定去向 · n 个文件跳过".
    static QString columnDetail(const GroupDestResolver::FlowMoveResolution::SkippedColumn &column);
    static QString emptyHint();

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace zelvo
