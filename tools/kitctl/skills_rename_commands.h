#pragma once

// The rename verbs: `kitctl rename template|smart|resolve` (the template rename with its previews, the AI rename, and
// the resolution of proposed names against a space's files on disk) and, under `kitctl skills`, a file's prompt line
// and a reply read back.

#include <QStringList>

namespace zelvo::kitctl {

/// One line for `kitctl skills` usage per rename verb it keeps.
extern const char *const kSkillsRenameUsage;

int renameTemplate(const QStringList &args);
int renameSmart(const QStringList &args);
int renameResolve(const QStringList &args);
int skillsRenameLine(const QStringList &args);
int skillsRenameParse(const QStringList &args);

} // namespace zelvo::kitctl
