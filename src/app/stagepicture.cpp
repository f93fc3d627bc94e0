/*
 * Renders the engine's visible characters and their word balloons into one fixed-size image,
 * mapping desktop coordinates onto the picture with the factors m_sx and m_sy. The constructor
 * paints the backdrop once. draw first builds a text key from every visible character's placement,
 * frame, mouth and balloon progress, and repaints only when that key differs from the one kept
 * from the last call. Each character's FrameRenderer and BalloonPicture live in an Actor that is
 * kept by id from one call to the next.
 */
#include "app/stagepicture.h"

#include "stage/agentcharacter.h"
#include "stage/agentengine.h"
#include "stage/framerenderer.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace storvane {

struct StagePicture::Actor
{
    const AgentCharacter *character = nullptr;
    std::unique_ptr<FrameRenderer> frames;
    BalloonPicture balloon;
};

// m_sx and m_sy turn desktop pixels into picture pixels, and a screen with zero width or height
// counts as 1 so the division stays defined; a 1920x1080 screen on a 1280x720 picture gives 2/3 on
// both axes.
StagePicture::StagePicture(QSize picture, QSize screen, StageBackground background)
    : m_size(picture)
    , m_screen(screen)
    , m_sx(double(picture.width()) / std::max(1, screen.width()))
    , m_sy(double(picture.height()) / std::max(1, screen.height()))
    , m_background(std::move(background))
    , m_picture(picture, QImage::Format_ARGB32_Premultiplied)
{
    m_backdrop = QImage(picture, QImage::Format_ARGB32_Premultiplied);
    switch (m_background.kind) {
    case StageBackground::Kind::Colour:
        m_backdrop.fill(m_background.colour);
        break;
    case StageBackground::Kind::Transparent:
        m_backdrop.fill(Qt::transparent);
        break;
    case StageBackground::Kind::Image: {
        // Scaled to cover the whole picture, its middle kept.
        m_backdrop.fill(Qt::black);
        // For example, a 400x300 image on a 1280x720 picture grows by max(3.2, 2.4) to 1280x960
        // and is drawn at (0, -120), which cuts 120 rows from the top and from the bottom; the
        // black shows through any transparent part.
        const QImage scaled = m_background.image.scaled(
            picture, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        QPainter painter(&m_backdrop);
        painter.drawImage((picture.width() - scaled.width()) / 2,
            (picture.height() - scaled.height()) / 2, scaled);
        break;
    }
    }
}

StagePicture::~StagePicture() = default;

StagePicture::Actor &StagePicture::actorFor(const std::string &id, const AgentCharacter &character)
{
    // operator[] inserts an empty pointer for an id not seen before, which the test below then
    // fills.
    auto &actor = m_actors[id];
    if (!actor || actor->character != &character) {
        // A character loaded again under the same identifier may be another one.
        actor = std::make_unique<Actor>();
        actor->character = &character;
        // The renderer works from the character's shared model, and draw sets its size each time;
        // a model without a balloon leaves the BalloonPicture's look unset.
        actor->frames = std::make_unique<FrameRenderer>(character.sharedModel());
        if (character.model().balloon)
            actor->balloon.setLook(*character.model().balloon);
    }
    return *actor;
}

const QImage &StagePicture::draw(const AgentEngine &characters, bool *changed)
{
    // First what shows, then the painting, only when that differs from the last picture.
    struct Shot
    {
        Actor *actor;
        const AgentCharacter *character;
        QRect box; // on the screen
        QRect onPicture;
    };
    std::vector<Shot> shots;
    std::string shown;
    // Each visible character adds its id and its picture rectangle, animation, frame and mouth to
    // the key, such as "ann\n10,20,64,80,3,7,0\n", and, while a balloon shows, the bytes said so
    // far, the size-to-text flag and the whole text.
    for (const auto &[id, character] : characters.characters()) {
        if (!character->visibleNow())
            continue;
        Shot shot;
        shot.actor = &actorFor(id, *character);
        shot.character = character.get();
        shot.box = character->box();
        // Corner and size are scaled and rounded separately, with at least one pixel each way; a
        // 100x120 box at (300,150) at 2/3 becomes 67x80 at (200,100).
        shot.onPicture = QRect(QPoint(int(std::lround(shot.box.left() * m_sx)),
                                   int(std::lround(shot.box.top() * m_sy))),
            QSize(std::max(1, int(std::lround(shot.box.width() * m_sx))),
                std::max(1, int(std::lround(shot.box.height() * m_sy)))));
        const BalloonShown &balloon = character->balloonShown();
        shown += id + '\n' + std::to_string(shot.onPicture.x()) + ','
            + std::to_string(shot.onPicture.y()) + ',' + std::to_string(shot.onPicture.width())
            + ',' + std::to_string(shot.onPicture.height()) + ','
            + std::to_string(character->player().animation()) + ','
            + std::to_string(character->player().frameIndex()) + ','
            + std::to_string(int(character->mouth())) + '\n';
        if (balloon.visible)
            shown += std::to_string(balloon.shownBytes) + ',' + std::to_string(balloon.sizeToText)
                + ',' + balloon.text + '\n';
        shots.push_back(shot);
    }
    // m_drawn makes the first call paint even when no character is visible and the key is as empty
    // as the initial m_shown.
    const bool same = m_drawn && shown == m_shown;
    if (changed)
        *changed = !same;
    if (same)
        return m_picture;
    m_shown = std::move(shown);
    m_drawn = true;

    m_picture = m_backdrop; // shared until painted on, then copied once
    QPainter painter(&m_picture);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Characters are painted in the engine's order, so later ones cover earlier ones; one with no
    // animation still counts in the key and may have a balloon, but gets no frame.
    for (const Shot &shot : shots) {
        const AnimationPlayer &player = shot.character->player();
        if (player.animation() < 0)
            continue;
        shot.actor->frames->setSize(shot.onPicture.size());
        painter.drawImage(shot.onPicture.topLeft(),
            shot.actor->frames->frame(
                player.animation(), player.frameIndex(), shot.character->mouth()));
    }
    // Balloons over every character, laid out at the desktop's scale and shrunk with it.
    for (const Shot &shot : shots) {
        const BalloonShown &shown = shot.character->balloonShown();
        if (!shown.visible)
            continue;
        BalloonPicture &balloon = shot.actor->balloon;
        // shownBytes counts UTF-8 bytes, and decoding only that prefix gives the length in QString
        // units that setText takes: "héllo" with 3 bytes shown gives 2.
        balloon.setText(QString::fromStdString(shown.text),
            int(QString::fromUtf8(shown.text.data(), shown.shownBytes).size()), shown.sizeToText);
        // The balloon is placed in desktop coordinates, against the character's screen box and the
        // whole screen, and only the painter's scale then shrinks it to the picture.
        balloon.placeNear(shot.box, QRect(QPoint(0, 0), m_screen));
        painter.save();
        painter.scale(m_sx, m_sy);
        painter.translate(balloon.topLeft());
        balloon.paint(painter);
        painter.restore();
    }
    return m_picture;
}

} // namespace storvane
