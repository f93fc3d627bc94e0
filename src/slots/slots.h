#pragma once

#include "slots/options.h"

#include <cstdint>
#include <functional>
#include <string>

namespace storvane {

class CharacterHub;
class CharacterLoader;

/**
 * The seven character slots as the options window works them: storing the
 * window's settings into a slot, making a slot live, writing the options
 * file and refreshing the main window's list of slot names.
 */
class SlotManager
{
public:
    SlotManager(CharacterHub &hub, CharacterLoader &loader);

    /** Stores the window's current settings as the slot's record. Raises SlotFileError. */
    void StoreSlotOptions(int32_t slot);
    /**
     * Makes a slot live: waits up to 30 s for the character's current
     * request, reloads the character when its file or voice differ, shows
     * the slot's settings. False when the wait ran out and nothing changed.
     */
    bool SelectSlot(int32_t slot);
    /** Writes the options file. Raises SlotFileError. */
    void SaveOptions();
    /** Puts each slot's character name into the main window's list. */
    void RefreshCharacterNames(
        const std::function<void(int slot, const std::string &name)> &setName);

    /** The record the window's settings make. */
    TCharacterOptions currentRecord() const;

private:
    CharacterHub &m_hub;
    CharacterLoader &m_loader;
};

} // namespace storvane
