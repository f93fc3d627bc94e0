#pragma once

#include "stagemodel/charactermodel.h"

#include <QCache>
#include <QImage>
#include <QPixmap>
#include <QSize>

#include <memory>
#include <vector>

class QSvgRenderer;

namespace storvane {

/**
 * Draws a character's frames at its current on-screen size. Each image is
 * rendered once per size and kept, trimmed to its visible part; composed
 * frames are kept too, so showing a frame again costs one copy.
 */
class FrameRenderer
{
public:
    explicit FrameRenderer(std::shared_ptr<const CharacterModel> model);
    ~FrameRenderer();

    /** Changing the size drops every kept picture. */
    void setSize(QSize size);
    QSize size() const { return m_size; }

    /** The frame with the given mouth drawn (Closed when the frame cannot talk otherwise). */
    QImage frame(int animation, int frameIndex, MouthShape mouth);
    QImage frame(const AnimationFrame &frame, int key, MouthShape mouth);

    /** How many images have been rendered from their source since the last size change. */
    int imagesRendered() const { return m_imagesRendered; }

private:
    struct Rendered
    {
        QImage image; // trimmed
        QPoint offset;
    };
    const Rendered &image(int index);
    void drawLayer(class QPainter &painter, const FrameLayer &layer);
    void drawBitmap(class QPainter &painter, const CharacterImage &source, const uint32_t *pixels);

    std::shared_ptr<const CharacterModel> m_model;
    QSize m_size;
    std::vector<std::unique_ptr<Rendered>> m_images;
    std::vector<std::unique_ptr<QSvgRenderer>> m_svg;
    QCache<qint64, QImage> m_frames;
    int m_imagesRendered = 0;
};

} // namespace storvane
