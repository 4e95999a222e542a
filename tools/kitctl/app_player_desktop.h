#pragma once

#include "kit/coordinator/core/system_file_actions.h"

#include <QObject>
#include <QStringList>
#include <QUrl>

#include <nlohmann/json.hpp>

namespace zelvo::kitctl {

/// The desktop as `kitctl app play` gives it to the application: files and addresses handed to it are recorded for
/// the script's output, never opened or revealed. Lives on the GUI thread while the player does.
class RecordedDesktop final : public QObject, public SystemFileActionPerforming
{
    Q_OBJECT

public:
    /// Takes over the desktop's URL schemes for as long as it lives.
    RecordedDesktop();
    ~RecordedDesktop() override;

    void open(const QList<QUrl> &files) override;
    void reveal(const QList<QUrl> &files) override;

    /// What was handed over since the last call: {"opened"?: [...], "revealed"?: [...]}.
    nlohmann::json take();

public Q_SLOTS:
    /// The URL handler's entry.
    void openUrl(const QUrl &url);

private:
    QStringList m_opened;
    QStringList m_revealed;
};

} // namespace zelvo::kitctl
