/*
 * Simulates the character control on a SimClock. SimAgentControl keeps the loaded SimCharacters by
 * identifier. Each character queues its requests, and on a clock event at the current tick it
 * starts the front one. The request's start function returns how long it lasts, and scheduleEnd
 * then completes it, announces it to the event sink and starts the next. Speech made without a
 * custom speak trait also sends word events spread over its length. Failures are injected by
 * operation name through failOperation, and the calls are logged to SimLog for traces.
 */
#include "sim/simagent.h"

#include "common/textroutines.h"
#include "sim/simclock.h"
#include "sim/simdevices.h"
#include "sim/simlog.h"

#include <algorithm>
#include <filesystem>
#include <functional>

namespace storvane {

namespace {

class SimRequest : public IRequest
{
public:
    // Holds a reference to the control, so the control must outlive every request it hands out.
    explicit SimRequest(const SimAgentControl &control)
        : m_control(control)
    { }
    RequestStatus status() const override
    {
        // The "status" failure name makes every request of this control raise when asked.
        if (m_control.failing("status"))
            throw AgentError("The request status cannot be read.");
        return m_status;
    }
    // Pending until some code outside the class sets it; load sets its own request to Complete.
    RequestStatus m_status = RequestStatus::Pending;

private:
    const SimAgentControl &m_control;
};

/** Speaking time follows the words, not the tags. */
size_t spokenLength(const std::string &text)
{
    size_t length = 0;
    bool inTag = false;
    // Each backslash switches between tag and text, so a tag without its closing backslash hides
    // the rest. For example, "Hi \pau=100\there" counts 3 + 5 = 8.
    for (char c : text) {
        if (c == '\\')
            inTag = !inTag;
        else if (!inTag)
            ++length;
    }
    return length;
}

/** The text as a balloon shows it: its speech tags left out, a \map\ tag's second text kept. */
std::string shownText(const std::string &text)
{
    std::string shown;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            shown += text[i];
            continue;
        }
        const size_t end = text.find('\\', i + 1);
        // An unclosed tag drops everything after it.
        if (end == std::string::npos)
            break;
        const std::string tag = text.substr(i + 1, end - i - 1);
        const size_t between = tag.find("\"=\"");
        const size_t close = tag.rfind('"');
        // For the tag map="hi"="hello", between is 7 and close is 15, so "hello" is kept. A map
        // tag without a second quoted text, and every other tag, shows nothing.
        if (LowerCase(tag.substr(0, 4)) == "map=" && between != std::string::npos
            && close > between + 2)
            shown += tag.substr(between + 3, close - between - 3);
        i = end;
    }
    return shown;
}

bool blank(char c)
{
    // These characters separate the words that word events report.
    return c == ' ' || c == '\r' || c == '\n' || c == '\t';
}

std::string boolJson(bool value)
{
    return value ? "true" : "false";
}

/** A voice id as the voices are compared: without braces, in lower case. */
std::string voiceKey(const std::string &modeId)
{
    // Only one brace is stripped at each end; for example, "{ABC-1}" becomes "abc-1".
    std::string key = LowerCase(modeId);
    if (!key.empty() && key.front() == '{')
        key.erase(0, 1);
    if (!key.empty() && key.back() == '}')
        key.pop_back();
    return key;
}

} // namespace

std::vector<std::string> SimCharacterTraits::standardAnimations()
{
    // Every character loaded gets this list unless the load hook changes it; play matches names
    // ignoring case.
    return { "Acknowledge", "Alert", "Announce", "Blink", "Confused", "Congratulate", "Decline",
        "DoMagic1", "DontRecognize", "Explain", "GestureDown", "GestureLeft", "GestureRight",
        "GestureUp", "GetAttention", "Greet", "Hearing_1", "Hide", "Idle1_1", "Idle2_1", "Idle3_1",
        "LookDown", "LookDownBlink", "LookLeft", "LookLeftBlink", "LookRight", "LookRightBlink",
        "LookUp", "LookUpBlink", "MoveDown", "MoveLeft", "MoveRight", "MoveUp", "Pleased",
        "Processing", "Read", "RestPose", "Sad", "Search", "Show", "Suggest", "Surprised", "Think",
        "Uncertain", "Wave", "Write" };
}

