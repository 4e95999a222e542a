#pragma once

#include "app/shell/main_window.h"
#include "app/window/canvas_host_view.h"
#include "kit/canvas_view/canvas_view.h"
#include "kit/canvas_view/card_layer.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/session_coordinator.h"
#include "tests/app/shell/app_shell_test_support.h"
#include "tests/app/window/space_model_fixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace zelvo::test {

/// The real main window over a real application model, with one space of small files open on its canvas.
class SpaceWindowFixture : public SpaceModelFixture
{
protected:
    /// Makes a space of `files` files, opens it in a shown window and waits until its cards are on the canvas.
    void openSpaceWindow(int files)
    {
        m_spaceId = space(QStringLiteral("alpha"), files);
        makeModel();
        SourcePanelClient panels{.open = [](QWidget *, SourcePanelClient::Panel, SourcePanelClient::Answer) {}};
        m_window = std::make_unique<MainWindow>(nullptr, std::move(panels));
        m_window->resize(1400, 900);
        m_window->setModel(m_model);
        m_model->openWorkspace(m_spaceId);
        m_window->show();
        drainEvents();
        ASSERT_TRUE(m_model->coordinator());
        ASSERT_TRUE(spinUntil([this, files] {
            return host() && host()->canvasView() && cards().size() == qsizetype(files);
        }));
        drainEvents();
    }
    void TearDown() override
    {
        m_window.reset();
        drainEvents();
    }

    CanvasHostView *host() const { return m_window->findChild<CanvasHostView *>(); }
    CanvasView &view() const { return *host()->canvasView(); }
    QList<CardRecord> cards() const { return m_model->coordinator()->publisher().snapshot().cards; }
    /// Where a click picks the card: the middle of its top, in the view.
    QPoint cardPoint(const QString &cardId) const
    {
        CardLayer *layer = view().ensureCardLayer(cardId);
        EXPECT_NE(layer, nullptr);
        const QRectF frame = layer ? layer->modelFrame() : QRectF();
        return view().viewPoint(frame.topLeft() + QPointF(frame.width() / 2, 20)).toPoint();
    }

    QString m_spaceId;
    std::unique_ptr<MainWindow> m_window;
};

} // namespace zelvo::test
