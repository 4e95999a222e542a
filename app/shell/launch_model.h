#pragma once

#include "app/shell/app_model.h"

#include <memory>

namespace zelvo {

class DatabaseQueue;
class Preferences;

/// The application model of a launch: every field at its start value, the shelf switch read from the
/// preferences, and the space that was open when the application last ran opened again (unless
/// "general.restoreLastWorkspace" is off). Never fails; a failed read leaves no space open.
std::shared_ptr<AppModel> makeLaunchModel(std::shared_ptr<DatabaseQueue> db, Preferences &defaults,
                                          AppModel::Services services = {});

/// Whether launch reopens the last space: true when the preference is absent.
bool restoreLastWorkspaceEnabled(const Preferences &defaults);

} // namespace zelvo