struct SimCharacter::Pending
{
    // start runs when the request begins and returns its length in ms. end runs only when the
    // request completes without failing.
    RequestKind kind = RequestKind::Show;
    std::shared_ptr<SimRequest> request;
    std::function<int()> start;
    std::function<void()> end;
};

// The size starts from the traits and can then be changed by setWidth and setHeight.
SimCharacter::SimCharacter(SimAgentControl &control, std::string name, SimCharacterTraits traits)
    : m_control(control)
    , m_name(std::move(name))
    , m_traits(std::move(traits))
    , m_width(m_traits.width)
    , m_height(m_traits.height)
{ }

void SimCharacter::check(const char *op) const
{
    // The loaded check comes before failure injection. Several calls share one operation name,
    // such as "size" for reading and setting.
    if (!m_loaded)
        throw AgentError("The character is not loaded.");
    if (m_control.failing(op))
        throw AgentError(std::string("Simulated failure of ") + op + ".");
}

RequestPtr SimCharacter::enqueue(
    RequestKind kind, std::function<int()> start, std::function<void()> end)
{
    auto pending = std::make_shared<Pending>();
    pending->kind = kind;
    pending->request = std::make_shared<SimRequest>(m_control);
    pending->start = std::move(start);
    pending->end = std::move(end);
    // The returned request object is the same one later announced, so the caller can wait for it
    // by identity.
    m_queue.push(pending);
    scheduleStart();
    return pending->request;
}

void SimCharacter::detach()
{
    // The queue is cleared without announcements. Clock events still pending see m_loaded false
    // and do nothing.
    m_loaded = false;
    m_queue.clear();
    m_activity.active = false;
}

void SimCharacter::scheduleStart()
{
    // At most one start event is pending, and none is scheduled while a request is running.
    if (m_startScheduled || m_queue.started() || m_queue.empty())
        return;
    // As on the desktop, the request starts once the caller lets events run.
    m_startScheduled = true;
    SimClock &clock = m_control.clock();
    // A weak pointer lets the event do nothing if the character has been destroyed. This needs the
    // character to be owned by a shared_ptr, as load makes it.
    std::weak_ptr<SimCharacter> self = weak_from_this();
    clock.schedule(clock.tickMs(), [self] {
        if (auto character = self.lock()) {
            character->m_startScheduled = false;
            character->startNext();
        }
    });
}

void SimCharacter::startNext()
{
    if (!m_loaded || m_queue.empty() || m_queue.started())
        return;
    std::shared_ptr<Pending> current = m_queue.front();
    m_queue.start();
    m_activity = SimActivity();
    m_activity.active = true;
    m_activity.kind = current->kind;
    m_activity.startMs = m_control.clock().tickMs();
    m_activity.fromX = m_activity.toX = m_left;
    m_activity.fromY = m_activity.toY = m_top;
    // A length of 0 completes on the next event at this tick. A negative length fails at once.
    // kLengthLater leaves lengthMs at -1 until the speak trait reports the length.
    const int ms = current->start ? current->start() : 0;
    m_activity.lengthMs = ms == SimCharacterTraits::kLengthLater ? -1 : std::max(ms, 0);
    if (ms == SimCharacterTraits::kLengthLater)
        return; // the voice tells its length when it knows it
    scheduleEnd(current, m_control.clock().tickMs() + std::max(ms, 0), ms < 0);
}

