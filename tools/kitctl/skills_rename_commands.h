#pragma once

// The rename verbs of `kitctl skills`: the template rename with its previews, the AI rename, a file's prompt line, a
// reply read back, and the resolution of proposed names against a space's files on disk.

#include <QStringList>

namespace zelvo::kitctl {

/// One line for `kitctl skills` usage per rename verb.
extern const char *const kSkillsRenameUsage;

int skillsRenameTemplate(const QStringList &args);
int skillsRenameSmart(const QStringList &args);
int skillsRenameLine(const QStringList &args);
int skillsRenameParse(const QStringList &args);
int skillsRenameResolve(const QStringList &args);

} // namespace zelvo::kitctl
