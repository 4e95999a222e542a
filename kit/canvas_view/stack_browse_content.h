#pragma once

#include "kit/canvas_view/stack_browse_view.h"

#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace zelvo {

struct CanvasSnapshot;
struct StackBrowseSession;

/// What the stack browse panel shows for a level of a browse: plain logic over a snapshot.
namespace StackBrowseContent {

/// The members of `groupId`, its own cards then its child groups, in the group's arrangement order. Cards without
/// their record or file reference, and groups without their record, are left out. `pendingCardIds` show the
/// pending-move badge.
QList<StackBrowseView::Item> items(const QString &groupId, const CanvasSnapshot &snapshot,
                                   const QSet<QString> &pendingCardIds);

/// The header for the level shown. `canToggleCollapse` answers for the root (the delegate's answer, or not
/// expand-locked without a delegate); `thumbnailStackedGroupIds` are the child groups the canvas draws as tiles of a
/// thumbnail grid. Nothing when the level's group is not in the snapshot.
std::optional<StackBrowseView::Header> header(const StackBrowseSession &session, const CanvasSnapshot &snapshot,
                                              const QSet<QString> &thumbnailStackedGroupIds,
                                              const std::function<bool(const QString &)> &canToggleCollapse,
                                              bool allowsOrderChanges);

/// "m:ss" or "h:mm:ss" of a video's stored duration; nothing for anything else.
std::optional<QString> duration(const FileRefRecord &ref);

} // namespace StackBrowseContent

} // namespace zelvo
