#include "kit/vocabulary/canvas_folder_contents.h"

#include <QFile>

#include <filesystem>
#include <system_error>

namespace zelvo {

QStringList CanvasFolderContents::topLevelFiles(const QString &folder)
{
    namespace fs = std::filesystem;
    const fs::path root(QFile::encodeName(folder).toStdString());
    QStringList files;
    // The iterator reports the directory's own order; constructing it throws when the folder cannot be listed.
    for (const fs::directory_entry &entry : fs::directory_iterator(root)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with('.'))
            continue;
        std::error_code error;
        const bool isDirectory = entry.symlink_status(error).type() == fs::file_type::directory;
        if (!error && isDirectory)
            continue;
        files.append(QFile::decodeName(QByteArray::fromStdString(entry.path().string())));
    }
    return files;
}

} // namespace zelvo
