#pragma once

#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QString>
#include <QTextBlock>

#include <vector>

class QAbstractTextDocumentLayout;
class QTextDocument;

namespace storvane {

/**
 * What a colouring pass needs of each line of an editor's document: where
 * the line starts, its length, its text and, for lines in the view, the
 * height and visual lines of its layout.
 *
 * The lines one pass asked for are kept for the next while the text and the
 * layout stay, so a pass over an unchanged or scrolled view does not ask the
 * document again: the document's lookups grow with the length of the script,
 * a kept line does not. Any change of the document's text, a different
 * document or a different layout drops every kept line.
 */
class TLineCache
{
public:
    /** One visual line of a line: its bottom, from the line's top, and its first character. */
    struct Edge
    {
        qreal Bottom;
        int TextStart;
    };
    struct Line
    {
        int Position = 0;
        int Length = 0; // with its line break
        QString Text;
        qreal Height = 0; // with geometry only
        std::vector<Edge> Edges; // with geometry only
    };
    /** Everything the kept lines depend on besides the document's text. */
    struct Layout
    {
        int BlockCount = 0;
        int ViewWidth = 0;
        QPlainTextEdit::LineWrapMode WrapMode = QPlainTextEdit::WidgetWidth;
        qreal TabStop = 0;
        bool operator==(const Layout &) const = default;
    };

    TLineCache() = default;
    TLineCache(const TLineCache &) = delete;
    TLineCache &operator=(const TLineCache &) = delete;
    ~TLineCache();

    /** Drops every kept line, for changes the layout does not show (font, style). */
    void Forget() { m_stale = true; }

    /**
     * Starts a pass over the document's lines from line startNumber on.
     * known is a block of the document whose number the pass will ask for
     * (the view's first), which saves a search for it.
     */
    void BeginPass(
        QTextDocument &document, const Layout &layout, int startNumber, const QTextBlock &known);
    /**
     * Line number of the pass (at least its start), with its geometry when
     * asked. The reference stays valid until the next call.
     */
    const Line &At(int number, bool geometry);
    /** Keeps the lines of this pass for the next one. */
    void EndPass();

private:
    struct Slot
    {
        bool Known = false;
        bool HasGeometry = false;
        Line Data;
    };

    void Follow(QTextDocument &document);
    QTextBlock BlockAt(int number);

    QPointer<QTextDocument> m_document;
    QMetaObject::Connection m_watch;
    bool m_stale = true;
    Layout m_layout;
    std::vector<Slot> m_kept; // by line number from m_keptFirst
    int m_keptFirst = 0;
    std::vector<Slot> m_pass; // by line number from m_passFirst
    int m_passFirst = 0;

    // The document is asked only for lines the last pass did not keep;
    // walking on from the previous block is cheap, finding one by number is not.
    const QAbstractTextDocumentLayout *m_documentLayout = nullptr;
    QTextBlock m_known;
    int m_knownNumber = -1;
    QTextBlock m_walker;
    int m_walkerNumber = -1;
};

} // namespace storvane
