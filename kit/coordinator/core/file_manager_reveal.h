#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

namespace zelvo {

/// Shows files selected in the desktop's file manager: the freedesktop "ShowItems" call over D-Bus, and where no
/// file manager answers it, the files' parent folders opened. Paths never pass through a shell. GUI thread only.
class FileManagerReveal final
{
public:
    /// The two desktop calls, so that tests record them instead of reaching the desktop.
    class Desktop
    {
    public:
        virtual ~Desktop() = default;
        /// Asks the file manager to show the items; `done` runs later with whether it accepted.
        virtual void showItems(const QStringList &uris, std::function<void(bool accepted)> done) = 0;
        /// Opens the folder in the desktop's file manager; `done` runs, now or later, with whether it opened.
        virtual void openFolder(const QUrl &folder, std::function<void(bool opened)> done) = 0;
    };

    /// The session bus and the desktop's URL handler.
    static std::shared_ptr<Desktop> systemDesktop();

    explicit FileManagerReveal(std::shared_ptr<Desktop> desktop = systemDesktop());

    /// Reveals the files; relative paths are left out (they would depend on the working folder). When the file
    /// manager refused and a parent folder would not open either, `failed` runs later with the paths of those folders'
    /// files, so that the caller can say so.
    void reveal(const QStringList &paths, std::function<void(const QStringList &unshown)> failed = {}) const;

private:
    std::shared_ptr<Desktop> m_desktop;
};

} // namespace zelvo
