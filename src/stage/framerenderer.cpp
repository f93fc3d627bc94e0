/*
 * Renders a character model's frames as images at one chosen size, with two levels of caching.
 * image() rasterizes each source image, SVG or bitmap, once per size onto a character-sized canvas
 * and keeps only its visible rectangle plus that rectangle's offset. drawLayer places such a piece
 * at the layer's position scaled from model units, and frame() composes a frame's layers and
 * optional mouth overlay, keeping the result in a cache bounded by bytes. setSize empties both
 * levels so no picture of another size is reused.
 */
#include "stage/framerenderer.h"

#include <QPainter>
#include <QSvgRenderer>

namespace storvane {

namespace {

/** The smallest rectangle holding every pixel that is not fully transparent. */
QRect visibleRect(const QImage &image)
{
    // An inverted box: any visible pixel shrinks top and left and grows bottom and right, so
    // bottom still below 0 afterwards means no visible pixel was found.
    int top = image.height(), bottom = -1, left = image.width(), right = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) == 0)
                continue;
            top = std::min(top, y);
            // Rows are scanned top to bottom, so the last row holding a visible pixel is the
            // bottom.
            bottom = y;
            left = std::min(left, x);
            right = std::max(right, x);
        }
    }
    if (bottom < 0)
        return {};
    // A QRect built from two corners includes both, so a single visible pixel at (5, 7) gives a 1
    // × 1 rectangle.
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace

FrameRenderer::FrameRenderer(std::shared_ptr<const CharacterModel> model)
    : m_model(std::move(model))
    , m_size(m_model->width, m_model->height)
{
    m_images.resize(m_model->images.size());
    m_svg.resize(m_model->images.size());
    // Each insert passes the image's byte size as its cost, so about 48 MiB of composed frames
    // stay; beyond that QCache drops the least recently used.
    m_frames.setMaxCost(48 * 1024 * 1024); // bytes of composed frames kept
}

FrameRenderer::~FrameRenderer() = default;

void FrameRenderer::setSize(QSize size)
{
    // A zero or negative size is raised to at least 1 pixel each way.
    size = size.expandedTo(QSize(1, 1));
    if (size == m_size)
        return;
    m_size = size;
    for (auto &image : m_images)
        image.reset();
    m_frames.clear();
    m_imagesRendered = 0;
}

const FrameRenderer::Rendered &FrameRenderer::image(int index)
{
    // index is not range-checked here; drawLayer checks it before calling.
    auto &slot = m_images[size_t(index)];
    if (slot)
        return *slot;
    slot = std::make_unique<Rendered>();
    const CharacterImage &source = m_model->images[size_t(index)];
    // Each image is drawn on a canvas the size of the whole character, so the trimmed offset keeps
    // its place within the character.
    QImage full(m_size, QImage::Format_ARGB32_Premultiplied);
    full.fill(Qt::transparent);
    {
        QPainter painter(&full);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (source.kind == CharacterImage::Kind::Svg) {
            auto &svg = m_svg[size_t(index)];
            if (!svg)
                svg = std::make_unique<QSvgRenderer>(QByteArray::fromStdString(source.svg));
            // The SVG is stretched over the whole canvas, mapping its own view onto the
            // character's current size.
            svg->render(&painter, QRectF(QPointF(0, 0), QSizeF(m_size)));
        } else if (source.width > 0 && source.height > 0) {
            const size_t count = size_t(source.width) * size_t(source.height);
            // Decoded on first use and dropped after drawing: the trimmed result is kept.
            std::vector<uint32_t> decoded;
            const std::vector<uint32_t> *pixels = &source.pixels;
            // Pixels missing from the model are decoded through decodePixels; a failed decode or
            // too few pixels leaves the canvas empty and the image renders as nothing.
            if (source.pixels.empty() && source.decodePixels && source.decodePixels(decoded))
                pixels = &decoded;
            if (pixels->size() >= count)
                drawBitmap(painter, source, pixels->data());
        }
    }
    ++m_imagesRendered;
    const QRect visible = visibleRect(full);
    slot->offset = visible.topLeft();
    // A fully transparent image keeps a null picture, which drawLayer skips.
    slot->image = visible.isEmpty() ? QImage() : full.copy(visible);
    return *slot;
}

