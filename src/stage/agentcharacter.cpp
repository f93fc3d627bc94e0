/*
 * Drives one animated character. Public calls such as show, hide, play, speak and moveTo check
 * that the character is loaded, build a Queued item that holds the member function to run it, push
 * it on m_queue and wake the host. The host calls update, which advances the animation player and
 * starts the front item once a background animation has exited or a pending return animation has
 * played. update then calls the item's run function on each tick until it reports done, and finish
 * pops the item and announces it. update returns the time it next needs to run.
 */
#include "stage/agentcharacter.h"

#include "common/textroutines.h"
#include "stage/balloonwindow.h"
#include "stage/characterwindow.h"
#include "stagemodel/speechqueue.h"
#include "stagemodel/speechstream.h"
#include "stagemodel/voicechoice.h"

#include <QMenu>

#include <algorithm>
#include <cmath>

namespace storvane {

namespace {

// While a Speak or Move request runs, update asks to be called again at most this many ms later.
constexpr int64_t kPollMs = 15; // speech and glide refresh
constexpr int kBalloonLingerMs = 1200; // auto-hide delay after speaking

// Removes one leading '{' and one trailing '}' when present, so "{ABC}" and "ABC" become equal.
std::string stripBraces(const std::string &id)
{
    std::string s = id;
    if (!s.empty() && s.front() == '{')
        s.erase(0, 1);
    if (!s.empty() && s.back() == '}')
        s.pop_back();
    return s;
}

bool blank(const std::string &text)
{
    // Also true for empty text. Each byte is widened to unsigned char first, so bytes above 127
    // never reach isspace as negative values.
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); });
}

/** Mouth shapes for a sound file from its loudness, one every 60 ms. */
std::vector<SpeechMouth> mouthFromLoudness(const PcmClip &clip)
{
    std::vector<SpeechMouth> result;
    // Samples are interleaved, so a frame holds one sample per channel; a channel count of 0 or
    // less counts as 1.
    const int channels = std::max(1, clip.channels);
    const size_t frames = clip.samples.size() / size_t(channels);
    // The window size in frames: at 22050 Hz, 22050*60/1000 = 1323. The minimum of 1 keeps the
    // loop moving when the sample rate is 0.
    const size_t window = std::max<size_t>(1, size_t(clip.sampleRate) * 60 / 1000);
    for (size_t start = 0; start < frames; start += window) {
        double sum = 0;
        const size_t end = std::min(frames, start + window);
        for (size_t i = start * size_t(channels); i < end * size_t(channels); ++i)
            sum += double(clip.samples[i]) * clip.samples[i];
        // RMS over every sample of every channel in the window; the last window can be shorter
        // than the others.
        const double rms = std::sqrt(sum / double((end - start) * size_t(channels)));
        static const MouthShape byLevel[]
            = { MouthShape::Closed, MouthShape::Narrow, MouthShape::Medium, MouthShape::Wide1,
                  MouthShape::Wide2, MouthShape::Wide3, MouthShape::Wide4 };
        // Each 1200 of RMS opens the mouth one step: RMS 3000 gives level 2 (Medium), and 7200 or
        // more gives Wide4.
        const int level = std::clamp(int(rms / 1200), 0, 6);
        result.push_back({ int64_t(start), byLevel[level] });
    }
    // A final Closed shape at the clip's end shuts the mouth once playback passes that point.
    result.push_back({ int64_t(frames), MouthShape::Closed });
    return result;
}

} // namespace

class AgentCharacter::Request : public IRequest
{
public:
    RequestStatus status() const override { return m_status; }
    RequestStatus m_status = RequestStatus::Pending;
};

struct AgentCharacter::Queued
{
    using Run = bool (AgentCharacter::*)(Queued &item, int64_t now, bool first);

    std::shared_ptr<Request> request = std::make_shared<Request>();
    RequestKind kind = RequestKind::Show;
    Run run = nullptr; // the function for this kind of request
    bool fast = false;
    int animation = -1;
    std::string text;
    std::string url;
    int x = 0;
    int y = 0;
    int speedMs = 0;

