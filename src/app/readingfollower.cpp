#include "app/readingfollower.h"

#include "engine/storyengine.h"

#include <QScrollBar>
#include <QTextBlock>

#include <algorithm>

namespace storvane {

namespace {

bool over(const RequestPtr &request)
{
    const RequestStatus status = request->status();
    return status != RequestStatus::Pending && status != RequestStatus::InProgress;
}

} // namespace

ReadingFollower::ReadingFollower(TColorMemo &memo, StoryEngine &engine, QObject *parent)
    : QObject(parent)
    , m_memo(memo)
    , m_engine(engine)
{
    m_engine.reader.OnSentenceQueued
        = [this](const StoryReader::QueuedSentence &sentence) { queued(sentence); };
    m_engine.hub.OnRequestComplete = [this](const RequestPtr &request) { completed(request); };
    m_engine.hub.OnWordSpoken = [this](const RequestPtr &request, const std::string &shownText,
                                    int from, int) { wordSpoken(request, shownText, from); };
    // Lines before the one found last may have changed: walk from the start again.
    connect(m_memo.document(), &QTextDocument::contentsChange, this, [this] { m_walk = {}; });
    m_memo.AddMarkSource([this](int first, int last, std::vector<TColorMemo::TTextMark> &marks) {
        if (!m_current)
            return;
        const QTextDocument &document = *m_memo.document();
        const int firstBlock = document.findBlock(m_current->from).blockNumber();
        const int lastBlock = document.findBlock(m_current->to).blockNumber();
        if (lastBlock < first || firstBlock > last)
            return;
        TColorMemo::TTextMark mark;
        mark.Position = m_current->from;
        mark.Length = m_current->to - m_current->from;
        mark.Color = highlightColor();
        mark.Look = TColorMemo::TMarkLook::Highlight;
        marks.push_back(mark);
        if (m_word) { // painted after the sentence's band, so over it
            mark.Position = m_word->first;
            mark.Length = m_word->second - m_word->first;
            mark.Color = wordColor();
            marks.push_back(mark);
        }
    });
}

ReadingFollower::~ReadingFollower()
{
    m_engine.reader.OnSentenceQueued = nullptr;
    m_engine.hub.OnRequestComplete = nullptr;
    m_engine.hub.OnWordSpoken = nullptr;
}

std::optional<std::pair<int, int>> ReadingFollower::spokenWord() const
{
    return m_word;
}

std::optional<std::pair<int, int>> ReadingFollower::highlighted() const
{
    if (!m_current)
        return std::nullopt;
    return std::make_pair(m_current->from, m_current->to);
}

int ReadingFollower::documentPosition(size_t offset)
{
    // The reader's text is the memo's lines in UTF-8, each followed by CR LF. Sentences come in
    // order, so the walk goes on from the line found last; the text may have changed since, so
    // that line must still be where it was.
    QTextBlock block = m_memo.document()->begin();
    size_t start = 0;
    if (m_walk.block.isValid() && m_walk.block.blockNumber() == m_walk.number
        && offset >= m_walk.start) {
        block = m_walk.block;
        start = m_walk.start;
    }
    for (; block.isValid(); block = block.next()) {
        const QByteArray utf8 = block.text().toUtf8();
        const size_t end = start + size_t(utf8.size());
        m_walk = { block, block.blockNumber(), start };
        if (offset <= end || !block.next().isValid()) {
            const qsizetype within
                = qsizetype(std::min(offset - std::min(offset, start), size_t(utf8.size())));
            return block.position() + int(QString::fromUtf8(utf8.left(within)).size());
        }
        start = end + 2;
        if (offset < start) // inside the line break
            return block.position() + int(block.text().size());
    }
    return 0;
}

void ReadingFollower::queued(const StoryReader::QueuedSentence &sentence)
{
    Sentence entry { sentence.request, documentPosition(sentence.from),
        documentPosition(sentence.to), {} };
    // A character of several bytes ends where its last byte does.
    entry.to = std::max(entry.to, entry.from + 1);
    entry.words.reserve(sentence.words.size());
    for (const auto &[from, to] : sentence.words) {
        const int start = documentPosition(from);
        entry.words.push_back({ start, std::max(documentPosition(to), start + 1) });
    }
    m_queue.push_back(entry);
    if (m_queue.size() == 1 && !over(sentence.request))
        show(m_queue.front());
}

void ReadingFollower::completed(const RequestPtr &request)
{
    const auto done = std::find_if(m_queue.begin(), m_queue.end(),
        [&request](const Sentence &sentence) { return sentence.request == request; });
    if (done == m_queue.end())
        return; // not a sentence: a gesture, a sound, a move
    // Requests end in the order they were queued: the ones before it are over too.
    m_queue.erase(m_queue.begin(), done + 1);
    while (!m_queue.empty() && over(m_queue.front().request))
        m_queue.pop_front();
    if (!m_queue.empty()) {
        show(m_queue.front());
        return;
    }
    // The reading is over or was stopped: the caret waits where the voice was.
    setWord(std::nullopt);
    if (m_current) {
        QTextCursor caret(m_memo.document());
        caret.setPosition(std::min(m_current->from, m_memo.document()->characterCount() - 1));
        m_memo.setTextCursor(caret);
        m_current.reset();
        m_memo.viewport()->update();
        Q_EMIT highlightChanged();
    }
}

void ReadingFollower::wordSpoken(const RequestPtr &request, const std::string &shownText, int from)
{
    if (!m_current || m_current->request != request)
        return; // not the sentence shown: a sound, a line typed into the character window
    // The voice counts the words of the text as the balloon shows it, as the reader did.
    int index = -1;
    bool blankBefore = true;
    const size_t end = std::min(shownText.size(), size_t(std::max(from, 0)) + 1);
    for (size_t i = 0; i < end; ++i) {
        const char c = shownText[i];
        const bool blank = c == ' ' || c == '\r' || c == '\n' || c == '\t';
        if (!blank && blankBefore)
            ++index;
        blankBefore = blank;
    }
    if (index >= 0 && size_t(index) < m_current->words.size())
        setWord(m_current->words[size_t(index)]);
}

void ReadingFollower::setWord(std::optional<std::pair<int, int>> word)
{
    if (word == m_word)
        return;
    m_word = word;
    m_memo.viewport()->update();
    Q_EMIT spokenWordChanged();
}

void ReadingFollower::show(const Sentence &sentence)
{
    setWord(std::nullopt);
    m_current = sentence;
    // Keep the sentence in view: when its first line is out of sight, bring it to the middle.
    const int block = m_memo.document()->findBlock(sentence.from).blockNumber();
    QScrollBar *bar = m_memo.verticalScrollBar();
    const int lines = std::max(1, m_memo.viewport()->height() / m_memo.fontMetrics().lineSpacing());
    if (block < bar->value() || block >= bar->value() + lines - 1)
        bar->setValue(std::max(0, block - lines / 2));
    m_memo.viewport()->update();
    Q_EMIT highlightChanged();
}

} // namespace storvane
