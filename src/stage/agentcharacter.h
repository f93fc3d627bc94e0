#pragma once

#include "seams/agentcontrol.h"
#include "stage/characterhost.h"
#include "stage/framerenderer.h"
#include "stage/idlescheduler.h"
#include "stagemodel/animationplayer.h"
#include "stagemodel/charactermodel.h"
#include "stagemodel/requestqueue.h"

#include <QRect>

#include <map>
#include <memory>
#include <string>

namespace storvane {

class BalloonWindow;
class CharacterWindow;
struct SpeechJob;

/** The word balloon a character shows, as a painter needs it. */
struct BalloonShown
{
    bool visible = false;
    /** The whole text and how many bytes of it show so far. */
    std::string text;
    int shownBytes = 0;
    /** The box fits the whole text; otherwise it keeps a fixed width. */
    bool sizeToText = true;
};

/** True when a random branch can lead back to a frame already shown: the animation may loop. */
bool CanLoop(const CharacterAnimation &animation);

/**
 * A character on the desktop: its window, its request queue, the
 * animation player and speaking with lip-sync and word balloon. Requests
 * start in order on its host's ticks, never inside the call that queues
 * them, and each completion is announced through the host.
 */
class AgentCharacter : public ICharacter, public std::enable_shared_from_this<AgentCharacter>
{
public:
    AgentCharacter(ICharacterHost &host, std::shared_ptr<const CharacterModel> model);
    ~AgentCharacter() override;

    RequestPtr show(bool fast) override;
    RequestPtr hide(bool fast) override;
    RequestPtr play(const std::string &animation) override;
    RequestPtr speak(const std::string &text, const std::string &url) override;
    RequestPtr moveTo(int16_t x, int16_t y, int speedMs) override;
    void stopAll(const std::string &types) override;

    int left() const override;
    int top() const override;
    int width() const override;
    int height() const override;
    void setWidth(int width) override;
    void setHeight(int height) override;
    bool visible() const override;

    std::string name() const override;
    int pitch() const override;
    int speed() const override;
    void setTTSModeID(const std::string &modeId) override;
    std::string ttsModeID() const override;
    int srStatus() const override;
    void listen(bool on) override;
    void setIdleOn(bool on) override;
    void setSoundEffectsOn(bool on) override;
    void setAutoPopupMenu(bool on) override;
    void setBalloonStyle(uint32_t style) override;
    uint32_t balloonStyle() const override;
    std::vector<std::string> animationNames() const override;

    // What the engine and tests look at.
    const CharacterModel &model() const { return *m_model; }
    bool idleOn() const { return m_idle.on(); }
    bool soundEffectsOn() const { return m_soundEffects; }
    bool autoPopupMenu() const { return m_autoPopup; }
    MouthShape mouth() const { return m_mouth; }
    const AnimationPlayer &player() const { return m_player; }
    /** Name of the animation on screen, empty before the first. */
    std::string currentAnimation() const;
    /** The balloon's visible text, empty when it is hidden. */
    std::string balloonText() const;
    /** The balloon as a picture of the character shows it, windows or none. */
    const BalloonShown &balloonShown() const { return m_balloonShown; }
    /** Shown on the desktop (or on the stage of a rendering), even when unloaded: false then. */
    bool visibleNow() const { return m_loaded && m_visible; }
    /** Where the character stands on the desktop, at its size. */
    QRect box() const { return QRect(m_left, m_top, m_width, m_height); }
    /** The model shared with painters that draw the character at other sizes. */
    std::shared_ptr<const CharacterModel> sharedModel() const { return m_model; }
    /** The windows; only a character of a windowed host has them. */
    bool hasWindows() const { return m_window != nullptr; }
    CharacterWindow &window() { return *m_window; }
    const CharacterWindow &window() const { return *m_window; }
    const BalloonWindow &balloon() const { return *m_balloon; }
    BalloonWindow &balloon() { return *m_balloon; }
    FrameRenderer &renderer() { return m_renderer; }
    /** Requests queued or running. */
    size_t queuedRequests() const { return m_queue.size(); }

    /** Runs the queue and the animation up to tick now; answers the next tick it needs. */
    int64_t update(int64_t now);
    /** Unload: every later call raises, the windows close, nothing more is announced. */
    void detach();

private:
    class Request;
    struct Queued;

    void check() const;
    RequestPtr enqueue(std::shared_ptr<Queued> item);
    /** Whether the request ends on the tick it starts, without an animation first. */
    bool instant(const Queued &item) const;
    // One function for each kind of request. Each runs on every tick from the
    // one the request starts on (first) and answers whether it has ended.
    bool runShow(Queued &item, int64_t now, bool first);
    bool runHide(Queued &item, int64_t now, bool first);
    bool runPlay(Queued &item, int64_t now, bool first);
    bool runMove(Queued &item, int64_t now, bool first);
    bool runSpeak(Queued &item, int64_t now, bool first);
    /** Whether the animation of a show or play has ended; a looping one is asked to end. */
    bool animationEnded();
    /** Gets the voice going: false while it must wait, true once it speaks or cannot. */
    bool startVoice(Queued &item, int64_t now);
    void finish(RequestStatus status);
    void startState(const char *state, int64_t now, bool background);
    void startAnimation(int animation, int64_t now, bool background);
    void setWindowVisible(bool visible);
    void refreshPicture();
    void makeWindows();
    void placeWindow();
    /** Puts the window (when there is one) where the character now stands. */
    void moveWindow();
    void playFrameSound(int animation, int frame);
    /** Shows the balloon with text, shownBytes of it visible, near the character. */
    void showBalloon(const std::string &text, int shownBytes);
    /** Reveals shownBytes of the balloon's text as the words are said. */
    void paceBalloon(int shownBytes);
    void placeBalloon();
    void hideBalloon();
    void prepareSpeech(Queued &item);
    void maybeIdle(int64_t now);
    int random(int bound);

    ICharacterHost &m_host;
    std::shared_ptr<const CharacterModel> m_model;
    FrameRenderer m_renderer;
    AnimationPlayer m_player;
    std::unique_ptr<CharacterWindow> m_window;
    std::unique_ptr<BalloonWindow> m_balloon;
    BalloonShown m_balloonShown;

    bool m_loaded = true;
    bool m_visible = false;
    int m_left = 0;
    int m_top = 0;
    int m_width;
    int m_height;
    std::string m_modeId;
    std::string m_nearestVoice; // for a file that names a voice of another engine
    bool m_soundEffects = true;
    bool m_autoPopup = true;
    uint32_t m_balloonStyle = BalloonOn | BalloonSizeToText | BalloonAutoHide | BalloonAutoPace;
    MouthShape m_mouth = MouthShape::Closed;

    RequestQueue<Queued> m_queue;
    IdleScheduler m_idle;
    bool m_background = false; // the player runs an animation of no request (idle, return)
    std::string m_pendingReturn; // return animation to play before the next request
    int64_t m_balloonHideAt = AnimationPlayer::kNever;
    std::map<int, std::shared_ptr<const PcmClip>> m_frameSounds;
};

} // namespace storvane
