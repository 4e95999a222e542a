#pragma once

#include <QWidget>

#include <functional>
#include <memory>

class QLabel;

namespace zelvo {

class AgentDockState;
struct SettingsContext;
enum class AgentDockClient;

/// The tool dock tab of the settings window: which agent applications every space's dock shows, whether each is
/// installed, a re-check, and where the materials handed to them are kept. It stores nothing itself: pins and
/// detection go through the shared `AgentDockState`, whose changes it shows at once.
class ToolDockSettingsTab final : public QWidget
{
    Q_OBJECT

public:
    /// Opens a folder in the file manager, or reveals a file or folder selected in its parent.
    struct FolderHooks
    {
        std::function<void(const QString &folder)> openFolder;
        std::function<void(const QString &path)> reveal;
    };

    ToolDockSettingsTab(const SettingsContext &context, QWidget *parent = nullptr);
    ToolDockSettingsTab(AgentDockState &state, FolderHooks hooks, QWidget *parent = nullptr);
    ~ToolDockSettingsTab() override;

    /// The status line of a client's row.
    static QString status(AgentDockClient client, bool installed);
    /// The folder of the materials, as "管理…" shows it.
    static QString materialsFolder();

    /// Texts of the tab, by their Chinese source.
    static QList<const char *> sourceTexts();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void build();
    void refreshRows();
    void manageMaterials();

    struct Parts;
    std::unique_ptr<Parts> m_parts;
};

} // namespace zelvo
