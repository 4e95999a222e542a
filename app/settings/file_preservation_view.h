#pragma once

#include "app/settings/file_preservation_sheet_model.h"

#include <QDialog>

#include <memory>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QListView;
class QProgressBar;

namespace zelvo {

/// The sheet in which the user saves independent copies of files that spaces and the shelf use from places other
/// software cleans up: the candidates with a filter for those at risk, one toggle per file, the per-file outcome and
/// the save button. Window-modal over the settings window, 480 by 560; it cannot be closed while a save runs. The
/// candidates are read on a worker when the sheet is built; a save run goes on (and the application model is still
/// refreshed) when the sheet is closed meanwhile. Rows are drawn, not built, so thousands of files scroll smoothly.
class FilePreservationView final : public QDialog
{
    Q_OBJECT

public:
    static constexpr int sheetWidth = 480;
    static constexpr int sheetHeight = 560;

    /// Starts loading at once.
    explicit FilePreservationView(FilePreservationInputs inputs, QWidget *parent = nullptr);
    ~FilePreservationView() override;

    FilePreservationSheetModel &sheet() const;

    // The parts, for tests and the settings renderer.
    QListView *list() const;
    QCheckBox *onlyRiskToggle() const;
    QAbstractButton *saveButton() const;
    QAbstractButton *dismissButton() const;
    QLabel *emptyLabel() const;
    QLabel *errorLabel() const;
    QProgressBar *busyIndicator() const;

    /// The lines a row shows, top to bottom (file name, path, then the missing and outcome lines when present).
    QStringList rowLines(int visibleRow) const;
    /// Toggles a shown row as a click on it does; false when the row is disabled.
    bool toggleRow(int visibleRow);

    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refreshState();
    void refreshColors();

    struct Parts;
    std::unique_ptr<Parts> m_parts;
};

} // namespace zelvo
