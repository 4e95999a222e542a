#pragma once

#include "kit/database/ignored_path_record.h"

namespace zelvo {

/// A folder of a space that watching and import skip: a row of "ignored_directories".
using IgnoredDirectoryRecord = IgnoredPathRecord<IgnoredDirectoriesTable>;

} // namespace zelvo
