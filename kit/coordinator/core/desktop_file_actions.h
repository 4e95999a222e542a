#pragma once

#include "kit/coordinator/core/file_manager_reveal.h"
#include "kit/coordinator/core/system_file_actions.h"

#include <memory>

namespace zelvo {

/// The desktop's file actions: `open` asks the desktop's URL handler once per file (never a shell), `reveal` makes
/// one `FileManagerReveal` request for the whole list. GUI thread only.
class DesktopFileActions final : public SystemFileActionPerforming
{
public:
    explicit DesktopFileActions(std::shared_ptr<FileManagerReveal::Desktop> desktop = FileManagerReveal::systemDesktop());

    /// One `QDesktopServices::openUrl` per file, in order; each answer is only logged.
    void open(const QList<QUrl> &files) override;
    void reveal(const QList<QUrl> &files) override;

private:
    FileManagerReveal m_reveal;
};

} // namespace zelvo
