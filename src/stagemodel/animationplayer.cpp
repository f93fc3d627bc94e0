/*
 * Plays one animation of a CharacterModel against ticks the caller supplies. start() resets the
 * state and enters frame 0, and advanceTo() walks frame ends up to the given tick. nextFrame()
 * picks each successor from random branches, exit branches or plain order, and enter() reports
 * every frame through frameEntered. While a talking frame is held, both advancing and the deadline
 * wait for setHoldTalkingFrame(false).
 */
#include "stagemodel/animationplayer.h"

namespace storvane {

AnimationPlayer::AnimationPlayer(const CharacterModel &model, Random random)
    : m_model(model)
    , m_random(std::move(random))
{ }

void AnimationPlayer::start(int animation, int64_t now)
{
    // An invalid or empty animation leaves no animation and finished set, so currentFrame()
    // answers nullptr. m_hold is not reset here and carries over.
    m_animation = -1;
    m_finished = true;
    if (animation < 0 || animation >= int(m_model.animations.size())
        || m_model.animations[size_t(animation)].frames.empty())
        return;
    m_animation = animation;
    m_finished = false;
    m_exiting = false;
    m_exitSteps = 0;
    m_framesShown = 0;
    m_frameStart = now;
    enter(0);
}

void AnimationPlayer::requestExit()
{
    if (playing())
        m_exiting = true;
}

void AnimationPlayer::setHoldTalkingFrame(bool hold)
{
    m_hold = hold;
}

const AnimationFrame *AnimationPlayer::currentFrame() const
{
    if (m_animation < 0)
        return nullptr;
    return &m_model.animations[size_t(m_animation)].frames[size_t(m_frame)];
}

bool AnimationPlayer::holding() const
{
    const AnimationFrame *frame = currentFrame();
    return m_hold && frame && frame->canTalk();
}

int64_t AnimationPlayer::nextDeadline() const
{
    if (!playing() || holding())
        return kNever;
    return m_frameStart + currentFrame()->durationMs;
}

void AnimationPlayer::enter(int frame)
{
    m_frame = frame;
    ++m_framesShown;
    if (frameEntered)
        frameEntered(m_animation, frame);
}

int AnimationPlayer::nextFrame(const AnimationFrame &frame)
{
    const int count = int(m_model.animations[size_t(m_animation)].frames.size());
    if (m_exiting) {
        // Exit branches may form a loop in a careless file; after visiting every
        // frame twice the animation ends regardless.
        if (++m_exitSteps > 2 * count + 2)
            return count;
        return frame.exitBranch >= 0 ? frame.exitBranch : m_frame + 1;
    }
    if (!frame.branches.empty()) {
        // The roll of 0..99 is tested against running percent sums. Branches of 30 and 20 take
        // rolls 0-29 and 30-49, and other rolls fall through to the next frame. Without a random
        // source the roll is 99, so only sums reaching 100 branch.
        const int roll = m_random ? m_random(100) : 99;
        int sum = 0;
        for (const FrameBranch &branch : frame.branches) {
            sum += branch.percent;
            if (roll < sum)
                return branch.frame;
        }
    }
    return m_frame + 1;
}

bool AnimationPlayer::advanceTo(int64_t now)
{
    bool changed = false;
    // Frames of zero length are passed through, but a file cannot make this loop forever.
    for (int guard = 0; guard < 10000 && playing() && !holding(); ++guard) {
        const AnimationFrame &frame = *currentFrame();
        const int64_t end = m_frameStart + frame.durationMs;
        if (end > now)
            break;
        const int next = nextFrame(frame);
        const int count = int(m_model.animations[size_t(m_animation)].frames.size());
        if (next < 0 || next >= count) {
            m_finished = true; // the last frame stays on screen
            break;
        }
        // The next frame starts at the old frame's end, not at now, so late ticks catch up without
        // drift: with 100 ms frames and now 250, frame 1 is entered at 100 and frame 2 at 200.
        m_frameStart = end;
        enter(next);
        changed = true;
    }
    return changed;
}

} // namespace storvane