    // Running state.
    int64_t startTick = 0;
    int fromX = 0;
    int fromY = 0;
    // Set only for speech without a url: the rendering request submitted in speak().
    std::shared_ptr<SpeechJob> job;
    std::shared_ptr<const PcmClip> clip;
    std::shared_ptr<SpeechStream> stream; // a long speech: plays as it is rendered
    std::vector<SpeechMouth> mouths;
    std::vector<SpeechWord> words;
    size_t wordsTold = 0; // the words reached so far, told to the listener
    std::string displayText;
    bool posing = false;
    bool talking = false;
    // Meaningful only while audioPlaying is true.
    IAudioOutput::ClipId clipId = 0;
    bool audioPlaying = false;
};

AgentCharacter::AgentCharacter(ICharacterHost &host, std::shared_ptr<const CharacterModel> model)
    : m_host(host)
    , m_model(std::move(model))
    , m_renderer(m_model)
    , m_player(*m_model, [this](int bound) { return random(bound); })
    , m_width(m_model->width)
    , m_height(m_model->height)
    , m_idle(host.idleDelayMs(), [this](int bound) { return random(bound); })
{
    // Frame sounds play as the player enters each frame.
    m_player.frameEntered = [this](int animation, int frame) { playFrameSound(animation, frame); };
    m_player.setHoldTalkingFrame(false);
    const auto rest = m_model->stateAnimations(CharacterStates::RestPose);
    // Starting and then stopping the rest pose leaves its first frame as the picture, with no
    // animation running. A model without a rest pose uses animation 0.
    m_player.start(rest.empty() ? 0 : rest.front(), 0);
    m_player.stop();
    if (m_host.windowed())
        makeWindows();
}

void AgentCharacter::makeWindows()
{
    m_window = std::make_unique<CharacterWindow>();
    m_balloon = std::make_unique<BalloonWindow>();
    m_window->resize(m_width, m_height);
    if (m_model->balloon)
        m_balloon->setLook(*m_model->balloon);
    m_window->doubleClicked = [this] { m_host.announceDoubleClick(); };
    m_window->dragged = [this](QPoint corner) {
        m_left = corner.x();
        m_top = corner.y();
        placeBalloon();
    };
    m_window->menuRequested = [this](QPoint at) {
        // The menu appears only when the automatic popup is on and the character is loaded;
        // WA_DeleteOnClose frees it when it closes.
        if (!m_autoPopup || !m_loaded)
            return;
        auto *menu = new QMenu(m_window.get());
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->addAction(QObject::tr("Hide"), [this] {
            // Checked again when the action is chosen, because the character may have been
            // unloaded while the menu was open.
            if (m_loaded)
                hide(false);
        });
        menu->popup(at);
    };
}

AgentCharacter::~AgentCharacter() = default;

void AgentCharacter::check() const
{
    if (!m_loaded)
        throw AgentError("The character is not loaded.");
}

int AgentCharacter::random(int bound)
{
    return m_host.random(bound);
}

RequestPtr AgentCharacter::enqueue(std::shared_ptr<Queued> item)
{
    m_queue.push(item);
    // Wakes the host, so the new request does not have to wait for the deadline that update last
    // returned.
    m_host.wake();
    return item->request;
}

RequestPtr AgentCharacter::show(bool fast)
{
    check();
    auto item = std::make_shared<Queued>();
    item->kind = RequestKind::Show;
    item->run = &AgentCharacter::runShow;
    item->fast = fast;
    return enqueue(item);
}

RequestPtr AgentCharacter::hide(bool fast)
{
    check();
    auto item = std::make_shared<Queued>();
    item->kind = RequestKind::Hide;
    item->run = &AgentCharacter::runHide;
    item->fast = fast;
    return enqueue(item);
}

RequestPtr AgentCharacter::play(const std::string &animation)
{
    check();
    const int index = m_model->findAnimation(animation);
    if (index < 0)
        throw AgentError("The animation \"" + animation + "\" does not exist for the character "
            + m_model->name + ".");
    auto item = std::make_shared<Queued>();
    item->kind = RequestKind::Play;
    item->run = &AgentCharacter::runPlay;
    item->animation = index;
    return enqueue(item);
}

