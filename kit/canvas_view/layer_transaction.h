#pragma once

#include "kit/canvas_view/timing_curve.h"

#include <functional>
#include <memory>
#include <optional>

namespace zelvo {

class LayerTransactionState;

/// A scope for layer changes (GUI thread only). With a duration, writes of opacity, transform, background, border
/// and shadow inside it become implicit animations of that duration and timing; with actions disabled they apply at
/// once. The completion runs after the scope ends, once every animation added inside it (nested scopes included)
/// has finished or been removed, or at once when none was added.
class LayerTransaction
{
public:
    LayerTransaction();
    ~LayerTransaction();
    LayerTransaction(const LayerTransaction &) = delete;
    LayerTransaction &operator=(const LayerTransaction &) = delete;

    void setDisableActions(bool disable);
    void setDuration(double seconds);
    void setTiming(const TimingCurve &curve);
    void setCompletion(std::function<void()> completion);

    /// The innermost open scope's settings as they apply to a write: the duration and timing of implicit
    /// animations, or nothing when writes apply at once (no scope, actions disabled, no duration). Settings are
    /// inherited from outer scopes where an inner one leaves them unset.
    struct Implicit
    {
        double duration = 0;
        TimingCurve timing;
    };
    static std::optional<Implicit> implicitAnimation();

    /// The open scopes, outermost first, that an animation added now belongs to.
    static std::vector<std::shared_ptr<LayerTransactionState>> openStates();

private:
    std::shared_ptr<LayerTransactionState> m_state;
};

/// Book-keeping of one scope, shared with the animations added inside it.
class LayerTransactionState
{
public:
    void animationAdded() { ++m_pending; }
    /// An animation of this scope finished or was removed.
    void animationEnded();
    void end();

    std::optional<bool> disableActions;
    std::optional<double> duration;
    std::optional<TimingCurve> timing;
    std::function<void()> completion;

private:
    void fireIfDone();

    int m_pending = 0;
    bool m_ended = false;
    bool m_fired = false;
};

} // namespace zelvo
