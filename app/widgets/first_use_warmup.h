#pragma once

#include <QObject>

#include <functional>
#include <vector>

namespace zelvo {

/// The once-per-process work that a panel's first show would otherwise do in the user's turn, done ahead at idle
/// after the window is shown: the design fonts and their fallbacks for Chinese text (fontconfig's matching, the
/// FreeType faces, the shaping plans and the glyphs of the panels' texts drawn), the symbols the panels draw, and the
/// first making, polish and paint of the widget classes the panels are built of. Qt keeps font engines and glyph caches per thread, so the steps run on the
/// GUI thread: one small step per timer turn, spaced so that input and paints go first.
class FirstUseWarmup final : public QObject
{
    Q_OBJECT

public:
    /// The wait before the first step, which leaves the window's first frames to itself, and the pause between two
    /// steps, in milliseconds.
    static constexpr int startDelayMilliseconds = 250;
    static constexpr int stepIntervalMilliseconds = 10;

    /// Starts the process's warm-up on the GUI thread's coming turns, after the start delay; later calls do nothing.
    /// Needs the application object; the warm-up ends with it.
    static void start();
    /// Whether the process's warm-up has run all its steps.
    static bool isFinished();
    /// The process's warm-up once started (it signals `finished`), else null.
    static FirstUseWarmup *instance();

    /// The steps, in the order they run. Each leaves no widget behind.
    static std::vector<std::function<void()>> steps();

Q_SIGNALS:
    void finished();

private:
    FirstUseWarmup();
    void runNextStep();

    std::vector<std::function<void()>> m_steps;
    size_t m_next = 0;
};

} // namespace zelvo
