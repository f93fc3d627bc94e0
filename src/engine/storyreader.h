#pragma once

#include "common/textencoding.h"
#include "engine/scriptsyntax.h"
#include "seams/agentcontrol.h"

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace storvane {

class CharacterChanger;
class CharacterHub;
class CharacterLoader;
class CommandExecutor;
class SpeechPreparer;

/**
 * Reads a story script line by line: marker lines change the character or
 * wait, "&&" commands run, and the remaining text is gathered, cut into
 * sentences and spoken. Also the three read commands and the stop.
 */
class StoryReader
{
public:
    static constexpr int kReadLimit = kSentencePassLimit;
    static constexpr const char *kTempFileName = "temptext.txt";

    StoryReader(CharacterHub &hub, SpeechPreparer &speech, CommandExecutor &commands,
        CharacterChanger &changer, CharacterLoader &loader);

    /** Reads a file of the settings folder, speaking no more than readLimit sentence passes. */
    void ReadStory(const std::string &fileName, int readLimit);
    /** Reads a file given by its full path. */
    void ReadStoryFile(const std::string &path, int readLimit);
    /**
     * Executes and removes the "&&" commands of a text line. With origins
     * (one entry per character of the line), the entries of the removed
     * characters go too.
     */
    void ExtractCommands(std::string &line, std::vector<size_t> *origins = nullptr);
    /** The double-click on the character: stops the reading and sends the character away. */
    void MyAgentDblClick();
    /**
     * Stop: ends the speech, the animations, the sounds and the music at
     * once and the reading with them; the character stays where it stands.
     */
    void StopReading();

    /**
     * The read commands over the editor's text (its lines joined by CR LF).
     * Each writes the temporary file, loads a character when none is,
     * reads, and hides the character (unless Stop ended the reading).
     * False with a message when the temporary file cannot be written.
     */
    bool ReadAll(const std::string &text, const std::function<void(bool)> &enableAllButton = {});
    /** From the character after the caret (a position counting line breaks as two). */
    bool ReadFromCaret(const std::string &text, size_t caret);
    /** Only the selection; nothing at all happens when it is empty. */
    bool ReadSelection(const std::string &text, size_t selStart, size_t selLength);
    /** Reads a story file as the read commands read their text. */
    void ReadFile(const std::string &path);

    /** A sentence of the editor's text handed to the character to speak. */
    struct QueuedSentence
    {
        /** The speech request; it completes when the sentence has been spoken (or stopped). */
        RequestPtr request;
        /**
         * Where the sentence stands in the editor's text, its lines joined
         * by CR LF, as byte offsets [from, to), blanks at either end left out.
         */
        size_t from = 0;
        size_t to = 0;
        /**
         * Where each word of the sentence stands, in the order the voice
         * speaks them, as the same offsets [from, to). The words are what
         * blanks separate in the text as the balloon shows it: its speech
         * tags left out, a \map\ tag's shown text in its place (standing
         * for the whole tag).
         */
        std::vector<std::pair<size_t, size_t>> words;
    };
    /**
     * Told of each sentence a read command queues for speaking, in order,
     * so a window can follow the reading. Only readings of the editor's
     * text (All, Cursor, Selected) tell it.
     */
    std::function<void(const QueuedSentence &)> OnSentenceQueued;

private:
    bool writeTempFile(const std::string &data);
    void readAndHide(const std::string &path, const std::function<void()> &afterReading);
    /** Moves a text line (left empty) into the buffer and speaks the sentences it completes. */
    void textLine(std::string &line, std::string &buffer, int &sentences,
        std::vector<size_t> *origins, std::vector<size_t> *bufferOrigins);
    void speakSentence(std::string sentence, const std::vector<size_t> *origins);
    /** Drops every request of the character and silences the music; the reader leaves its text. */
    void stopEverything();

    CharacterHub &m_hub;
    SpeechPreparer &m_speech;
    CommandExecutor &m_commands;
    CharacterChanger &m_changer;
    CharacterLoader &m_loader;
    /** Where the temporary file starts in the editor's text, while a read command reads it. */
    std::optional<size_t> m_editorBase;
    /**
     * Stop was pressed during this reading: nothing more is spoken, and its
     * end leaves the character on the desktop.
     */
    bool m_stopPressed = false;
};

/** How the bytes of a story file stand for its text, as the reader takes them. */
enum class StoryFileEncoding { Utf8, Windows1252, Utf16LE, Utf16BE };

/**
 * Decides the encoding of a story file read from where it stands: a UTF-16
 * byte-order mark says UTF-16, and the file is left after the mark;
 * otherwise the file is UTF-8 when the rest of it is UTF-8 throughout (read
 * in chunks, so memory stays flat), else Windows-1252, and it is put back
 * where it was (a UTF-8 mark stays for the line reading to drop). A stream
 * that cannot go back (a pipe) is taken as UTF-8.
 */
StoryFileEncoding EncodingOfStoryFile(std::FILE *file);

/**
 * Reads a story file's lines the way the reader takes them: a line ends
 * at a carriage return, a line feed right after it belongs to the line
 * end, a line feed elsewhere stays in the line, and character 26 ends the
 * file. Streams the file, so memory stays flat however long it is. With
 * a UTF-16 encoding the bytes are taken as UTF-16 and the lines come as
 * UTF-8; any other encoding leaves the bytes as they are.
 */
class StoryLineReader
{
public:
    explicit StoryLineReader(std::FILE *file, StoryFileEncoding encoding = StoryFileEncoding::Utf8);
    bool readLine(std::string &line);
    /** How many bytes of the text were taken before the line last read (UTF-8 bytes for UTF-16). */
    size_t lineStart() const { return m_lineStart; }

private:
    int peek();
    int get();
    /** Reads the next chunk into m_data, m_size; false at the end. */
    bool fill();
    std::FILE *m_file;
    std::optional<Utf16Decoder> m_utf16;
    char m_buffer[65536];
    /** The UTF-8 of a chunk of UTF-16. */
    std::string m_decoded;
    const char *m_data = m_buffer;
    size_t m_size = 0;
    size_t m_position = 0;
    /** The bytes of the file in buffers before the current one. */
    size_t m_before = 0;
    size_t m_lineStart = 0;
    bool m_ended = false;
};

} // namespace storvane
