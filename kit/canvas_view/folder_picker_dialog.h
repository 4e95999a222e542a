#pragma once

class QFileDialog;

namespace zelvo {

/// Readies a file dialog for choosing one folder. It is always Qt's own dialog, so that it speaks the interface's
/// language (the application installs Qt's catalog for it), and it lists the folders by name alone: a folder's size,
/// type and date say nothing when choosing one, and their texts come from outside the catalogs.
class FolderPickerDialog final
{
public:
    FolderPickerDialog() = delete;

    static void prepare(QFileDialog &dialog);
};

} // namespace zelvo
