#include "stage/agentengine.h"

#include "stage/agentcharacter.h"
#include "stage/propertysheet.h"
#include "stagemodel/speechqueue.h"

#include <QFileInfo>

#include <algorithm>

#include <chrono>

namespace storvane {

/** Loading happens at once; its request completes on the next tick like every other. */
class LoadRequest : public IRequest
{
public:
    RequestStatus status() const override { return m_status; }
    RequestStatus m_status = RequestStatus::Pending;
};

AgentEngine::AgentEngine(AgentDevices devices, AgentEngineOptions options, CharacterLoaders loaders)
    : m_devices(devices)
    , m_options(std::move(options))
    , m_loaders(std::move(loaders))
    , m_speech(std::make_unique<SpeechQueue>(
          devices.speech, m_options.renderInBackground && !m_options.manualClock))
    , m_generator(m_options.clock
              ? 1u // a rendering comes out the same each time
              : uint32_t(std::chrono::steady_clock::now().time_since_epoch().count()))
{
    m_clock.start();
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
}

AgentEngine::~AgentEngine()
{
    *m_alive = false; // calls still waiting on a given clock do nothing
    m_timer.stop();
    for (auto &entry : m_characters)
        entry.second->detach();
    m_characters.clear();
    m_speech.reset(); // joins the worker before the synth can go away
}

int64_t AgentEngine::now() const
{
    if (m_options.clock)
        return m_options.clock.now();
    return m_options.manualClock ? m_manualNow : m_clock.elapsed();
}

int AgentEngine::random(int bound)
{
    if (bound < 1)
        return 0;
    if (m_options.random)
        return std::clamp(m_options.random(bound), 0, bound - 1);
    return std::uniform_int_distribution<int>(0, bound - 1)(m_generator);
}

std::string AgentEngine::resolve(const std::string &path) const
{
    if (path.empty()) {
        // The default character: the first one the characters folder lists.
        for (const auto &listing : m_loaders.list(m_options.charactersDir))
            if (listing.error.empty())
                return listing.path;
        throw AgentError("No character is installed in " + m_options.charactersDir + ".");
    }
    if (QFileInfo(QString::fromStdString(path)).isFile())
        return path;
    // A bare name (or a name with one of our extensions) from the characters folder.
    if (path.find('/') == std::string::npos && path.find('\\') == std::string::npos) {
        std::string name = path;
        for (const auto &extension : m_loaders.extensions()) {
            if (name.size() > extension.size()
                && QString::fromStdString(name).endsWith(
                    QString::fromStdString(extension), Qt::CaseInsensitive))
                name.resize(name.size() - extension.size());
        }
        const std::string found = m_loaders.find(m_options.charactersDir, name);
        if (!found.empty())
            return found;
    }
    throw AgentError("The character file \"" + path + "\" does not exist.");
}

RequestPtr AgentEngine::load(const std::string &id, const std::string &path)
{
    if (m_characters.count(id))
        throw AgentError("The character is already loaded under the identifier \"" + id + "\".");
    auto model = std::make_shared<const CharacterModel>(m_loaders.load(resolve(path)));
    auto character = std::make_shared<AgentCharacter>(*this, model);
    m_characters[id] = character;
    m_lastLoaded = character;
    auto request = std::make_shared<LoadRequest>();
    m_loadsToAnnounce.push_back(request);
    wake();
    return request;
}

CharacterPtr AgentEngine::character(const std::string &id)
{
    auto it = m_characters.find(id);
    if (it == m_characters.end())
        throw AgentError("The character \"" + id + "\" is not loaded.");
    return it->second;
}

std::shared_ptr<AgentCharacter> AgentEngine::loaded(const std::string &id) const
{
    auto it = m_characters.find(id);
    return it == m_characters.end() ? nullptr : it->second;
}

void AgentEngine::unload(const std::string &id)
{
    auto it = m_characters.find(id);
    if (it == m_characters.end())
        throw AgentError("The character \"" + id + "\" is not loaded.");
    auto character = it->second;
    m_characters.erase(it);
    character->detach();
    if (m_propertySheet && m_lastLoaded.lock() == character)
        m_propertySheet->hide();
}

void AgentEngine::showPropertySheet()
{
    auto character = m_lastLoaded.lock();
    if (!m_propertySheet)
        m_propertySheet = std::make_unique<PropertySheet>();
    static_cast<PropertySheet *>(m_propertySheet.get())
        ->showCharacter(character.get(), m_devices.voices);
    m_propertySheet->show();
    m_propertySheet->raise();
}

void AgentEngine::announce(const RequestPtr &request)
{
    if (m_sink)
        m_sink->requestComplete(request);
}

void AgentEngine::announceDoubleClick()
{
    if (m_sink)
        m_sink->dblClick();
}

void AgentEngine::announceWord(
    const RequestPtr &request, const std::string &shownText, int from, int to)
{
    if (m_sink)
        m_sink->wordSpoken(request, shownText, from, to);
}

void AgentEngine::wake()
{
    if (m_running) {
        m_wakeAgain = true; // something was queued while the characters ran
        return;
    }
    if (m_options.clock)
        scheduleTick(now());
    else if (!m_options.manualClock)
        m_timer.start(0);
}

void AgentEngine::scheduleTick(int64_t atMs)
{
    if (m_tickAt >= 0 && m_tickAt <= atMs)
        return; // the characters run by then anyway
    m_tickAt = atMs;
    const uint64_t generation = ++m_tickGeneration;
    m_options.clock.schedule(atMs, [this, generation, alive = std::weak_ptr<bool>(m_alive)] {
        const auto engine = alive.lock();
        if (!engine || !*engine || generation != m_tickGeneration)
            return;
        m_tickAt = -1;
        tick();
    });
}

void AgentEngine::advance(int64_t ms)
{
    if (!m_options.manualClock)
        return;
    runUntil(m_manualNow + std::max<int64_t>(0, ms));
}

void AgentEngine::runUntil(int64_t target)
{
    // Runs every character at each tick something is due, so frames and
    // completions happen at their own times and in order, and last at target.
    m_running = true;
    for (int guard = 0; guard < 1000000; ++guard) {
        const int64_t next = runCharacters(m_manualNow);
        if (m_manualNow >= target)
            break;
        // Something due at once has just run: time moves on at least a millisecond.
        m_manualNow = std::min(target, std::max(next, m_manualNow + 1));
    }
    m_running = false;
}

int64_t AgentEngine::runCharacters(int64_t now)
{
    m_wakeAgain = false;
    auto loads = std::move(m_loadsToAnnounce);
    m_loadsToAnnounce.clear();
    for (auto &load : loads) {
        load->m_status = RequestStatus::Complete;
        announce(load);
    }
    int64_t next = AnimationPlayer::kNever;
    auto characters = m_characters; // an announcement may unload one
    for (auto &entry : characters)
        next = std::min(next, entry.second->update(now));
    if (!m_loadsToAnnounce.empty() || m_wakeAgain)
        next = now;
    return next;
}

void AgentEngine::tick()
{
    m_running = true;
    const int64_t next = runCharacters(now());
    m_running = false;
    if (next == AnimationPlayer::kNever)
        return; // nothing moves: sleep until a request wakes us
    if (m_options.clock) {
        scheduleTick(std::max(next, now() + 1)); // as the timer: at least a ms on
        return;
    }
    const int64_t delay = std::clamp<int64_t>(next - now(), 1, 600000);
    m_timer.start(int(delay));
}

} // namespace storvane
