/*
 * Lays out and draws a speech balloon. setLook and setFont choose its colours, font and line and
 * width limits, and setText measures the text and fixes the balloon's size. placeNear then uses
 * that size to choose the screen position and tail direction, and paint draws the result with the
 * top-left corner at the origin. The size is recomputed only when the text or sizing mode changes,
 * so revealing more of the same text never resizes the box.
 */
#include "stage/balloonpicture.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace storvane {

namespace {
constexpr int kPad = 8;
constexpr int kTail = 12;
} // namespace

QString BalloonPicture::showable(const QString &text) const
{
    // No character is narrower than a pixel, so no line of the box holds more than its width.
    return text.left(qsizetype(m_maxLines + 1) * m_maxTextWidth);
}

// Measures the wrapped text in a 10000-pixel-tall box, then caps the height at m_maxLines lines.
// With 16-pixel line spacing and six lines, fixed mode gives 240 by 32 for one line and 240 by 96
// for a long speech. Fitted to the text, the width is at least 24.
QSize BalloonPicture::textArea() const
{
    const QFontMetrics metrics(m_font);
    const int width = m_maxTextWidth;
    QRect bounds
        = metrics.boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, showable(m_text));
    const int maxHeight = metrics.lineSpacing() * m_maxLines;
    if (!m_sizeToText)
        return QSize(m_maxTextWidth,
            std::min(std::max(bounds.height(), metrics.lineSpacing() * 2), maxHeight));
    return QSize(std::max(bounds.width(), 24), std::min(bounds.height(), maxHeight));
}

void BalloonPicture::setFont(const QFont &font)
{
    m_font = font;
    m_text.clear(); // the next text sizes the box with the new font
}

void BalloonPicture::setLook(const BalloonLook &look)
{
    // Alpha is forced to opaque, so a look supplies only 24-bit colours.
    const auto colour = [](uint32_t rgb) { return QColor::fromRgb(QRgb(0xFF000000u | rgb)); };
    m_textColor = colour(look.text);
    m_fill = colour(look.fill);
    m_border = colour(look.border);
    QFont font = m_font;
    if (!look.fontFamily.empty())
        font.setFamily(QString::fromStdString(look.fontFamily));
    if (look.fontPixels > 0)
        font.setPixelSize(std::clamp(look.fontPixels, 6, 72));
    font.setBold(look.bold);
    font.setItalic(look.italic);
    setFont(font);
    if (look.lines > 0)
        m_maxLines = std::clamp(look.lines, 1, 20);
    // For example, a 7-pixel average character and 30 characters a line give 210 pixels, kept
    // within 80 to 800.
    if (look.charsPerLine > 0)
        m_maxTextWidth
            = std::clamp(QFontMetrics(font).averageCharWidth() * look.charsPerLine, 80, 800);
}

void BalloonPicture::setText(const QString &text, int shownLength, bool sizeToText)
{
    const bool newText = text != m_text || sizeToText != m_sizeToText;
    m_text = text;
    m_shown = std::clamp(shownLength, 0, int(text.size()));
    m_sizeToText = sizeToText;
    if (newText) {
        const QSize area = textArea();
        // This adds two pads, 2 pixels for the border and the tail's height, so a 240 by 32 text
        // area gives 258 by 62.
        m_size = QSize(area.width() + 2 * kPad + 2, area.height() + 2 * kPad + kTail + 2);
    }
}

void BalloonPicture::placeNear(const QRect &character, const QRect &screen)
{
    const int width = m_size.width();
    int x = character.center().x() - width / 2;
    // The max keeps the range valid when the balloon is wider than the screen, and then it is
    // pinned to the left edge.
    x = std::clamp(x, screen.left(), std::max(screen.left(), screen.right() - width));
    int y = character.top() - m_size.height();
    // Tail down means the balloon sits above the character. When that would cross the screen's
    // top, it goes below with the tail up.
    m_tailDown = y >= screen.top();
    if (!m_tailDown)
        y = character.bottom();
    // Kept on screen, though it then covers part of a character standing at the bottom edge.
    y = std::clamp(y, screen.top(), std::max(screen.top(), screen.bottom() - m_size.height()));
    // The tail stays 24 pixels from either end, clear of the rounded corners. For example, a
    // 258-wide balloon at x 0 over a character centred at 100 gets its tail at 100.
    m_tailX
        = std::clamp(character.center().x() - x, kTail * 2, std::max(kTail * 2, width - kTail * 2));
    m_topLeft = QPoint(x, y);
}

QRectF BalloonPicture::box() const
{
    const int boxTop = m_tailDown ? 1 : kTail + 1;
    return QRectF(1, boxTop, m_size.width() - 2, m_size.height() - kTail - 2);
}

QPainterPath BalloonPicture::outline() const
{
    const int height = m_size.height();
    const QRectF box = this->box();
    QPainterPath path;
    path.addRoundedRect(box, 10, 10);
    QPolygonF tail;
    // Each base point lies a pixel inside the box so the union leaves no seam. The tip sits 2
    // pixels left of m_tailX.
    if (m_tailDown)
        tail << QPointF(m_tailX - 8, box.bottom() - 1) << QPointF(m_tailX - 2, height - 1)
             << QPointF(m_tailX + 6, box.bottom() - 1);
    else
        tail << QPointF(m_tailX - 8, box.top() + 1) << QPointF(m_tailX - 2, 1)
             << QPointF(m_tailX + 6, box.top() + 1);
    QPainterPath tailPath;
    tailPath.addPolygon(tail);
    tailPath.closeSubpath();
    return path.united(tailPath);
}

void BalloonPicture::paint(QPainter &painter) const
{
    // save and restore hand the caller back its pen, brush, font and hints.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = this->box();
    const QPainterPath path = outline();
    painter.setPen(QPen(m_border, 1.5));
    painter.setBrush(m_fill);
    painter.drawPath(path);
    painter.setPen(m_textColor);
    painter.setFont(m_font);
    painter.drawText(box.adjusted(kPad, kPad, -kPad, -kPad), Qt::TextWordWrap | Qt::AlignLeft,
        showable(m_text.left(m_shown)));
    painter.restore();
}

} // namespace storvane
