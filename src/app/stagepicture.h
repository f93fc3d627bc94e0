#pragma once

#include "stage/balloonpicture.h"
#include "stage/characterfiles.h"

#include <QColor>
#include <QImage>
#include <QSize>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace storvane {

class FrameRenderer;
class SimAgentControl;
class SimCharacter;
struct SimActivity;

/** What lies behind the characters of a video picture. */
struct StageBackground
{
    enum class Kind { Colour, Image, Transparent };
    Kind kind = Kind::Colour;
    /** A green that keying tools take out cleanly. */
    QColor colour { 0, 177, 64 };
    QImage image;
};

/** The animation frame and mouth a character shows at a moment. */
struct StagePose
{
    int animation = -1; // -1: nothing to draw
    int frame = 0;
    MouthShape mouth = MouthShape::Closed;
};

/**
 * Picks the frame a character shows while doing activity at nowMs: the
 * state's animation (showing, hiding, speaking, moving) or the one played,
 * run through its frames by their lengths, and the rest pose between
 * requests. While it speaks words the mouth moves from the speech's first
 * moment.
 */
StagePose PoseAt(const CharacterModel &model, const SimActivity &activity, int64_t nowMs);

/** The part of a speech's text the balloon shows at nowMs (tags taken out, whole words). */
std::string BalloonTextAt(const SimActivity &activity, int64_t nowMs, bool autoPace);

/**
 * Paints the desktop of an offline reading, scaled to a picture: every
 * visible character at its place and size, with its current frame and
 * mouth, and the word balloon of each speaking one, over a background.
 * The characters are drawn by FrameRenderer and the balloons by
 * BalloonPicture, as in the live windows.
 */
class StagePicture
{
public:
    StagePicture(QSize picture, QSize screen, StageBackground background);
    ~StagePicture();

    /**
     * The picture of the stage at nowMs, premultiplied ARGB. changed (when
     * given) tells whether it differs from the picture drawn before.
     */
    const QImage &draw(const SimAgentControl &characters, int64_t nowMs, bool *changed = nullptr);

private:
    struct Actor;
    Actor &actorFor(const std::string &id, const SimCharacter &character);
    std::shared_ptr<const CharacterModel> model(const std::string &file);

    QSize m_size;
    QSize m_screen;
    double m_sx;
    double m_sy;
    StageBackground m_background;
    QImage m_backdrop; // the background at the picture's size
    QImage m_picture;
    CharacterLoaders m_loaders;
    std::map<std::string, std::shared_ptr<const CharacterModel>> m_models; // by file
    std::map<std::string, std::unique_ptr<Actor>> m_actors; // by character id
    /** What the last picture showed: the same again is not drawn again. */
    std::string m_shown;
    bool m_drawn = false;
};

} // namespace storvane
