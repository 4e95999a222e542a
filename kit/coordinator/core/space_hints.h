#pragma once

// Hints the canvas shows about the space's folders, each text written once.

#include "kit/base/path_normalization.h"
#include "kit/vocabulary/kit_localization.h"

#include <QString>

namespace zelvo {

/// The space's default folder cannot be written to now; the folder is shown with the home folder as "~".
inline QString defaultFolderUnwritableHint(const QString &folder)
{
    return KitLocalization::format(QT_TRANSLATE_NOOP("Kit", "默认文件夹当前无法写入：%@"), {abbreviateWithTilde(folder)});
}

} // namespace zelvo
