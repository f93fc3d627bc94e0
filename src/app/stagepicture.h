#pragma once

#include "stage/balloonpicture.h"

#include <QColor>
#include <QImage>
#include <QSize>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace storvane {

class AgentCharacter;
class AgentEngine;
class FrameRenderer;

/** What lies behind the characters of a video picture. */
struct StageBackground
{
    enum class Kind { Colour, Image, Transparent };
    Kind kind = Kind::Colour;
    /** A green that keying tools take out cleanly. */
    QColor colour { 0, 177, 64 };
    QImage image;
};

/**
 * Paints the desktop of a reading, scaled to a picture: every visible
 * character of the engine at its place and size, with the frame and mouth
 * it shows now, and its word balloon as far as it has been said, over a
 * background. The characters are drawn by FrameRenderer and the balloons
 * by BalloonPicture, as in the live windows.
 */
class StagePicture
{
public:
    StagePicture(QSize picture, QSize screen, StageBackground background);
    ~StagePicture();

    /**
     * The picture of the stage as the characters stand now, premultiplied
     * ARGB. changed (when given) tells whether it differs from the picture
     * drawn before.
     */
    const QImage &draw(const AgentEngine &characters, bool *changed = nullptr);

private:
    struct Actor;
    Actor &actorFor(const std::string &id, const AgentCharacter &character);

    QSize m_size;
    QSize m_screen;
    double m_sx;
    double m_sy;
    StageBackground m_background;
    QImage m_backdrop; // the background at the picture's size
    QImage m_picture;
    std::map<std::string, std::unique_ptr<Actor>> m_actors; // by character id
    /** What the last picture showed: the same again is not drawn again. */
    std::string m_shown;
    bool m_drawn = false;
};

} // namespace storvane
