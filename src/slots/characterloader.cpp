/*
 * Loads, scales, places, voices and releases the one character the hub tracks, through the
 * platform's character control. LoadCharacter picks a usable file, or else the default one, stores
 * the load request in the hub and then applies the slot's settings through SelectVoice and
 * PlaceAtDefaultPosition. ReleaseCharacter hides the character, waits through the hub's request
 * tracking, then stops and unloads it. Resizing starts from the LoadedWidth and LoadedHeight that
 * LoadCharacter records.
 */
#include "slots/characterloader.h"

#include "common/textroutines.h"
#include "seams/system.h"
#include "seams/voicelist.h"
#include "slots/characterhub.h"
#include "slots/slotfile.h"

#include <cmath>

namespace storvane {

namespace {

/** A voice's mode identifier in the braces the character expects. */
std::string braced(const std::string &modeId)
{
    std::string text;
    text.reserve(modeId.size() + 2);
    text += '{';
    text += modeId;
    text += '}';
    return text;
}

/** The file a slot's or a script's file text names, when it exists and can be used. */
std::string usableCharacterFile(const Paths &paths, const std::string &file)
{
    // Empty when the text resolves to no existing file or the file fails the program's check.
    const std::string path = ResolveCharacterFile(paths, file);
    return path.empty() || !CharacterFileUsable(paths, path) ? std::string() : path;
}

} // namespace

CharacterLoader::CharacterLoader(CharacterHub &hub)
    : m_hub(hub)
{ }

bool CharacterLoader::LoadCharacter(int32_t size, const std::string &file, uint8_t balloons,
    uint8_t soundEffects, int32_t voiceIndex)
{
    IAgentControl *agent = m_hub.platform().agent;
    m_lastError.clear();
    if (!agent) {
        m_lastError = "no character control";
        return false;
    }
    const Paths &paths = m_hub.paths();
    try {
        // A damaged file is never loaded: the default character stands in for it.
        std::string path = usableCharacterFile(paths, file);
        if (path.empty()) {
            // Falls back to the default character; when there is none, the load is asked for with
            // an empty path.
            const std::string fallback = DefaultCharacterFile(paths);
            path = fallback.empty() ? std::string() : ResolveCharacterFile(paths, fallback);
        }
        // The load request becomes the hub's LastRequest, so RequestDone and the waits follow it.
        m_hub.storeRequest(agent->load(CharacterHub::kCharacterId, path));
        m_hub.LiveCharacter = agent->character(CharacterHub::kCharacterId);
    } catch (const AgentError &error) {
        // Only the control's "character is already" error is tolerated. The loaded character is
        // kept and, if the hub holds none, fetched by identifier. Any other error goes to
        // lastError.
        if (std::string(error.what()).find("character is already") == std::string::npos) {
            m_lastError = error.what();
            return false;
        }
        // The identifier is in use: the loaded character stays.
        if (!m_hub.LiveCharacter) {
            try {
                m_hub.LiveCharacter = agent->character(CharacterHub::kCharacterId);
            } catch (const AgentError &) {
                return false;
            }
        }
    }

    // Size 10 keeps the loaded size, and 15 gives 1.5 times, so 200 × 150 becomes 300 × 225; size
    // 0 or below gives factor 1.
    double factor = size / 10.0;
    if (!(factor > 0))
        factor = 1;
    try {
        ICharacter &character = *m_hub.LiveCharacter;
        m_hub.LoadedHeight = character.height();
        m_hub.LoadedWidth = character.width();
        character.setHeight(int(std::nearbyint(m_hub.LoadedHeight * factor)));
        character.setWidth(int(std::nearbyint(m_hub.LoadedWidth * factor)));
        character.setIdleOn(true);
        character.setBalloonStyle(balloons ? 0x0220000F : 0x0220000E);
        character.setSoundEffectsOn(soundEffects != 0);
        SelectVoice(voiceIndex);
        PlaceAtDefaultPosition(0);
        character.setAutoPopupMenu(false);
    } catch (const std::exception &) {
        // A character that cannot be set up stays as it is; the program goes on.
    }
    return true;
}

void CharacterLoader::ReleaseCharacter()
{
    IAgentControl *agent = m_hub.platform().agent;
    // Waits at most 200 × 10 ms for the hide; with no character or a failed hide there is nothing
    // to wait for.
    int budget = 200;
    try {
        if (!m_hub.LiveCharacter)
            throw AgentError("No character is loaded.");
        m_hub.storeRequest(m_hub.LiveCharacter->hide(true));
    } catch (const AgentError &) {
        budget = 0;
    }
    // The hide is over once its completion event has made it the hub's LastCompletedRequest.
    while (m_hub.LastRequest != m_hub.LastCompletedRequest && budget > 0) {
        --budget;
        m_hub.wait(10);
    }
    try {
        if (m_hub.LiveCharacter)
            m_hub.LiveCharacter->stopAll(std::string());
    } catch (const AgentError &) { }
    try {
        if (agent)
            agent->unload(CharacterHub::kCharacterId);
    } catch (const AgentError &) { }
}

void CharacterLoader::SetCharacterSize(int32_t size)
{
    if (size < 1 || !m_hub.LiveCharacter)
        return;
    try {
        ICharacter &character = *m_hub.LiveCharacter;
        character.show(true);
        // Size 5 on a character loaded at 200 × 150 gives 100 × 75, always measured from the
        // loaded size rather than the current one.
        character.setHeight(int(std::nearbyint(m_hub.LoadedHeight * size / 10.0)));
        character.setWidth(int(std::nearbyint(m_hub.LoadedWidth * size / 10.0)));
    } catch (const AgentError &) { }
}

std::pair<int, int> CharacterLoader::CornerPosition(
    int32_t position, int screenWidth, int screenHeight, int width, int height)
{
    // Returns the top-left corner: on a 1024 × 768 screen a 200 × 150 character at position 3 gets
    // (824, 618), and at the centre (412, 309).
    switch (position) {
    case 0:
        return { 0, 0 };
    case 1:
        return { screenWidth - width, 0 };
    case 2:
        return { 0, screenHeight - height };
    case 3:
        return { screenWidth - width, screenHeight - height };
    default:
        return { (screenWidth - width) / 2, (screenHeight - height) / 2 };
    }
}

void CharacterLoader::AgentrePosition(int32_t position, int32_t speed)
{
    if (!m_hub.LiveCharacter)
        return;
    try {
        ICharacter &character = *m_hub.LiveCharacter;
        const IScreen &screen = *m_hub.platform().screen;
        const auto [x, y] = CornerPosition(
            position, screen.width(), screen.height(), character.width(), character.height());
        character.moveTo(int16_t(x), int16_t(y), speed);
    } catch (const AgentError &) { }
}

void CharacterLoader::PlaceAtDefaultPosition(int32_t speed)
{
    int position = m_hub.Options.AgentPosition;
    // Position 4 means random: the platform's random source supplies the position instead.
    if (position == 4)
        position = m_hub.platform().random->next(4);
    AgentrePosition(position, speed);
}

void CharacterLoader::SelectVoice(int32_t voiceIndex)
{
    if (!m_hub.LiveCharacter)
        return;
    ICharacter &character = *m_hub.LiveCharacter;
    const IVoiceList *voices = m_hub.platform().voices;
    try {
        if (!voices)
            throw VoiceError("No voices.");
        // The voice list counts from 1, so index 0 asks for modeID(1); a failed lookup falls back
        // to the first voice, then to kFallbackModeId.
        character.setTTSModeID(braced(voices->modeID(voiceIndex + 1)));
        return;
    } catch (const std::runtime_error &) { }
    try {
        if (!voices)
            throw VoiceError("No voices.");
        character.setTTSModeID(braced(voices->modeID(1)));
        return;
    } catch (const std::runtime_error &) { }
    try {
        character.setTTSModeID(kFallbackModeId);
    } catch (const std::runtime_error &) { }
}

void CharacterLoader::ListAnimations(std::vector<std::string> &list)
{
    if (!m_hub.LiveCharacter)
        return;
    try {
        // The caller's list is replaced only when the names were read; on an error it stays as
        // passed in.
        std::vector<std::string> names = m_hub.LiveCharacter->animationNames();
        list = std::move(names);
    } catch (const AgentError &) { }
}

std::string CharacterLoader::CharacterDisplayName()
{
    const Paths &paths = m_hub.paths();
    std::string file = m_hub.ProgramOptions.CharacterFile;
    if (usableCharacterFile(paths, file).empty())
        file = DefaultCharacterFile(paths);
    std::string name = LowerCase(StripExtension(FileNameOf(file)));
    if (name.empty())
        return name;
    // First letter upper-cased and at most 20 more kept, so "MERLIN.ACS" becomes "Merlin".
    return UpperCase(name.substr(0, 1)) + name.substr(1, 20);
}

} // namespace storvane
