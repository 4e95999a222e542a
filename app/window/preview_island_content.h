#pragma once

#include "kit/database/file_ref_record.h"

#include <QWidget>

#include <optional>

namespace zelvo {

class SpaceParts;

/// The preview island's content as the canvas area sees it: the shell makes it (the previews live in a library of
/// their own) and the area hands it the file to show for as long as the island stays.
class PreviewIslandContent : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;

    /// Shows the file: a new file, or a new modification time of the same file, makes a fresh preview; a new place
    /// of the same file keeps the preview and points it there.
    virtual void showRef(const FileRefRecord &ref) = 0;
};

/// The file the preview island shows: the one file selected on the canvas while the person has opened the island,
/// the inspector is open and the audit does not hold the dock; nothing otherwise.
std::optional<FileRefRecord> previewIslandRef(const SpaceParts &space);

} // namespace zelvo
