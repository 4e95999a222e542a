#pragma once

#include "kit/import/external_file_import_policy.h"
#include "kit/import/file_preservation_store.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zelvo {

class DatabaseQueue;

/// What the sheet that saves copies of files at risk works with.
struct FilePreservationInputs
{
    std::shared_ptr<DatabaseQueue> db;
    /// The import folder as it was when the sheet opened; every copy of the sheet goes below it.
    QString destination;
    /// Which places count as temporary; the system's unless tests.
    ExternalFileImportPolicy policy = ExternalFileImportPolicy::system();
    /// Runs once after every save run, whatever its outcomes, also when the sheet is gone by then (the application
    /// model's refresh of the open space and the space list).
    std::function<void()> afterRun;
};

/// The state of the sheet in which the user saves independent copies of referenced files: the candidates (loaded
/// off the GUI thread), the filter, the selection, the per-file outcome lines and the save run. GUI thread only.
/// The list the sheet shows is `visibleRows()`: indexes into `candidates()`, in the store's order.
class FilePreservationSheetModel final : public QObject
{
    Q_OBJECT

public:
    using Candidate = FilePreservationStore::Candidate;

    explicit FilePreservationSheetModel(FilePreservationInputs inputs, QObject *parent = nullptr);
    ~FilePreservationSheetModel() override;

    const FilePreservationInputs &inputs() const { return m_inputs; }

    /// Reads the candidates on a worker; the result replaces the list when it arrives (dropped once this is gone).
    void load();
    /// Whether the load has answered (with candidates or an error).
    bool isLoaded() const { return m_loaded; }

    const std::vector<Candidate> &candidates() const { return m_candidates; }
    /// The candidates shown: all, or only those at risk while the filter is on.
    const std::vector<int> &visibleRows() const { return m_visible; }
    const Candidate &candidateAt(int candidateIndex) const;
    /// The index of a candidate by id; -1 when unknown.
    int indexOf(const QString &id) const { return m_indexById.value(id, -1); }

    bool onlyRisk() const { return m_onlyRisk; }
    /// Changes the filter; the selection keeps only rows that are still shown.
    void setOnlyRisk(bool onlyRisk);

    const QSet<QString> &selected() const { return m_selected; }
    bool isSelected(const QString &id) const { return m_selected.contains(id); }
    /// Selects or clears one row; refused (false) for a row that is disabled.
    bool setSelected(const QString &id, bool on);

    /// The outcome line of the last save of a candidate.
    std::optional<QString> message(const QString &id) const;
    /// Why the load failed.
    const std::optional<QString> &error() const { return m_error; }

    bool isBusy() const { return m_busy; }
    /// A row can be toggled unless its file is unreadable, a save runs or its copy was saved.
    bool isRowEnabled(int candidateIndex) const;
    bool canSave() const { return !m_busy && !m_selected.isEmpty(); }

    /// Saves copies of the selected, readable, shown rows one after another: each outcome shows on its row, a
    /// saved row is unselected and disabled, a failed one keeps its text and stays selected. Afterwards `busy`
    /// clears and `afterRun` runs once. Nothing while busy.
    void save();

    /// The failure text shown on a row for a failed copy: the import feature's texts for its own failures, else the
    /// error's own description.
    static QString describeFailure(const std::exception &error);

Q_SIGNALS:
    /// The shown rows were replaced (the load answered, or the filter changed).
    void rowsReset();
    /// One candidate's row changed (selection, outcome line, enabled).
    void rowChanged(int candidateIndex);
    /// Busy, the selection's emptiness or the error changed.
    void stateChanged();
    /// A save run ended (after `afterRun`).
    void saveFinished();

private:
    friend struct FilePreservationRun;

    void adoptCandidates(std::vector<Candidate> candidates);
    void adoptLoadError(const QString &error);
    void rebuildVisible();
    void finishItem(const QString &id, const std::optional<QString> &failure);
    void finishRun();

    FilePreservationInputs m_inputs;
    std::vector<Candidate> m_candidates;
    QHash<QString, int> m_indexById;
    std::vector<int> m_visible;
    QSet<QString> m_selected;
    QHash<QString, QString> m_messages;
    std::optional<QString> m_error;
    bool m_onlyRisk = true;
    bool m_busy = false;
    bool m_loaded = false;
};

} // namespace zelvo
