#pragma once

#include "colormemo/colormemo.h"
#include "engine/storyreader.h"

#include <QObject>
#include <QTextBlock>

#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace storvane {

class StoryEngine;

/**
 * Follows a reading of the editor's text in the memo: the sentence being
 * spoken has a band behind it and is kept in view, and the word being
 * spoken, where the voice tells its words, a stronger band inside it. The sentences are
 * queued faster than they are spoken; each is shown while its speech
 * request is the oldest one not yet done. When the last is done, or the
 * reading is stopped, the band goes and the caret is left at the start of
 * the sentence that was being spoken, so reading from the caret goes on
 * from there.
 */
class ReadingFollower : public QObject
{
    Q_OBJECT

public:
    ReadingFollower(TColorMemo &memo, StoryEngine &engine, QObject *parent = nullptr);
    ~ReadingFollower() override;

    /** The stretch of the document shown as being spoken, [from, to); nothing when none. */
    std::optional<std::pair<int, int>> highlighted() const;

    /** The word of that sentence shown as being spoken, [from, to); nothing when none. */
    std::optional<std::pair<int, int>> spokenWord() const;

    static QColor highlightColor() { return QColor(255, 200, 0, 90); }
    static QColor wordColor() { return QColor(255, 120, 0, 90); }

Q_SIGNALS:
    /** Another sentence is shown, or none is any more. */
    void highlightChanged();
    /** Another word is shown, or none is any more. */
    void spokenWordChanged();

private:
    struct Sentence
    {
        RequestPtr request;
        int from = 0; // document positions
        int to = 0;
        std::vector<std::pair<int, int>> words; // document positions, in spoken order
    };
    void queued(const StoryReader::QueuedSentence &sentence);
    void completed(const RequestPtr &request);
    void wordSpoken(const RequestPtr &request, const std::string &shownText, int from);
    void setWord(std::optional<std::pair<int, int>> word);
    void show(const Sentence &sentence);
    int documentPosition(size_t offset);

    TColorMemo &m_memo;
    StoryEngine &m_engine;
    std::deque<Sentence> m_queue;
    std::optional<Sentence> m_current;
    std::optional<std::pair<int, int>> m_word;
    /** The line where the last offset was found, and its offset in the reader's text. */
    struct Walk
    {
        QTextBlock block;
        int number = -1;
        size_t start = 0;
    } m_walk;
};

} // namespace storvane
