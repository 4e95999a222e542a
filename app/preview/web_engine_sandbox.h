#pragma once

#include <QByteArray>
#include <QStringList>

#include <optional>

namespace zelvo {

/// Whether the web engine of document previews can start in this process. Its browser engine will not run its
/// sandbox as root, and refusing ends the whole process, not just the preview. The application never turns the
/// sandbox off itself: as root, documents are shown only when whoever started it turned the sandbox off for the
/// engine (the variable QTWEBENGINE_DISABLE_SANDBOX, or "--no-sandbox" among QTWEBENGINE_CHROMIUM_FLAGS or among the
/// program's arguments after "--webEngineArgs"); otherwise a document preview says it cannot be shown.
class WebEngineSandbox final
{
public:
    WebEngineSandbox() = delete;

    /// What the engine decides by when it starts.
    struct Facts
    {
        bool runningAsRoot = false;
        /// QTWEBENGINE_DISABLE_SANDBOX is set (to anything).
        bool disableSandboxVariableSet = false;
        /// The value of QTWEBENGINE_CHROMIUM_FLAGS.
        QByteArray chromiumFlags;
        /// The program's arguments, its name first.
        QStringList arguments;
    };

    /// The facts of this process now.
    static Facts current();
    /// True when an engine started with these facts would refuse to start (and end the process).
    static bool refusesToStart(const Facts &facts);

    /// Whether creating a document view would end this process: judged once, before the first engine starts, and
    /// logged once with the reason when it would.
    static bool refusesHere();
    /// Replaces the process's verdict (tests); nothing puts the judged one back.
    static void setVerdictForTesting(std::optional<bool> refuses);
};

} // namespace zelvo