RequestPtr AgentCharacter::speak(const std::string &text, const std::string &url)
{
    check();
    auto item = std::make_shared<Queued>();
    item->kind = RequestKind::Speak;
    item->run = &AgentCharacter::runSpeak;
    item->text = text;
    item->url = url;
    if (url.empty()) {
        // Rendering starts now, on the worker, so it is ready when the request's turn comes.
        item->job = std::make_shared<SpeechJob>();
        item->job->text = text;
        // The mode set by setTTSModeID comes first, then the model's own voice id, then the
        // installed voice nearest to the model's language and gender.
        item->job->modeId = stripBraces(m_modeId);
        if (item->job->modeId.empty())
            item->job->modeId = m_model->voiceModeId;
        if (item->job->modeId.empty() && !m_model->voiceLanguage.empty()) {
            // The file names a voice of another engine: the nearest one here speaks for it.
            if (m_nearestVoice.empty() && m_host.speech().available())
                m_nearestVoice = NearestVoice(
                    m_host.speech().voices(), m_model->voiceLanguage, m_model->voiceGender);
            item->job->modeId = m_nearestVoice;
        }
        item->job->pitchHz = m_model->voicePitchHz;
        item->job->speedWpm = m_model->voiceSpeedWpm;
        m_host.speech().submit(item->job);
    }
    return enqueue(item);
}

RequestPtr AgentCharacter::moveTo(int16_t x, int16_t y, int speedMs)
{
    check();
    auto item = std::make_shared<Queued>();
    item->kind = RequestKind::Move;
    item->run = &AgentCharacter::runMove;
    item->x = x;
    item->y = y;
    // A negative speed becomes 0, which makes the move instant.
    item->speedMs = std::max(0, speedMs);
    return enqueue(item);
}

void AgentCharacter::stopAll(const std::string &types)
{
    check();
    // stop gives back the running item, when its kind is named, and the queued items it dropped.
    const auto stopped = m_queue.stop(RequestKinds::fromList(types));
    if (stopped.running) {
        // The running request stops where it is; its animation ends gracefully.
        const Queued &item = *stopped.running;
        if (item.audioPlaying && m_host.audio())
            m_host.audio()->stop(item.clipId);
        if (item.kind == RequestKind::Speak)
            hideBalloon();
        m_mouth = MouthShape::Closed;
        m_player.setHoldTalkingFrame(false);
        if (m_player.playing()) {
            m_player.requestExit();
            m_background = true;
        }
    }
    for (const auto &item : stopped.dropped)
        if (item->job)
            item->job->m_cancelled = true;
    auto self = shared_from_this(); // an announcement may unload us
    for (const auto &item : stopped.dropped)
        if (m_loaded)
            m_host.announce(item->request);
    refreshPicture();
    m_host.wake();
}

int AgentCharacter::left() const
{
    check();
    return m_left;
}

int AgentCharacter::top() const
{
    check();
    return m_top;
}

int AgentCharacter::width() const
{
    check();
    return m_width;
}

int AgentCharacter::height() const
{
    check();
    return m_height;
}

void AgentCharacter::setWidth(int width)
{
    check();
    // Sizes from 1 to 4096 pixels are accepted; placeWindow then resizes the renderer and the
    // window.
    if (width < 1 || width > 4096)
        throw AgentError("The width " + std::to_string(width) + " is out of range.");
    m_width = width;
    placeWindow();
}

void AgentCharacter::setHeight(int height)
{
    check();
    if (height < 1 || height > 4096)
        throw AgentError("The height " + std::to_string(height) + " is out of range.");
    m_height = height;
    placeWindow();
}

bool AgentCharacter::visible() const
{
    check();
    return m_visible;
}

std::string AgentCharacter::name() const
{
    check();
    return m_model->name;
}

int AgentCharacter::pitch() const
{
    check();
    return m_model->voicePitchHz;
}

int AgentCharacter::speed() const
{
    check();
    return m_model->voiceSpeedWpm;
}

void AgentCharacter::setTTSModeID(const std::string &modeId)
{
    check();
    if (!m_host.speech().available())
        throw AgentError("No speech engine is available for the voice " + modeId + ".");
    // Only an installed voice is accepted. Ids are compared without braces or case, so "{ABC}"
    // matches "abc", and m_modeId keeps the caller's spelling.
    const std::string wanted = LowerCase(stripBraces(modeId));
    for (const VoiceInfo &voice : m_host.speech().voices())
        if (LowerCase(stripBraces(voice.modeId)) == wanted) {
            m_modeId = modeId;
            return;
        }
    throw AgentError("The voice " + modeId + " is not installed.");
}

std::string AgentCharacter::ttsModeID() const
{
    check();
    return m_modeId;
}

int AgentCharacter::srStatus() const
{
    check();
    return 0; // no speech input on this platform
}

void AgentCharacter::listen(bool)
{
    check();
}

