/*
 * Prepares a sentence for the live character's voice and queues it. SpeakLine runs the text
 * through a fixed order of rewrites: blanks after backslashes are doubled, "& " becomes "and",
 * raise markers become pitch and speed tags read from the character, and pronunciations, pauses
 * and context tags before addresses are added. Chat abbreviations are then replaced, with their
 * gestures sent to CommandExecutor, and one "|" alternative is drawn at random. The options bars'
 * pitch, speed and volume go in front and the request is stored on the CharacterHub; an AgentError
 * drops that sentence or tag without stopping the reading.
 */
#include "engine/speechline.h"

#include "common/textroutines.h"
#include "engine/commands.h"
#include "seams/system.h"
#include "slots/characterhub.h"

#include <algorithm>

namespace storvane {

namespace {

struct Abbreviation
{
    const char *word;
    const char *replacement;
    const char *gesture; // nullptr: none
};

// Rows are tried once each, in this order; a row's gesture is executed only when its word counted
// as found and was replaced.
const Abbreviation kAbbreviations[] = {
    { "lol", "\\map=\"ha!\"=\"lol\"\\", "pleased" },
    { "rofl", "\\map=\"ha ha ha-hah!\"=\"rofl\"\\", "gestureup" },
    { "cu", "C U", "wave" },
    { "tx", "Thanks!", "wave" },
    { "ru", "R U", nullptr },
    { "btw", "\\map=\"By The Way\"=\"btw\"\\", nullptr },
    { "wb", "\\map=\"Welcome Back\"=\"wb\"\\", nullptr },
    { "brb", "\\map=\"Be Right Back\"=\"brb\"\\", "gesturedown" },
    { "bbl", "\\map=\"Be Back Later\"=\"bbl\"\\", "wave" },
    { "ic", "IC", nullptr },
    { "*g*", "*g* &&pleased ", "pleased" },
    { "*s*", "*s* &&sad ", "sad" },
};

/** Blanks, punctuation and control characters; a missing character counts too. */
bool isLow(const std::string &text, long long position)
{
    // Positions are 1-based, and anything outside the text counts as low, so a word at either end
    // of the text passes the test. Bytes of 128 and up, such as the parts of UTF-8 letters, are
    // not low.
    if (position < 1 || position > (long long)text.size())
        return true;
    return uint8_t(text[size_t(position - 1)]) < uint8_t('0');
}

} // namespace

SpeechPreparer::SpeechPreparer(CharacterHub &hub, CommandExecutor &commands)
    : m_hub(hub)
    , m_commands(commands)
{ }

void SpeechPreparer::SpeakLine(std::string sentence)
{
    if (sentence.empty() || sentence == "\r" || sentence == " " || sentence == " \r")
        return;
    if (!m_hub.connected())
        return;

    std::string text = ReplaceText(sentence, "\\ ", "\\  ", true);
    // The parameter's buffer is freed once text holds its own copy, so a sentence a whole story
    // long is not held twice.
    std::string().swap(sentence);
    text = ReplaceText(text, "& ", "and ", true);
    text = ExpandRaiseMarkers(text);
    text = ReplaceText(text, "vello", "\\map=\"Vehlo\"=\"Vello\"\\", true);
    text = ReplaceText(text, "...", "\\pau=500\\", true);
    text = ReplaceText(text, "www.", "\\ctx=\"e-mail\"\\www.", false);
    text = ReplaceText(text, "http://", "\\ctx=\"e-mail\"\\http://", false);
    text = ReplaceText(text, "@", "\\ctx=\"e-mail\"\\@", false);
    ApplyChatAbbreviations(text);

    try {
        // A failed show is ignored, and the speech is still tried below.
        if (m_hub.LiveCharacter)
            m_hub.storeRequest(m_hub.LiveCharacter->show(true));
    } catch (const AgentError &) { }
    // The alternative is drawn only now, after the abbreviations of the whole text have been
    // replaced and their gestures queued.
    text = PickAlternative(text);
    m_hub.RequestDone = false;

    try {
        if (!m_hub.LiveCharacter)
            return;
        ICharacter &character = *m_hub.LiveCharacter;
        if (character.srStatus() > 0)
            character.listen(false);
        const OptionsModel &options = m_hub.Options;
        const std::string prefix = "\\pit=" + std::to_string(options.PitchBar.position()) + "\\"
            + "\\spd=" + std::to_string(options.SpeedBar.position()) + "\\"
            + "\\vol=" + std::to_string(options.VolumeBar.position()) + "\\";
        text.insert(0, prefix); // in place: the sentence may be a whole story long
        m_hub.storeRequest(character.speak(text, std::string()));
    } catch (const AgentError &) {
        // The sentence is not spoken; the reading goes on.
    }
}

std::string SpeechPreparer::PitchTag(int offset)
{
    try {
        if (!m_hub.LiveCharacter)
            return std::string();
        // The offset and the pitch bar are added to the character's own pitch, so pitch 100, bar
        // 20 and offset 30 give \Pit=150\. With no character, or on an AgentError, the tag is
        // empty and the marker simply vanishes.
        const int pitch = offset + m_hub.LiveCharacter->pitch() + m_hub.Options.PitchBar.position();
        return "\\Pit=" + std::to_string(pitch) + "\\";
    } catch (const AgentError &) {
        return std::string();
    }
}

std::string SpeechPreparer::SpeedTag(int offset)
{
    try {
        if (!m_hub.LiveCharacter)
            return std::string();
        // Unlike PitchTag, no options bar is added here.
        return "\\Spd=" + std::to_string(offset + m_hub.LiveCharacter->speed()) + "\\";
    } catch (const AgentError &) {
        return std::string();
    }
}

std::string SpeechPreparer::ExpandRaiseMarkers(const std::string &text)
{
    // Building the tags asks the character; a text without markers needs none of them.
    if (text.find('^') == std::string::npos)
        return text;
    // "^+" raises the pitch by 30 and "^%" by 50, and "^@" raises the speed by 50, each on top of
    // the character's own setting.
    const std::string raise30 = PitchTag(30);
    const std::string raise50 = PitchTag(50);
    const std::string faster = SpeedTag(50);
    std::string result = ReplaceText(text, "^+", raise30, true);
    result = ReplaceText(result, "^%", raise50, true);
    return ReplaceText(result, "^@", faster, true);
}

void SpeechPreparer::ApplyChatAbbreviations(std::string &text)
{
    // Only the first place where a row's word appears in the lower-cased text decides whether the
    // row applies.
    for (const Abbreviation &row : kAbbreviations)
        if (ReplaceAbbreviation(row.word, row.replacement, text) && row.gesture)
            m_commands.ExecuteCommand(row.gesture);
}

bool SpeechPreparer::ReplaceAbbreviation(
    const std::string &word, const std::string &replacement, std::string &text)
{
    const std::string lowered = LowerCase(text);
    const size_t found = lowered.find(word);
    if (found == std::string::npos)
        return false;
    const long long p = (long long)found + 1;
    const long long length = (long long)text.size();
    const long long wordLength = (long long)word.size();
    // The position just past the word; past the text's end it counts as low.
    const bool lowAfter = isLow(text, p + wordLength);
    // For a word at the start the character taken as the one before it is the first one.
    const bool lowBefore = isLow(text, p == 1 ? 1 : p - 1);

    // A found word counts in four cases: the whole text is the word; the word starts the text and
    // a low character follows; low characters stand on both sides; or it ends within one character
    // of the text's end with a low character before it. "cu" in "cup" meets none of these, since
    // "p" is not low; "ok lol." meets the third, with a blank before and a dot after.
    if (p == 1 && lowered == word) {
        text = ReplaceText(text, word, replacement, false);
        return true;
    }
    if (p == 1 && lowAfter) {
        // The text keeps the blank added in front: "lol there" becomes " lol there" before " lol "
        // is replaced.
        text = ReplaceText(" " + text, " " + word + " ", " " + replacement + " ", false);
        return true;
    }
    if (lowAfter && lowBefore) {
        text = ReplaceText(text, word, replacement, false);
        return true;
    }
    if (p + wordLength + 1 >= length && lowBefore) {
        text = ReplaceText(text, " " + word + " ", " " + replacement + " ", false);
        return true;
    }
    return false;
}

std::string SpeechPreparer::PickAlternative(const std::string &text)
{
    // The bars split the text into bars + 1 pieces, and the loop skips k bars to reach piece k.
    // For "a|b|c" and k = 1 the piece starts after the first bar and "b" is returned. A piece is
    // cut to at most 20000 characters.
    const long bars = (long)std::count(text.begin(), text.end(), '|');
    if (bars == 0)
        return text;
    const int k = m_hub.platform().random->next(int(bars) + 1);
    size_t start = 0;
    for (int piece = 0; piece < k; ++piece)
        start = text.find('|', start) + 1;
    const size_t end = text.find('|', start);
    return text.substr(
        start, std::min<size_t>(end == std::string::npos ? std::string::npos : end - start, 20000));
}

} // namespace storvane