void SimCharacter::scheduleEnd(std::shared_ptr<Pending> current, int64_t atMs, bool failed)
{
    SimClock &clock = m_control.clock();
    std::weak_ptr<SimCharacter> self = weak_from_this();
    // The max keeps a deadline already passed from being scheduled before the current tick.
    clock.schedule(std::max(atMs, clock.tickMs()), [self, current, failed] {
        auto character = self.lock();
        // current is compared by pointer, so a request stopped and followed by another is never
        // ended by this stale event.
        if (!character || !character->m_loaded || character->m_queue.empty()
            || character->m_queue.front() != current)
            return; // dropped by stopAll or unloaded meanwhile
        // A failed request skips its end effect; for example, a failed move leaves the position as
        // it was.
        if (!failed && current->end)
            current->end();
        character->m_activity.active = false;
        character->m_queue.finish(failed ? RequestStatus::Failed : RequestStatus::Complete);
        // The sink hears of completion before the next request starts. The locked pointer keeps
        // the character alive if the sink unloads it, and startNext then returns because m_loaded
        // is false.
        character->m_control.announce(current->request);
        character->startNext();
    });
}

void SimCharacter::scheduleWords(
    const std::shared_ptr<Pending> &current, const std::string &text, int ms)
{
    // The shown text is computed once and shared by every word event of this speech.
    auto shown = std::make_shared<const std::string>(shownText(text));
    if (shown->empty())
        return;
    scheduleWordFrom(current, shown, 0, m_control.clock().tickMs(), ms);
}

void SimCharacter::scheduleWordFrom(const std::shared_ptr<Pending> &current,
    const std::shared_ptr<const std::string> &shown, size_t from, int64_t start, int ms)
{
    // Leading separators are skipped; trailing ones end the chain.
    while (from < shown->size() && blank((*shown)[from]))
        ++from;
    if (from == shown->size())
        return;
    size_t to = from;
    while (to < shown->size() && !blank((*shown)[to]))
        ++to;
    // Words are timed by their byte offset in the shown text. For "Hello world" over 1000 ms,
    // "world" starts at offset 6, so 6 * 1000 / 11 = 545 ms after start. The 64-bit product avoids
    // overflow.
    const int64_t at = start + int64_t(ms) * int64_t(from) / int64_t(shown->size());
    std::weak_ptr<SimCharacter> self = weak_from_this();
    // Each event schedules the next word, so the guard below breaks the chain once the speech ends
    // or is stopped.
    m_control.clock().schedule(at, [self, current, shown, from, to, start, ms] {
        auto character = self.lock();
        if (!character || !character->m_loaded || character->m_queue.empty()
            || character->m_queue.front() != current || !character->m_queue.started())
            return; // the speech has ended or was stopped
        character->m_control.announceWord(current->request, *shown, int(from), int(to));
        character->scheduleWordFrom(current, shown, to, start, ms);
    });
}

RequestPtr SimCharacter::show(bool fast)
{
    check("show");
    m_control.log().add("show", "\"fast\":" + boolJson(fast));
    return enqueue(RequestKind::Show, [this, fast] {
        // Already visible: completes at once. Otherwise the character becomes visible as soon as
        // the request starts, and fast skips the animation time.
        if (m_visible)
            return 0;
        m_visible = true;
        return fast ? 0 : m_traits.animationMs;
    });
}

RequestPtr SimCharacter::hide(bool fast)
{
    check("hide");
    m_control.log().add("hide", "\"fast\":" + boolJson(fast));
    return enqueue(
        RequestKind::Hide,
        [this, fast] {
            // Fast hides at once and lasts 0 ms. Otherwise the character stays visible through the
            // animation, and end hides it; one already hidden lasts 0 ms.
            if (fast)
                m_visible = false;
            return m_visible ? m_traits.animationMs : 0;
        },
        [this] { m_visible = false; }); // seen until the hiding animation ends
}