void AgentCharacter::setIdleOn(bool on)
{
    check();
    m_idle.setOn(on);
    if (!on && m_background && m_player.playing())
        m_player.requestExit();
    m_host.wake();
}

void AgentCharacter::setSoundEffectsOn(bool on)
{
    check();
    m_soundEffects = on;
}

void AgentCharacter::setAutoPopupMenu(bool on)
{
    check();
    m_autoPopup = on;
}

void AgentCharacter::setBalloonStyle(uint32_t style)
{
    check();
    m_balloonStyle = style;
    if (!(style & BalloonOn))
        hideBalloon();
}

uint32_t AgentCharacter::balloonStyle() const
{
    check();
    return m_balloonStyle;
}

std::vector<std::string> AgentCharacter::animationNames() const
{
    check();
    std::vector<std::string> names;
    for (const auto &animation : m_model->animations)
        names.push_back(animation.name);
    return names;
}

std::string AgentCharacter::currentAnimation() const
{
    const int index = m_player.animation();
    // A negative index from the player means there is no animation, which is reported as an empty
    // name.
    return index < 0 ? std::string() : m_model->animations[size_t(index)].name;
}

std::string AgentCharacter::balloonText() const
{
    if (!m_balloonShown.visible)
        return std::string();
    // Returns only the part revealed so far by pacing; shownBytes counts UTF-8 bytes, not
    // characters.
    return m_balloonShown.text.substr(0, size_t(std::max(0, m_balloonShown.shownBytes)));
}

void AgentCharacter::detach()
{
    if (!m_loaded)
        return;
    m_loaded = false;
    // Every queued and running item is dropped without an announcement. Their renders are
    // cancelled and any playing audio is stopped.
    for (const auto &item : m_queue.clear()) {
        if (item->job)
            item->job->m_cancelled = true;
        if (item->audioPlaying && m_host.audio())
            m_host.audio()->stop(item->clipId);
    }
    hideBalloon();
    if (m_window)
        m_window->hide();
    m_visible = false;
}

void AgentCharacter::setWindowVisible(bool visible)
{
    // Does nothing when both the flag and the real window already match, so repeated calls do not
    // tell the idle timer again.
    if (visible == m_visible && (!m_window || m_window->isVisible() == visible))
        return;
    m_visible = visible;
    if (visible) {
        placeWindow();
        if (m_window)
            m_window->show();
        m_idle.shown(m_host.now());
    } else {
        hideBalloon();
        if (m_window)
            m_window->hide();
    }
}

void AgentCharacter::placeWindow()
{
    if (m_window) {
        // Without windows the frames are drawn only by a painter that asks, at its own size.
        m_renderer.setSize(QSize(m_width, m_height));
        m_window->setGeometry(m_left, m_top, m_width, m_height);
    }
    refreshPicture();
    placeBalloon();
}

void AgentCharacter::moveWindow()
{
    if (m_window)
        m_window->move(m_left, m_top);
    // A balloon still shown (a sentence just said) goes along with its character.
    placeBalloon();
}

void AgentCharacter::refreshPicture()
{
    if (!m_window || !m_visible || m_player.animation() < 0)
        return;
    m_window->setPicture(m_renderer.frame(m_player.animation(), m_player.frameIndex(), m_mouth));
}

void AgentCharacter::playFrameSound(int animation, int frame)
{
    const AnimationFrame &f = m_model->animations[size_t(animation)].frames[size_t(frame)];
    if (f.sound < 0 || !m_soundEffects || !m_visible || !m_host.audio())
        return;
    auto it = m_frameSounds.find(f.sound);
    if (it == m_frameSounds.end()) {
        // Decoded once; a file that cannot be decoded stays silent from then on.
        const CharacterSound &sound = m_model->sounds[size_t(f.sound)];
        // A clip built into the model is used as it is. Otherwise a sound without a path decodes
        // through its own decodeClip, and a sound with a path goes through the host's decoder.
        std::shared_ptr<const PcmClip> clip = sound.clip;
        if (!clip && sound.path.empty() && sound.decodeClip) {
            clip = sound.decodeClip();
        } else if (!clip && m_host.soundFiles()) {
            auto decoded = std::make_shared<PcmClip>();
            std::string error;
            if (m_host.soundFiles()->decode(sound.path, *decoded, error))
                clip = decoded;
        }
        it = m_frameSounds.emplace(f.sound, clip).first;
    }
    if (it->second)
        m_host.audio()->play(AudioLine::Wave, it->second);
}

