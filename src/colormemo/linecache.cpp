/*
 * Keeps per-line data of a QTextDocument from one colouring pass to the next. Follow marks
 * everything stale on any contentsChange. BeginPass drops the kept lines when they are stale or
 * the layout differs, and At fills the pass's slots from kept ones or from the document on demand.
 * EndPass hands the pass's slots over as the kept ones. Calls go BeginPass, then any number of At,
 * then EndPass.
 */
#include "colormemo/linecache.h"

#include <QAbstractTextDocumentLayout>
#include <QTextDocument>
#include <QTextLayout>

namespace storvane {

TLineCache::~TLineCache()
{
    // The lambda captures this, so the connection must not outlive the cache.
    QObject::disconnect(m_watch);
}

void TLineCache::Follow(QTextDocument &document)
{
    if (&document == m_document)
        return;
    QObject::disconnect(m_watch);
    m_document = &document;
    // Told of every change at once, before the editor's own signals.
    m_watch = QObject::connect(
        &document, &QTextDocument::contentsChange, [this](int, int, int) { m_stale = true; });
    m_stale = true;
}

void TLineCache::BeginPass(
    QTextDocument &document, const Layout &layout, int startNumber, const QTextBlock &known)
{
    Follow(document);
    if (m_stale || !(layout == m_layout)) {
        m_kept.clear();
        m_layout = layout;
        m_stale = false;
    }
    m_pass.clear();
    m_passFirst = startNumber;
    m_documentLayout = document.documentLayout();
    m_known = known;
    m_knownNumber = known.blockNumber();
    m_walker = QTextBlock();
    m_walkerNumber = -1;
}

QTextBlock TLineCache::BlockAt(int number)
{
    if (number != m_walkerNumber) {
        if (m_walker.isValid() && number == m_walkerNumber + 1)
            m_walker = m_walker.next();
        else
            m_walker = number == m_knownNumber ? m_known : m_document->findBlockByNumber(number);
        m_walkerNumber = number;
    }
    return m_walker;
}

const TLineCache::Line &TLineCache::At(int number, bool geometry)
{
    const size_t index = size_t(number - m_passFirst);
    while (m_pass.size() <= index) {
        const long long kept = (long long)m_passFirst + (long long)m_pass.size() - m_keptFirst;
        m_pass.emplace_back();
        if (kept >= 0 && kept < (long long)m_kept.size())
            m_pass.back() = std::move(m_kept[size_t(kept)]);
    }
    Slot &slot = m_pass[index];
    Line &line = slot.Data;
    if (!slot.Known) {
        const QTextBlock block = BlockAt(number);
        line.Position = block.position();
        line.Length = block.length();
        line.Text = block.text();
        slot.Known = true;
    }
    // Geometry is fetched apart from the text, so a line asked for without geometry never needs
    // its layout.
    if (geometry && !slot.HasGeometry) {
        const QTextBlock block = BlockAt(number);
        line.Height = m_documentLayout->blockBoundingRect(block).height();
        const QTextLayout *layout = block.layout();
        line.Edges.clear();
        for (int k = 0; k < layout->lineCount(); ++k) {
            const QTextLine visual = layout->lineAt(k);
            line.Edges.push_back({ visual.y() + visual.height(), visual.textStart() });
        }
        slot.HasGeometry = true;
    }
    return line;
}

void TLineCache::EndPass()
{
    // The old kept slots move to m_pass, which the next BeginPass clears; the block handles are
    // reset so the next pass cannot walk on from a block of this one.
    m_kept.swap(m_pass);
    m_keptFirst = m_passFirst;
    m_known = QTextBlock();
    m_walker = QTextBlock();
    m_walkerNumber = -1;
}

} // namespace storvane