RequestPtr SimCharacter::play(const std::string &animation)
{
    check("play");
    const auto &names = m_traits.animations;
    // An unknown animation raises at call time and nothing is queued.
    const bool known = std::any_of(names.begin(), names.end(),
        [&](const std::string &name) { return LowerCase(name) == LowerCase(animation); });
    if (!known)
        throw AgentError(
            "The animation \"" + animation + "\" does not exist for the character " + m_name + ".");
    m_control.log().add("play", "\"name\":" + JsonString(animation));
    return enqueue(RequestKind::Play, [this, animation] {
        m_visible = true;
        m_activity.animation = animation;
        return m_traits.animationMs;
    });
}

RequestPtr SimCharacter::speak(const std::string &text, const std::string &url)
{
    check("speak");
    // Logged and recorded at call time, not when the speech starts.
    m_control.log().add("speak",
        "\"text\":" + JsonString(text)
            + (url.empty() ? std::string() : ",\"url\":" + JsonString(url)));
    m_control.recordSpeech(text, url);
    return enqueue(RequestKind::Speak, [this, text, url] {
        m_visible = true;
        m_activity.text = text;
        m_activity.url = url;
        if (m_traits.speak) {
            std::weak_ptr<SimCharacter> self = weak_from_this();
            const int64_t started = m_control.clock().tickMs();
            // The custom speak trait calls this with the final length. lengthMs is updated only
            // while the same activity is running, matched by its start tick. The end is scheduled
            // either way, and scheduleEnd's guard drops it if the request is no longer at the
            // front. A negative length fails the request.
            auto lasts = [self, current = m_queue.front(), started](int ms) {
                auto character = self.lock();
                if (character && character->m_activity.active
                    && character->m_activity.startMs == started)
                    character->m_activity.lengthMs = std::max(ms, 0);
                if (character)
                    character->scheduleEnd(current, started + std::max(ms, 0), ms < 0);
            };
            return m_traits.speak(*this, text, url, lasts);
        }
        // The default length is spoken characters times speakMsPerCharacter, or the animation
        // length for a sound file, never under 100 ms. For example, at 60 ms a character, "Hi
        // \pau=100\there" lasts 8 * 60 = 480 ms.
        const int ms = url.empty() ? int(spokenLength(text)) * m_traits.speakMsPerCharacter
                                   : m_traits.animationMs;
        // Only text speech sends word events; a sound file sends none.
        if (url.empty())
            scheduleWords(m_queue.front(), text, std::max(ms, 100));
        return std::max(ms, 100);
    });
}

RequestPtr SimCharacter::moveTo(int16_t x, int16_t y, int speedMs)
{
    check("move");
    m_control.log().add("moveto",
        "\"x\":" + std::to_string(x) + ",\"y\":" + std::to_string(y)
            + ",\"speed\":" + std::to_string(speedMs));
    return enqueue(
        RequestKind::Move,
        [this, x, y, speedMs] {
            // A hidden character, or one already there, is simply put in its place.
            m_activity.toX = x;
            m_activity.toY = y;
            // Animates only for a positive speed, a visible character and a new spot. The end
            // effect sets the position, so left() and top() report the old spot until completion.
            if (speedMs > 0 && m_visible && (x != m_left || y != m_top))
                return speedMs;
            // The jump happens at start, and the request completes on the next event at this tick.
            m_left = x;
            m_top = y;
            return 0;
        },
        [this, x, y] {
            m_left = x;
            m_top = y;
        });
}

void SimCharacter::stopAll(const std::string &types)
{
    check("stopall");
    m_control.log().add(
        "stopall", types.empty() ? std::string() : "\"types\":" + JsonString(types));
    // The types text is parsed by RequestKinds::fromList; the interface gives an empty list the
    // meaning of all types.
    const auto stopped = m_queue.stop(RequestKinds::fromList(types));
    if (stopped.running)
        m_activity.active = false;
    // The control's map may hold the only other owner, and the sink may unload during an
    // announcement.
    auto self = shared_from_this(); // an announcement may unload us
    // m_loaded is checked for each request, so after an unload the remaining dropped requests go
    // unannounced.
    for (const auto &pending : stopped.dropped)
        if (m_loaded)
            m_control.announce(pending->request);
    // Starts whatever is left in the queue once events run.
    scheduleStart();
}