void AgentCharacter::startAnimation(int animation, int64_t now, bool background)
{
    m_player.start(animation, now);
    m_background = background;
}

void AgentCharacter::startState(const char *state, int64_t now, bool background)
{
    const auto choices = m_model->stateAnimations(state);
    if (choices.empty()) {
        m_player.stop();
        return;
    }
    // One of the state's animations is picked at random; a state with no animations stops the
    // player instead.
    startAnimation(choices[size_t(random(int(choices.size())))], now, background);
}

void AgentCharacter::showBalloon(const std::string &text, int shownBytes)
{
    // A newly shown balloon cancels any pending automatic hide.
    m_balloonHideAt = AnimationPlayer::kNever;
    m_balloonShown.visible = true;
    m_balloonShown.text = text;
    m_balloonShown.shownBytes = shownBytes;
    m_balloonShown.sizeToText = m_balloonStyle & BalloonSizeToText;
    if (!m_balloon)
        return;
    // The balloon counts characters, so the shown byte prefix is converted through UTF-8 into a
    // QString length. For "né" with all 3 bytes shown, the length is 2.
    m_balloon->setText(QString::fromStdString(text),
        QString::fromUtf8(text.data(), shownBytes).size(), m_balloonShown.sizeToText);
    placeBalloon();
    m_balloon->show();
}

void AgentCharacter::paceBalloon(int shownBytes)
{
    if (shownBytes == m_balloonShown.shownBytes)
        return;
    m_balloonShown.shownBytes = shownBytes;
    if (m_balloon)
        m_balloon->setText(QString::fromStdString(m_balloonShown.text),
            QString::fromUtf8(m_balloonShown.text.data(), shownBytes).size(),
            m_balloonShown.sizeToText);
}

void AgentCharacter::placeBalloon()
{
    // m_window exists whenever m_balloon does, because makeWindows creates both together.
    if (m_balloon && m_balloonShown.visible)
        m_balloon->placeNear(m_window->geometry());
}

void AgentCharacter::hideBalloon()
{
    m_balloonShown.visible = false;
    if (m_balloon)
        m_balloon->hide();
    m_balloonHideAt = AnimationPlayer::kNever;
}

void AgentCharacter::finish(RequestStatus status)
{
    // The front item leaves the queue with this status, and its request is announced to the host.
    const auto item = m_queue.finish(status);
    m_host.announce(item->request);
}

void AgentCharacter::prepareSpeech(Queued &item)
{
    // A url means a sound file: its mouths come from its loudness, and the balloon shows the text
    // unless the text is blank.
    if (!item.url.empty()) {
        auto clip = std::make_shared<PcmClip>();
        std::string error;
        if (!m_host.soundFiles() || !m_host.soundFiles()->decode(item.url, *clip, error))
            return; // stays without a clip: the request fails
        item.clip = clip;
        item.mouths = mouthFromLoudness(*clip);
        if (!blank(item.text))
            item.displayText = item.text;
        return;
    }
    // In rendered time the voice is waited for: time would otherwise run on past it.
    if (m_host.renderedTime())
        m_host.speech().waitUntilReady(item.job);
    else
        m_host.speech().renderNow(item.job);
}

// An animation can loop when some frame has a branch with a positive chance to itself or to an
// earlier frame, such as frame 3 branching to frame 1 at 50 percent.
bool CanLoop(const CharacterAnimation &animation)
{
    for (size_t frame = 0; frame < animation.frames.size(); ++frame)
        for (const FrameBranch &branch : animation.frames[frame].branches)
            if (branch.frame >= 0 && size_t(branch.frame) <= frame && branch.percent > 0)
                return true;
    return false;
}

bool AgentCharacter::instant(const Queued &item) const
{
    // Instant requests start without waiting for a background animation or a pending return: a
    // fast show or hide, or a move with no speed or while hidden.
    return (item.fast && (item.kind == RequestKind::Show || item.kind == RequestKind::Hide))
        || (item.kind == RequestKind::Move && (item.speedMs <= 0 || !m_visible));
}

