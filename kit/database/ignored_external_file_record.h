#pragma once

#include "kit/database/ignored_path_record.h"

namespace zelvo {

/// A file of a space that watching and import skip: a row of "ignored_new_files".
using IgnoredExternalFileRecord = IgnoredPathRecord<IgnoredNewFilesTable>;

} // namespace zelvo