int SimCharacter::left() const
{
    check("position");
    return m_left;
}

int SimCharacter::top() const
{
    check("position");
    return m_top;
}

int SimCharacter::width() const
{
    check("size");
    return m_width;
}

int SimCharacter::height() const
{
    check("size");
    return m_height;
}

void SimCharacter::setWidth(int width)
{
    check("size");
    // Accepts 1 to 4096. The log entry records both dimensions after any change.
    if (width < 1 || width > 4096)
        throw AgentError("The width " + std::to_string(width) + " is out of range.");
    m_width = width;
    m_control.log().add(
        "size", "\"width\":" + std::to_string(m_width) + ",\"height\":" + std::to_string(m_height));
}

void SimCharacter::setHeight(int height)
{
    check("size");
    if (height < 1 || height > 4096)
        throw AgentError("The height " + std::to_string(height) + " is out of range.");
    m_height = height;
    m_control.log().add(
        "size", "\"width\":" + std::to_string(m_width) + ",\"height\":" + std::to_string(m_height));
}

bool SimCharacter::visible() const
{
    check("visible");
    return m_visible;
}

std::string SimCharacter::name() const
{
    check("name");
    return m_name;
}

int SimCharacter::pitch() const
{
    check("pitch");
    // Readable only while m_voiceReadable is set. speed() uses the same "pitch" failure name.
    if (!m_voiceReadable)
        throw AgentError("The voice cannot be read.");
    return m_traits.pitch;
}

int SimCharacter::speed() const
{
    check("pitch");
    if (!m_voiceReadable)
        throw AgentError("The voice cannot be read.");
    return m_traits.speed;
}

void SimCharacter::setTTSModeID(const std::string &modeId)
{
    check("voice");
    // Known voices are compared by voiceKey, so braces and case do not matter; the identifier is
    // stored as given.
    if (!m_control.knowsVoice(modeId))
        throw AgentError("The voice " + modeId + " is not installed.");
    m_modeId = modeId;
    m_control.log().add("voice", "\"mode\":" + JsonString(modeId));
}

std::string SimCharacter::ttsModeID() const
{
    check("voice");
    return m_modeId;
}

int SimCharacter::srStatus() const
{
    check("listen");
    return m_srStatus;
}

void SimCharacter::listen(bool on)
{
    // Only logged; speech input status does not change.
    check("listen");
    m_control.log().add("listen", "\"on\":" + boolJson(on));
}

void SimCharacter::setIdleOn(bool on)
{
    check("settings");
    // The settings are stored but not logged.
    m_idle = on;
}

void SimCharacter::setSoundEffectsOn(bool on)
{
    check("settings");
    m_soundEffects = on;
}

void SimCharacter::setAutoPopupMenu(bool on)
{
    check("settings");
    m_autoPopup = on;
}

void SimCharacter::setBalloonStyle(uint32_t style)
{
    check("settings");
    m_balloonStyle = style;
}

uint32_t SimCharacter::balloonStyle() const
{
    check("settings");
    return m_balloonStyle;
}

std::vector<std::string> SimCharacter::animationNames() const
{
    check("animations");
    return m_traits.animations;
}

SimAgentControl::SimAgentControl(SimClock &clock, SimLog &log)
    : m_clock(clock)
    , m_log(log)
{
    // Every character loaded by this control starts from these traits, and the installed voices
    // come from SimVoiceList.
    m_traits.animations = SimCharacterTraits::standardAnimations();
    const SimVoiceList installed;
    for (int i = 1; i <= installed.countEngines(); ++i)
        m_voices.insert(voiceKey(installed.modeID(i)));
}