bool AgentCharacter::animationEnded()
{
    if (m_player.finished())
        return true;
    // A looping animation would hold up the requests behind it for ever: one that can
    // branch back leaves through its exit branches as soon as a request waits, any other
    // once it has clearly gone round.
    if (m_player.animation() < 0 || m_queue.size() <= 1 || m_player.exiting())
        return false;
    const CharacterAnimation &animation = m_model->animations[size_t(m_player.animation())];
    const int count = int(animation.frames.size());
    // A 10-frame animation that cannot branch back is asked to exit once more than 20 frames have
    // been shown while another request waits.
    if (CanLoop(animation) || m_player.framesShown() > 2 * count)
        m_player.requestExit();
    return false;
}

bool AgentCharacter::runShow(Queued &item, int64_t now, bool first)
{
    if (first) {
        if (m_visible) {
            finish(RequestStatus::Complete);
            return true;
        }
        setWindowVisible(true);
        if (item.fast || m_model->stateAnimations(CharacterStates::Showing).empty()) {
            // The rest pose stands still; it is no animation anything has to wait for.
            startState(CharacterStates::RestPose, now, false);
            m_player.stop();
            finish(RequestStatus::Complete);
            return true;
        }
        startState(CharacterStates::Showing, now, false);
    }
    if (!animationEnded())
        return false;
    finish(RequestStatus::Complete);
    return true;
}

bool AgentCharacter::runHide(Queued &item, int64_t now, bool first)
{
    if (first) {
        if (!m_visible) {
            finish(RequestStatus::Complete);
            return true;
        }
        if (item.fast || m_model->stateAnimations(CharacterStates::Hiding).empty()) {
            m_player.stop();
            m_background = false;
            setWindowVisible(false);
            finish(RequestStatus::Complete);
            return true;
        }
        startState(CharacterStates::Hiding, now, false);
    }
    // Hide waits for the player itself, not for animationEnded, so later requests cannot cut the
    // hiding animation short.
    if (!m_player.finished())
        return false;
    setWindowVisible(false);
    finish(RequestStatus::Complete);
    return true;
}

bool AgentCharacter::runPlay(Queued &item, int64_t now, bool first)
{
    if (first) {
        setWindowVisible(true);
        startAnimation(item.animation, now, false);
    }
    if (!animationEnded())
        return false;
    // The return animation is remembered; update plays it before the next request, unless that
    // request is a Show or instant, or the character is hidden.
    m_pendingReturn = m_model->animations[size_t(item.animation)].returnAnimation;
    finish(RequestStatus::Complete);
    return true;
}

bool AgentCharacter::runMove(Queued &item, int64_t now, bool first)
{
    if (first) {
        // A speed of 0, a hidden character or a zero distance jumps straight to the target.
        if (item.speedMs <= 0 || !m_visible || (item.x == m_left && item.y == m_top)) {
            m_left = item.x;
            m_top = item.y;
            placeWindow();
            finish(RequestStatus::Complete);
            return true;
        }
        item.fromX = m_left;
        item.fromY = m_top;
        const int dx = item.x - m_left, dy = item.y - m_top;
        // The longer axis picks the direction, and a tie goes horizontal: dx -5 and dy 5 give
        // MovingLeft.
        const char *state = std::abs(dx) >= std::abs(dy)
            ? (dx > 0 ? CharacterStates::MovingRight : CharacterStates::MovingLeft)
            : (dy > 0 ? CharacterStates::MovingDown : CharacterStates::MovingUp);
        startState(state, now, false);
    }
    // t runs from 0 to 1 over speedMs from the request's start. At 250 ms into a 1000 ms move from
    // x 0 to 100, x is 25.
    const double t = double(now - item.startTick) / item.speedMs;
    if (t < 1.0) {
        m_left = item.fromX + int(std::lround((item.x - item.fromX) * t));
        m_top = item.fromY + int(std::lround((item.y - item.fromY) * t));
        moveWindow();
        return false;
    }
    m_left = item.x;
    m_top = item.y;
    moveWindow();
    // The moving animation is asked to exit and carries on as a background animation.
    if (m_player.playing()) {
        m_player.requestExit();
        m_background = true;
    }
    finish(RequestStatus::Complete);
    return true;
}

