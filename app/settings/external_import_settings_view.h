#pragma once

#include "kit/import/external_file_import_policy.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace zelvo {

struct SettingsContext;
class FilePreservationView;

/// The block of the general tab about files from other applications: where copies of files from temporary places
/// go (the import folder), choosing another folder, showing it in the file manager, and the sheet that saves copies
/// of files already added. The folder is read again each time the block comes on screen; nothing else watches the
/// stored choice.
class ExternalImportSettingsView final : public QWidget
{
    Q_OBJECT

public:
    ExternalImportSettingsView(const SettingsContext &context, QWidget *parent = nullptr);
    ~ExternalImportSettingsView() override;

    /// Resolves the import folder into `location` and `error`.
    void reloadLocation();
    /// Asks for a folder and stores it as the import folder.
    void choose();
    /// Shows the folder in the file manager (its parent while it does not exist yet).
    void reveal();
    /// Opens the sheet that saves copies of files at risk, over the current folder; nothing without a model or a
    /// folder.
    void openReview();

    const std::optional<QString> &location() const;
    const std::optional<QString> &error() const;
    /// The open sheet, while one is open.
    FilePreservationView *review() const;

    /// Which places count as temporary; the system's unless tests.
    void setPolicy(ExternalFileImportPolicy policy);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void storeChoice(const QString &folder);
    void refresh();

    struct Parts;
    std::unique_ptr<Parts> m_parts;
};

} // namespace zelvo