RequestPtr SimAgentControl::load(const std::string &id, const std::string &path)
{
    // A duplicate identifier raises before failure injection, with the "character is already" text
    // callers match.
    if (m_characters.count(id))
        throw AgentError("The character is already loaded under the identifier \"" + id + "\".");
    if (failing("load"))
        throw AgentError("Simulated failure of load.");
    std::error_code ec;
    // An empty path skips the file check and gets the fallback name.
    if (!path.empty() && !std::filesystem::is_regular_file(path, ec))
        throw AgentError("The character file \"" + path + "\" does not exist.");
    SimCharacterTraits traits = m_traits;
    // The hook edits this character's own copy of the traits only.
    if (m_loadHook)
        m_loadHook(path, traits);
    m_log.add("load", "\"id\":" + JsonString(id) + ",\"path\":" + JsonString(path));
    // For example, "chars/Genie.acs" gives the name "Genie".
    std::string name = std::filesystem::path(path).stem().string();
    if (name.empty())
        name = "Storvane";
    auto character = std::make_shared<SimCharacter>(*this, name, std::move(traits));
    m_characters[id] = character;
    auto request = std::make_shared<SimRequest>(*this);
    // Completion is announced only once the caller lets clock events run.
    m_clock.schedule(m_clock.tickMs(), [this, request] {
        request->m_status = RequestStatus::Complete;
        announce(request);
    });
    return request;
}

CharacterPtr SimAgentControl::character(const std::string &id)
{
    auto it = m_characters.find(id);
    if (it == m_characters.end())
        throw AgentError("The character \"" + id + "\" is not loaded.");
    return it->second;
}

void SimAgentControl::unload(const std::string &id)
{
    auto it = m_characters.find(id);
    if (it == m_characters.end())
        throw AgentError("The character \"" + id + "\" is not loaded.");
    m_log.add("unload", "\"id\":" + JsonString(id));
    // Callers still holding the character keep a valid object whose calls now raise.
    it->second->detach();
    m_characters.erase(it);
}

void SimAgentControl::showPropertySheet()
{
    m_log.add("propertysheet");
}

void SimAgentControl::failOperation(const std::string &op, bool fail)
{
    // The names match the op strings given to check, plus "load" and "status".
    if (fail)
        m_failing.insert(op);
    else
        m_failing.erase(op);
}

void SimAgentControl::setKnownVoices(const std::set<std::string> &modeIds)
{
    // Replaces the whole set rather than adding to it.
    m_voices.clear();
    for (const std::string &modeId : modeIds)
        m_voices.insert(voiceKey(modeId));
}

bool SimAgentControl::knowsVoice(const std::string &modeId) const
{
    return m_voices.count(voiceKey(modeId)) > 0;
}

void SimAgentControl::doubleClick()
{
    // Stands in for a user's double-click; does nothing while there is no sink.
    if (m_sink)
        m_sink->dblClick();
}

std::shared_ptr<SimCharacter> SimAgentControl::loaded(const std::string &id) const
{
    auto it = m_characters.find(id);
    // Answers null instead of raising, unlike character().
    return it == m_characters.end() ? nullptr : it->second;
}

void SimAgentControl::recordSpeech(const std::string &text, const std::string &url)
{
    // Past 100000 entries, further speeches are not kept.
    if (m_speeches.size() < 100000) // long traces keep only their start
        m_speeches.push_back({ m_clock.tickMs(), text, url });
}

void SimAgentControl::announce(const RequestPtr &request)
{
    // With no sink set, announcements are dropped.
    if (m_sink)
        m_sink->requestComplete(request);
}

void SimAgentControl::announceWord(
    const RequestPtr &request, const std::string &shownText, int from, int to)
{
    if (m_sink)
        m_sink->wordSpoken(request, shownText, from, to);
}

} // namespace storvane