bool AgentCharacter::startVoice(Queued &item, int64_t now)
{
    // Once the worker is ready, the job's audio, mouths, words and text are moved into the item.
    if (item.job && !item.clip) {
        if (!item.job->ready())
            return false; // still rendering on the worker
        // Returning true with no clip leaves talking false, and runSpeak then fails the request.
        if (!item.job->error.empty())
            return true; // fails: no clip
        auto clip = std::make_shared<PcmClip>();
        clip->sampleRate = item.job->audio.sampleRate;
        clip->samples = std::move(item.job->audio.samples);
        item.clip = clip;
        item.mouths = std::move(item.job->audio.mouth);
        item.words = std::move(item.job->audio.words);
        item.displayText = std::move(item.job->audio.displayText);
        item.stream = item.job->stream;
    }
    if (!item.clip)
        return true;
    if (!item.posing) {
        // Talk on the frame shown when it has mouths; otherwise get into the speaking pose.
        item.posing = true;
        const AnimationFrame *frame = m_player.currentFrame();
        if (!frame || !frame->canTalk())
            startState(CharacterStates::Speaking, now, false);
        m_background = false;
        m_player.setHoldTalkingFrame(true);
    }
    const AnimationFrame *frame = m_player.currentFrame();
    // While the speaking pose is still playing towards a frame with a mouth, the voice waits.
    if (m_player.playing() && !(frame && frame->canTalk()))
        return false; // the voice starts once the mouth can move
    item.talking = true;
    item.startTick = now;
    if (m_host.audio() && item.stream) {
        if (m_host.renderedTime())
            item.stream->setWaitForVoice(true); // the sound waits for it, never plays a gap
        item.clipId = m_host.audio()->playSource(AudioLine::Wave, item.stream);
        // A clipId of 0 means the source was not taken, and timing then falls back to the clock.
        item.audioPlaying = item.clipId != 0;
    } else if (m_host.audio() && !item.clip->samples.empty()) {
        item.clipId = m_host.audio()->play(AudioLine::Wave, item.clip);
        item.audioPlaying = true;
    }
    if ((m_balloonStyle & BalloonOn) && !blank(item.displayText)) {
        // Automatic pacing starts from an empty balloon only when word marks or a stream can move
        // it on; otherwise the whole text shows at once.
        const int shown = (m_balloonStyle & BalloonAutoPace) && (!item.words.empty() || item.stream)
            ? 0
            : int(item.displayText.size());
        showBalloon(item.displayText, shown);
    } else {
        hideBalloon();
    }
    return true;
}

bool AgentCharacter::runSpeak(Queued &item, int64_t now, bool first)
{
    if (first) {
        setWindowVisible(true);
        prepareSpeech(item);
    }
    if (!item.talking) {
        if (!startVoice(item, now))
            return false;
        if (!item.talking) {
            // Nothing to say: the voice could not render it or the sound file could not be read.
            finish(RequestStatus::Failed);
            return true;
        }
    }

    // Where the voice is now, in samples.
    const int channels = std::max(1, item.clip->channels);
    // total counts frames, one per channel group.
    const int64_t total = int64_t(item.clip->samples.size()) / channels;
    int64_t position;
    bool done;
    if (item.audioPlaying) {
        position = m_host.audio()->position(item.clipId);
        // A negative audio position means playback has ended.
        done = position < 0;
    } else {
        // Without audio the position follows the clock: 500 ms at 22050 Hz gives frame 11025.
        position = (now - item.startTick) * item.clip->sampleRate / 1000;
        done = position >= total;
        if (item.stream) {
            // Nothing plays it: it is used up as time passes.
            item.stream->skipTo(position);
            done = item.stream->ended();
        }
    }
    if (done)
        position = total;
    if (item.stream) // its words and mouths come as it plays, up to where it is
        item.stream->follow(position, item.words, item.mouths);

    MouthShape mouth = MouthShape::Closed;
    // The mouth is the last shape at or before the position. The scan stops at the first later
    // shape, so mouths must be in sample order.
    for (const SpeechMouth &m : item.mouths) {
        if (m.sample > position)
            break;
        mouth = m.shape;
    }
    m_mouth = done ? MouthShape::Closed : mouth;
    // Each word is announced once, when its start is reached, and wordsTold keeps the place
    // between ticks. Words still left when speech is done are not announced.
    for (; !done && item.wordsTold < item.words.size()
         && item.words[item.wordsTold].sample <= position;
         ++item.wordsTold) {
        const SpeechWord &word = item.words[item.wordsTold];
        m_host.announceWord(
            item.request, item.displayText, word.textOffset, word.textOffset + word.textLength);
    }

    if (m_balloonShown.visible && (m_balloonStyle & BalloonAutoPace) && !item.words.empty()) {
        int shown = 0;
        for (const SpeechWord &w : item.words) {
            if (w.sample > position)
                break;
            // The balloon shows text up to the end of the furthest word reached so far.
            shown = std::max(shown, w.textOffset + w.textLength);
        }
        if (done)
            shown = int(item.displayText.size());
        paceBalloon(std::clamp(shown, 0, int(item.displayText.size())));
    }
    if (!done)
        return false;

    item.audioPlaying = false;
    m_player.setHoldTalkingFrame(false);
    if (m_player.playing()) {
        m_player.requestExit();
        m_background = true;
    }
    if (m_balloonShown.visible && (m_balloonStyle & BalloonAutoHide))
        m_balloonHideAt = now + kBalloonLingerMs;
    finish(RequestStatus::Complete);
    return true;
}

