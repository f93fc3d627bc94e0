#include "engine/storyreader.h"

#include "common/files.h"
#include "common/textencoding.h"
#include "common/textroutines.h"
#include "engine/characterchange.h"
#include "engine/commands.h"
#include "engine/scriptsyntax.h"
#include "engine/sentences.h"
#include "engine/speechline.h"
#include "seams/mediaplayer.h"
#include "seams/system.h"
#include "slots/characterhub.h"
#include "slots/characterloader.h"

#include <algorithm>

namespace storvane {

namespace {

/**
 * The words of a sentence as its balloon shows it, each as the first and
 * last index in the sentence of what shows it: the speech tags are left
 * out and a \map\ tag shows its second text, every letter of it standing
 * for the whole tag.
 */
std::vector<std::pair<size_t, size_t>> ShownWords(const std::string &sentence)
{
    struct Shown
    {
        char c;
        size_t first, last;
    };
    std::vector<Shown> shown;
    for (size_t i = 0; i < sentence.size(); ++i) {
        if (sentence[i] != '\\') {
            shown.push_back({ sentence[i], i, i });
            continue;
        }
        const size_t end = sentence.find('\\', i + 1);
        if (end == std::string::npos)
            break; // a tag left open hides the rest
        const std::string tag = sentence.substr(i + 1, end - i - 1);
        if (LowerCase(tag.substr(0, 4)) == "map=") {
            // \map="SPOKEN"="SHOWN"\ shows SHOWN.
            const size_t between = tag.find("\"=\"");
            const size_t close = tag.rfind('"');
            if (between != std::string::npos && close > between + 2)
                for (size_t k = between + 3; k < close; ++k)
                    shown.push_back({ tag[k], i, end });
        }
        i = end;
    }
    std::vector<std::pair<size_t, size_t>> words;
    auto blank = [](char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; };
    for (size_t k = 0; k < shown.size(); ++k) {
        if (blank(shown[k].c))
            continue;
        if (k == 0 || blank(shown[k - 1].c))
            words.push_back({ shown[k].first, shown[k].last });
        else
            words.back().second = std::max(words.back().second, shown[k].last);
    }
    return words;
}

} // namespace

StoryFileEncoding EncodingOfStoryFile(std::FILE *file)
{
    const long start = std::ftell(file);
    if (start < 0)
        return StoryFileEncoding::Utf8;
    char head[3];
    const size_t got = std::fread(head, 1, sizeof head, file);
    const ByteOrderMark mark = ByteOrderMarkOf(std::string_view(head, got));
    if (mark.encoding == MarkedEncoding::Utf16LE || mark.encoding == MarkedEncoding::Utf16BE) {
        std::clearerr(file);
        std::fseek(file, start + long(mark.length), SEEK_SET);
        return mark.encoding == MarkedEncoding::Utf16BE ? StoryFileEncoding::Utf16BE
                                                        : StoryFileEncoding::Utf16LE;
    }
    Utf8Checker checker;
    checker.add(std::string_view(head, got));
    std::string chunk(65536, '\0');
    size_t read;
    while (!checker.failed() && (read = std::fread(chunk.data(), 1, chunk.size(), file)) > 0)
        checker.add(std::string_view(chunk.data(), read));
    std::clearerr(file);
    std::fseek(file, start, SEEK_SET);
    return checker.valid() ? StoryFileEncoding::Utf8 : StoryFileEncoding::Windows1252;
}

StoryLineReader::StoryLineReader(std::FILE *file, StoryFileEncoding encoding)
    : m_file(file)
{
    if (encoding == StoryFileEncoding::Utf16LE || encoding == StoryFileEncoding::Utf16BE)
        m_utf16.emplace(encoding == StoryFileEncoding::Utf16BE);
}

bool StoryLineReader::fill()
{
    m_position = 0;
    if (!m_utf16) {
        m_size = std::fread(m_buffer, 1, sizeof m_buffer, m_file);
        return m_size > 0;
    }
    // A chunk of UTF-16 may give no whole character (one byte, a lone high surrogate): read on.
    m_decoded.clear();
    while (m_decoded.empty()) {
        const size_t got = std::fread(m_buffer, 1, sizeof m_buffer, m_file);
        if (got == 0) {
            m_utf16->finish(m_decoded);
            break;
        }
        m_utf16->add(std::string_view(m_buffer, got), m_decoded);
    }
    m_data = m_decoded.data();
    m_size = m_decoded.size();
    return m_size > 0;
}

int StoryLineReader::peek()
{
    if (m_ended)
        return EOF;
    if (m_position == m_size) {
        m_before += m_size;
        if (!fill()) {
            m_ended = true;
            return EOF;
        }
    }
    const int c = uint8_t(m_data[m_position]);
    if (c == uint8_t(kStoryEndMark)) { // nothing after it counts
        m_ended = true;
        return EOF;
    }
    return c;
}

int StoryLineReader::get()
{
    const int c = peek();
    if (c != EOF)
        ++m_position;
    return c;
}

bool StoryLineReader::readLine(std::string &line)
{
    line.clear();
    if (peek() == EOF)
        return false;
    m_lineStart = m_before + m_position;
    for (;;) {
        // Copy the run up to the next carriage return or end mark in one go.
        if (m_position < m_size) {
            const char *start = m_data + m_position;
            const char *end = m_data + m_size;
            const char *stop = start;
            while (stop < end && *stop != '\r' && *stop != kStoryEndMark)
                ++stop;
            line.append(start, size_t(stop - start));
            m_position += size_t(stop - start);
        }
        const int c = peek();
        if (c == EOF)
            return true;
        if (c == '\r') {
            ++m_position;
            if (peek() == '\n')
                ++m_position;
            return true;
        }
    }
}

StoryReader::StoryReader(CharacterHub &hub, SpeechPreparer &speech, CommandExecutor &commands,
    CharacterChanger &changer, CharacterLoader &loader)
    : m_hub(hub)
    , m_speech(speech)
    , m_commands(commands)
    , m_changer(changer)
    , m_loader(loader)
{ }

void StoryReader::ReadStory(const std::string &fileName, int readLimit)
{
    ReadStoryFile(AddBackslash(m_hub.paths().appDir) + fileName, readLimit);
}

void StoryReader::ReadStoryFile(const std::string &path, int readLimit)
{
    for (int i = 0; i < 1500 && m_hub.ReadingBusy; ++i)
        m_hub.wait(10);
    if (m_hub.ReadingBusy) {
        // An earlier reading never finished: give up this once, free the next.
        m_hub.ReadingBusy = false;
        return;
    }

    m_hub.ReadingBusy = true;
    // Whatever happens below, the next reading must not find the reader busy.
    struct BusyGuard
    {
        CharacterHub &hub;
        ~BusyGuard() { hub.ReadingBusy = false; }
    } guard { m_hub };

    std::string buffer;
    int sentences = 0;
    FileHandle file;
    if (!OpenReadFile(*m_hub.platform().clock, path, 'R', file))
        return;
    m_hub.StopRequested = false;
    m_stopPressed = false;
    // A story is read as the editor opens it: UTF-16 after its mark, else UTF-8 when it is UTF-8
    // throughout, else Windows-1252. Its lines go on as UTF-8, so the voices, the balloon and the
    // trace get the text the user sees.
    const StoryFileEncoding encoding = EncodingOfStoryFile(file.get());
    const bool windows1252 = encoding == StoryFileEncoding::Windows1252;

    StoryLineReader lines(file.get(), encoding);
    bool markersOnly = false;
    bool firstLine = true;
    std::string line;
    // Where each character of the line and of the buffer came from, while a window follows.
    const bool follow = OnSentenceQueued && m_editorBase.has_value();
    std::vector<size_t> origins, bufferOrigins;
    while (!m_hub.StopRequested) {
        if (sentences >= readLimit)
            markersOnly = true;
        if (!lines.readLine(line))
            break;
        size_t start = lines.lineStart();
        if (windows1252)
            line = Windows1252ToUtf8(line);
        else if (firstLine && line.rfind("\xEF\xBB\xBF", 0) == 0) {
            line.erase(0, 3); // a byte-order mark is no text: a marker may follow it
            start += 3;
        }
        firstLine = false;
        line.erase(std::remove(line.begin(), line.end(), '\0'), line.end());
        if (!line.empty() && line[0] == '\n') {
            line = line.substr(1, 15000);
            ++start;
        }

        const StoryLineKind kind = ClassifyStoryLine(line);
        if (kind == StoryLineKind::CharacterChange) {
            m_changer.ChangeCharacter(CharacterChangeArguments(line));
        } else if (kind == StoryLineKind::EditorMarker) {
            // other "$$" lines (such as a preload address) are for the editor only
        } else if (markersOnly) {
            continue;
        } else if (kind == StoryLineKind::WebLine) {
            const WebLine web = ParseWebLine(line);
            m_changer.RunWebLine(web.spoken.text, web.command.text);
        } else if (kind == StoryLineKind::Wait) {
            m_hub.WaitForLastRequest(WaitArgument(line).text);
        } else if (kind == StoryLineKind::Silent) {
            // a silent line: never spoken
        } else {
            if (follow) {
                origins.resize(line.size());
                for (size_t i = 0; i < line.size(); ++i)
                    origins[i] = start + i;
                // The line end stands for the CR LF after the line.
                origins.push_back(start + line.size());
            }
            textLine(line, buffer, sentences, follow ? &origins : nullptr,
                follow ? &bufferOrigins : nullptr);
        }
    }
    file.reset();
    if (!buffer.empty())
        speakSentence(std::move(buffer), follow ? &bufferOrigins : nullptr);
}

void StoryReader::speakSentence(std::string sentence, const std::vector<size_t> *origins)
{
    if (m_stopPressed)
        return; // what was left of the text at the stop
    const RequestPtr before = m_hub.LastRequest;
    // Handed over whole unless a window follows the reading, which still needs it below.
    const bool follow = origins && OnSentenceQueued;
    m_speech.SpeakLine(follow ? sentence : std::move(sentence));
    if (!follow || m_hub.LastRequest == before || !m_hub.LastRequest)
        return;
    // The sentence without the blanks and line ends around it.
    size_t first = 0;
    size_t last = std::min(sentence.size(), origins->size());
    auto blank = [&sentence](size_t i) {
        return sentence[i] == ' ' || sentence[i] == '\r' || sentence[i] == '\n';
    };
    while (first < last && blank(first))
        ++first;
    while (last > first && blank(last - 1))
        --last;
    if (first == last)
        return;
    const size_t base = m_editorBase.value_or(0);
    QueuedSentence queued { m_hub.LastRequest, base + (*origins)[first],
        base + (*origins)[last - 1] + 1, {} };
    for (const auto &[from, to] : ShownWords(sentence))
        if (to < origins->size())
            queued.words.push_back({ base + (*origins)[from], base + (*origins)[to] + 1 });
    OnSentenceQueued(queued);
}

void StoryReader::textLine(std::string &line, std::string &buffer, int &sentences,
    std::vector<size_t> *origins, std::vector<size_t> *bufferOrigins)
{
    // origins holds one entry per character of the line, then one for its end.
    size_t lineEnd = 0;
    if (origins) {
        lineEnd = origins->back();
        origins->pop_back();
    }
    ExtractCommands(line, origins);
    if (origins && line.find("##") != std::string::npos) {
        // "##" becomes "Your Name" in quotes: the new characters stand where the marker stood.
        const std::string name = "\"Your Name\"";
        std::vector<size_t> replaced;
        for (size_t i = 0; i < line.size(); ++i) {
            if (line.compare(i, 2, "##") == 0) {
                // Its last character stands for the marker's last, so the name covers both.
                replaced.insert(replaced.end(), name.size() - 1, (*origins)[i]);
                replaced.push_back((*origins)[i + 1]);
                ++i;
            } else {
                replaced.push_back((*origins)[i]);
            }
        }
        *origins = std::move(replaced);
    }
    line = ReplaceText(line, "##", "\"Your Name\"", true);
    const bool bufferEndsInBlank = !buffer.empty() && buffer.back() == ' ';
    const bool lineBeginsWithBlank = !line.empty() && line.front() == ' ';
    if (!bufferEndsInBlank && !lineBeginsWithBlank)
        buffer += ' ';
    buffer += line;
    buffer += '\r';
    if (bufferOrigins) {
        const size_t lineBegins = origins->empty() ? lineEnd : origins->front();
        if (!bufferEndsInBlank && !lineBeginsWithBlank)
            bufferOrigins->push_back(lineBegins);
        origins->resize(line.size(), lineEnd);
        bufferOrigins->insert(bufferOrigins->end(), origins->begin(), origins->end());
        bufferOrigins->push_back(lineEnd);
    }
    // The line is in the buffer now: a long one must not be held twice while it is spoken.
    std::string().swap(line);

    IClockPump &clock = *m_hub.platform().clock;
    std::string sentence;
    std::vector<size_t> sentenceOrigins;
    bool cut;
    do {
        cut = SplitSentence(buffer, sentence);
        if (cut && bufferOrigins) {
            // The buffer keeps what follows the sentence, as far as it keeps it.
            const size_t taken = std::min(sentence.size(), bufferOrigins->size());
            sentenceOrigins.assign(bufferOrigins->begin(), bufferOrigins->begin() + long(taken));
            bufferOrigins->erase(bufferOrigins->begin(), bufferOrigins->begin() + long(taken));
            bufferOrigins->resize(std::min(bufferOrigins->size(), buffer.size()));
        }
        clock.processEvents(clock.tickMs());
        if (cut)
            speakSentence(sentence, bufferOrigins ? &sentenceOrigins : nullptr);
        ++sentences;
    } while (cut);
}

void StoryReader::ExtractCommands(std::string &line, std::vector<size_t> *origins)
{
    InlineCommand command;
    while (CutInlineCommand(line, command)) {
        if (origins) {
            const auto at = origins->begin() + long(std::min(command.at, origins->size()));
            origins->erase(at, at + long(std::min(command.length, size_t(origins->end() - at))));
            origins->resize(line.size());
        }
        if (IsRandomGestureCommand(command.word))
            m_changer.PlayRandomGesture();
        else
            m_commands.ExecuteCommand(command.word);
    }
}

void StoryReader::MyAgentDblClick()
{
    stopEverything();
    m_commands.HideCharacter(true);
}

void StoryReader::StopReading()
{
    m_stopPressed = true;
    stopEverything();
}

void StoryReader::stopEverything()
{
    try {
        if (m_hub.LiveCharacter)
            m_hub.LiveCharacter->stopAll(std::string());
    } catch (const AgentError &) { }
    try {
        if (m_hub.platform().media)
            m_hub.platform().media->stop();
    } catch (const MediaError &) { }
    m_hub.StopRequested = true;
}

bool StoryReader::writeTempFile(const std::string &data)
{
    std::string error;
    if (WriteFileAtomic(AddBackslash(m_hub.paths().appDir) + kTempFileName, data, error))
        return true;
    if (m_hub.platform().prompts)
        m_hub.platform().prompts->error(error);
    return false;
}

void StoryReader::ReadFile(const std::string &path)
{
    readAndHide(path, {});
}

void StoryReader::readAndHide(const std::string &path, const std::function<void()> &afterReading)
{
    // Make sure a character is there. The live slot's own balloons, sound
    // effects and voice are kept: a reading must not switch the user's voice.
    const OptionsModel &options = m_hub.Options;
    m_loader.LoadCharacter(10, " ", options.MessBalloons ? 1 : 0, options.SFX ? 1 : 0,
        options.VoiceSel >= 0 ? options.VoiceSel : 1);
    ReadStoryFile(path, kReadLimit);
    if (afterReading)
        afterReading();
    if (!m_stopPressed)
        m_commands.HideCharacter(true);
}

namespace {

/** Where the text being read starts in the editor's text, for as long as a read command reads. */
struct EditorBase
{
    EditorBase(std::optional<size_t> &base, size_t at)
        : m_base(base)
    {
        m_base = at;
    }
    ~EditorBase() { m_base.reset(); }
    EditorBase(const EditorBase &) = delete;
    EditorBase &operator=(const EditorBase &) = delete;

private:
    std::optional<size_t> &m_base;
};

/** The editor's lines, each followed by CR LF (an empty editor has no lines). */
std::string linesText(const std::string &text)
{
    if (text.empty() || (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0))
        return text;
    return text + "\r\n";
}

} // namespace

bool StoryReader::ReadAll(const std::string &text, const std::function<void(bool)> &enableAllButton)
{
    if (!writeTempFile(linesText(text)))
        return false;
    const EditorBase base(m_editorBase, 0);
    if (enableAllButton)
        enableAllButton(false);
    // The button comes back even when the reading ends by an error.
    struct Enable
    {
        const std::function<void(bool)> &enable;
        bool done = false;
        ~Enable()
        {
            if (!done && enable)
                enable(true);
        }
    } enable { enableAllButton };
    readAndHide(AddBackslash(m_hub.paths().appDir) + kTempFileName, [&enable] {
        if (enable.enable)
            enable.enable(true);
        enable.done = true;
    });
    return true;
}

bool StoryReader::ReadFromCaret(const std::string &text, size_t caret)
{
    std::string data = linesText(text);
    data = caret < data.size() ? data.substr(caret) : std::string();
    if (!writeTempFile(data))
        return false;
    const EditorBase base(m_editorBase, caret);
    readAndHide(AddBackslash(m_hub.paths().appDir) + kTempFileName, {});
    return true;
}

bool StoryReader::ReadSelection(const std::string &text, size_t selStart, size_t selLength)
{
    if (selLength == 0 || selStart >= text.size())
        return true;
    if (!writeTempFile(text.substr(selStart, selLength)))
        return false;
    const EditorBase base(m_editorBase, selStart);
    readAndHide(AddBackslash(m_hub.paths().appDir) + kTempFileName, {});
    return true;
}

} // namespace storvane
