#pragma once

#include "stagemodel/charactermodel.h"

#include <cstdint>
#include <functional>
#include <limits>

namespace storvane {

/**
 * Steps through one animation at a time on a tick count it is given, so
 * the same player runs on the real clock and in tests that step it. It
 * follows random branches while the animation plays and exit branches once
 * it is asked to end; an ending animation stops within a bounded number of
 * frames even when its exit branches loop.
 */
class AnimationPlayer
{
public:
    static constexpr int64_t kNever = std::numeric_limits<int64_t>::max();
    /** Answers a whole number from 0 to bound - 1. */
    using Random = std::function<int(int bound)>;

    AnimationPlayer(const CharacterModel &model, Random random);

    /** Starts animation index at tick now; a frame with sound is reported by frameEntered. */
    void start(int animation, int64_t now);
    /** Ends the animation at once; its current frame stays on screen. */
    void stop() { m_finished = m_animation >= 0 || m_finished; }
    /** Follows exit branches from the end of the current frame on. */
    void requestExit();
    /** Keeps the current frame while it can talk (speaking); false lets the animation go on. */
    void setHoldTalkingFrame(bool hold);
    /** Moves on to tick now; answers whether the frame shown changed. */
    bool advanceTo(int64_t now);

    bool playing() const { return m_animation >= 0 && !m_finished; }
    bool finished() const { return m_finished; }
    bool exiting() const { return m_exiting; }
    int animation() const { return m_animation; }
    int frameIndex() const { return m_frame; }
    /** The frame on screen; stays on the last frame after the end. nullptr before any start. */
    const AnimationFrame *currentFrame() const;
    /** Tick at which the current frame ends, kNever while holding or after the end. */
    int64_t nextDeadline() const;
    /** Frames entered since start (the first frame counts). */
    int framesShown() const { return m_framesShown; }

    /** Called for every frame entered, with its animation and frame index. */
    std::function<void(int animation, int frame)> frameEntered;

private:
    int nextFrame(const AnimationFrame &frame);
    void enter(int frame);
    bool holding() const;

    const CharacterModel &m_model;
    Random m_random;
    int m_animation = -1;
    int m_frame = 0;
    int64_t m_frameStart = 0;
    bool m_finished = false;
    bool m_exiting = false;
    bool m_hold = false;
    int m_exitSteps = 0;
    int m_framesShown = 0;
};

} // namespace storvane