void AgentCharacter::maybeIdle(int64_t now)
{
    // An idle animation starts only when the character is visible, nothing is queued or playing,
    // and the host allows idle animations.
    if (!m_visible || !m_queue.empty() || m_player.playing() || !m_host.idleAnimations())
        return;
    const char *level = m_idle.due(now);
    if (!level)
        return;
    auto choices = m_model->stateAnimations(level);
    if (choices.empty())
        choices = m_model->stateAnimations(CharacterStates::IdlingLevel1);
    if (choices.empty())
        return;
    startAnimation(choices[size_t(random(int(choices.size())))], now, true);
    m_idle.idleStarted();
}

int64_t AgentCharacter::update(int64_t now)
{
    if (!m_loaded)
        return AnimationPlayer::kNever;
    auto self = shared_from_this(); // an announcement may unload us
    const bool wasPlaying = m_player.playing();
    m_player.advanceTo(now);
    // A background animation that has stopped by itself is reported to the idle timer.
    if (m_background && !m_player.playing()) {
        m_background = false;
        if (wasPlaying)
            m_idle.backgroundEnded(now);
    }
    if (!m_player.playing())
        m_idle.standing(now);

    // The guard allows at most 256 passes per call, so a run of instant requests cannot hold
    // update indefinitely.
    for (int guard = 0; guard < 256 && m_loaded && !m_queue.empty(); ++guard) {
        auto item = m_queue.front();
        const bool first = !m_queue.started();
        if (first) {
            if (!instant(*item) && m_visible) {
                // An idle or closing animation ends through its exit branches first.
                if (m_background && m_player.playing()) {
                    m_player.requestExit();
                    // The request starts on a later tick, after the exit.
                    break;
                }
                if (!m_pendingReturn.empty() && item->kind != RequestKind::Show) {
                    const int back = m_model->findAnimation(m_pendingReturn);
                    m_pendingReturn.clear();
                    if (back >= 0) {
                        startAnimation(back, now, true);
                        // continue takes the same item again, still not started. With
                        // m_pendingReturn now empty, it starts once the return animation, which
                        // plays as background, has been asked to exit.
                        continue;
                    }
                }
            }
            // A pending return is dropped when the next request is instant or the character is
            // hidden.
            m_pendingReturn.clear();
            m_queue.start();
            m_idle.requestStarted(now);
            item->startTick = now;
        }
        if (!(this->*item->run)(*item, now, first))
            break;
    }
    if (!m_loaded)
        return AnimationPlayer::kNever;
    if (m_queue.empty())
        maybeIdle(now);
    if (now >= m_balloonHideAt)
        hideBalloon();
    refreshPicture();

    // The deadline is never earlier than now, and kNever from the player stays kNever instead of
    // being clamped.
    int64_t next = std::max(m_player.nextDeadline(), now);
    if (m_player.nextDeadline() == AnimationPlayer::kNever)
        next = AnimationPlayer::kNever;
    if (!m_queue.empty() && m_queue.started()) {
        const RequestKind running = m_queue.front()->kind;
        // Speech and moves follow audio position and time, so they are polled every 15 ms while
        // they run.
        if (running == RequestKind::Speak || running == RequestKind::Move)
            next = std::min(next, now + kPollMs);
    }
    // m_balloonHideAt is kNever unless an automatic hide is pending, so it shortens the deadline
    // only then.
    next = std::min(next, m_balloonHideAt);
    if (m_idle.on() && m_host.idleAnimations() && m_visible && m_queue.empty()
        && !m_player.playing())
        next = std::min(next, m_idle.nextCheck(now));
    return next;
}

} // namespace storvane
