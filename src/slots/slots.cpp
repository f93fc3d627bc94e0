/*
 * SlotManager moves one character's settings between the live state in the CharacterHub (the
 * OptionsModel controls and ProgramOptions) and the seven records of the slot file.
 * currentRecord() reads the controls into a record, and StoreSlotOptions() writes that record.
 * SelectSlot() reads a stored record, waits for the hub's pending request, reloads the character
 * only when needed, and then copies the record back into both option sets and CurrentSlot.
 */
#include "slots/slots.h"

#include "common/textroutines.h"
#include "slots/characterhub.h"
#include "slots/characterloader.h"
#include "slots/slotfile.h"

namespace storvane {

SlotManager::SlotManager(CharacterHub &hub, CharacterLoader &loader)
    : m_hub(hub)
    , m_loader(loader)
{ }

TCharacterOptions SlotManager::currentRecord() const
{
    const OptionsModel &options = m_hub.Options;
    TCharacterOptions record;
    record.Pitch = options.PitchBar.position();
    record.Volume = options.VolumeBar.position();
    record.Speed = options.SpeedBar.position();
    record.VoiceIndex = options.VoiceSel;
    // Cut to kCharacterFileLength characters so the name fits the record's fixed-size field.
    record.CharacterFile = m_hub.ProgramOptions.CharacterFile.substr(0, kCharacterFileLength);
    record.Balloons = options.MessBalloons ? 1 : 0;
    record.SoundEffects = options.SFX ? 1 : 0;
    record.Size = options.AgentSizeBar.position();
    // An unchecked hide box is stored as 0 seconds, so the record keeps the checkbox state and the
    // seconds in one field.
    record.HideSeconds = options.AgentHideCk ? options.HideSecs : 0;
    record.Position = options.AgentPosition;
    return record;
}

void SlotManager::StoreSlotOptions(int32_t slot)
{
    WriteSlotOptions(m_hub.paths(), slot, currentRecord());
}

bool SlotManager::SelectSlot(int32_t slot)
{
    // The slot that is already live is neither reread nor reloaded.
    if (slot == m_hub.CurrentSlot)
        return true;
    const TCharacterOptions record = GetSlotOptions(m_hub.paths(), slot);
    // The limit is 6000 rounds of wait(5), the 30 s the header promises. The record is already
    // read, so a timeout leaves everything as it was.
    for (int i = 0; i < 6000 && !m_hub.RequestDone; ++i)
        m_hub.wait(5);
    if (!m_hub.RequestDone)
        return false;

    OptionsModel &options = m_hub.Options;
    // Only a different file or voice reloads the character. The position is set before the load as
    // well as after it.
    if (record.CharacterFile != m_hub.ProgramOptions.CharacterFile
        || options.VoiceSel != record.VoiceIndex) {
        m_loader.ReleaseCharacter();
        options.AgentPosition = record.Position;
        m_loader.LoadCharacter(record.Size, record.CharacterFile, record.Balloons,
            record.SoundEffects, record.VoiceIndex);
    }

    options.VoiceSel = record.VoiceIndex;
    options.PitchBar.setPosition(record.Pitch);
    options.VolumeBar.setPosition(record.Volume);
    options.SpeedBar.setPosition(record.Speed);
    options.AgentSizeBar.setPosition(record.Size);
    options.MessBalloons = record.Balloons != 0;
    options.SFX = record.SoundEffects != 0;
    options.AgentHideCk = record.HideSeconds != 0;
    // When the record holds 0, HideSecs keeps its old value. For example, HideSecs 20 stays 20
    // with the box unchecked, so checking the box again offers 20.
    if (record.HideSeconds > 0)
        options.HideSecs = record.HideSeconds;
    options.AgentPosition = record.Position;

    TProgramOptions &program = m_hub.ProgramOptions;
    program.CharacterFile = record.CharacterFile;
    program.Balloons = record.Balloons;
    program.SoundEffects = record.SoundEffects;
    program.Size = record.Size;
    program.HideSeconds = record.HideSeconds;

    m_hub.CurrentSlot = slot;
    // The shown name is the bare file name without its folders or extension, so "a/b/guide.ext"
    // gives "guide".
    options.AgentSel = StripExtension(FileNameOf(record.CharacterFile));
    if (options.onRefresh)
        options.onRefresh();
    return true;
}

void SlotManager::SaveOptions()
{
    storvane::SaveOptions(m_hub.paths(), m_hub.ProgramOptions);
}

void SlotManager::RefreshCharacterNames(
    const std::function<void(int slot, const std::string &name)> &setName)
{
    for (int slot = 0; slot < kSlotCount; ++slot) {
        // Each name comes from that slot's stored record, or from the defaults when the record is
        // missing.
        const TCharacterOptions record = GetSlotOptions(m_hub.paths(), slot);
        setName(slot, StripExtension(FileNameOf(record.CharacterFile)));
    }
}

} // namespace storvane