void FrameRenderer::drawBitmap(
    QPainter &painter, const CharacterImage &source, const uint32_t *pixels)
{
    const QImage bitmap(reinterpret_cast<const uchar *>(pixels), source.width, source.height,
        source.width * 4, QImage::Format_ARGB32_Premultiplied);
    // Scale from model units to the current size: a 128-wide model shown 256 wide gives sx = 2, so
    // a 40-pixel-wide bitmap is drawn 80 wide.
    const double sx = double(m_size.width()) / m_model->width;
    const double sy = double(m_size.height()) / m_model->height;
    painter.drawImage(QRectF(0, 0, source.width * sx, source.height * sy), bitmap);
}

void FrameRenderer::drawLayer(QPainter &painter, const FrameLayer &layer)
{
    if (layer.image < 0 || layer.image >= int(m_images.size()))
        return;
    const Rendered &rendered = image(layer.image);
    if (rendered.image.isNull())
        return;
    const double sx = double(m_size.width()) / m_model->width;
    const double sy = double(m_size.height()) / m_model->height;
    // The layer's model position is scaled and rounded, then added to the trimmed offset, so the
    // piece lands where the untrimmed image would have.
    painter.drawImage(
        rendered.offset + QPoint(qRound(layer.x * sx), qRound(layer.y * sy)), rendered.image);
}

QImage FrameRenderer::frame(int animation, int frameIndex, MouthShape mouth)
{
    if (animation < 0 || animation >= int(m_model->animations.size()))
        return {};
    const auto &frames = m_model->animations[size_t(animation)].frames;
    if (frameIndex < 0 || frameIndex >= int(frames.size()))
        return {};
    // The key packs the animation above bit 16 and the frame below it, e.g. animation 3, frame 5
    // gives 0x30005; keys stay distinct while frame indices are below 65536.
    return frame(frames[size_t(frameIndex)], (animation << 16) | frameIndex, mouth);
}

QImage FrameRenderer::frame(const AnimationFrame &frame, int key, MouthShape mouth)
{
    // A missing mouth shape falls back to the closed one, then to none.
    const FrameLayer *overlay = nullptr;
    if (frame.mouths[size_t(MouthIndex(mouth))])
        overlay = &*frame.mouths[size_t(MouthIndex(mouth))];
    else if (frame.mouths[size_t(MouthIndex(MouthShape::Closed))])
        overlay = &*frame.mouths[size_t(MouthIndex(MouthShape::Closed))];
    // The low four bits hold the mouth: 0 without an overlay, otherwise MouthIndex of the
    // requested mouth plus 1, even when the Closed shape stands in for it.
    const qint64 cacheKey = (qint64(key) << 4) | (overlay ? MouthIndex(mouth) + 1 : 0);
    if (QImage *kept = m_frames.object(cacheKey))
        return *kept;

    QImage composed(m_size, QImage::Format_ARGB32_Premultiplied);
    composed.fill(Qt::transparent);
    {
        QPainter painter(&composed);
        // An overlay that replaces the top layer is drawn in its place.
        const size_t shown = overlay && overlay->replacesTop && !frame.layers.empty()
            ? frame.layers.size() - 1
            : frame.layers.size();
        for (size_t i = 0; i < shown; ++i)
            drawLayer(painter, frame.layers[i]);
        if (overlay)
            drawLayer(painter, *overlay);
    }
    // The cache owns a heap copy; the returned image shares its pixel data.
    m_frames.insert(cacheKey, new QImage(composed), int(composed.sizeInBytes()));
    return composed;
}

} // namespace storvane
