#pragma once

#include "kit/coordinator/space_parts.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QProgressBar;

namespace zelvo {

class Organize;
class OrganizeActionButton;
class SymbolGlyph;

/// The one-line strip of a running organize: the phase (or that it is paused), the files understood so far, an
/// indicator, and continue or pause, and cancel. It mirrors the space's organize state and is hidden, taking no
/// space, while there is no progress; each button calls one operation at once.
class OrganizeProgressBar final : public QWidget
{
    Q_OBJECT
public:
    explicit OrganizeProgressBar(SpaceParts space, QWidget *parent = nullptr);
    ~OrganizeProgressBar() override;

    /// Shows the organize state now (it also does so on the turn after each change).
    void refresh();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SpaceParts m_space;
    QPointer<Organize> m_organize;
    SymbolGlyph *m_runningSymbol = nullptr;
    SymbolGlyph *m_pausedSymbol = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_count = nullptr;
    QProgressBar *m_indicator = nullptr;
    OrganizeActionButton *m_resume = nullptr;
    OrganizeActionButton *m_pause = nullptr;
    OrganizeActionButton *m_cancel = nullptr;
    bool m_refreshPending = false;
};

} // namespace zelvo
