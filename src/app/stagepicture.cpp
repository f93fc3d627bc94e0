#include "app/stagepicture.h"

#include "sim/simagent.h"
#include "stage/classiccharacterloader.h"
#include "stage/framerenderer.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace storvane {

namespace {

int firstOfState(const CharacterModel &model, const char *state)
{
    const auto found = model.stateAnimations(state);
    return found.empty() ? -1 : found.front();
}

/** The frame elapsedMs into the animation; looping ones start over, the others hold their last. */
int frameAt(const CharacterAnimation &animation, int64_t elapsedMs, bool loop)
{
    const int count = int(animation.frames.size());
    if (count == 0)
        return 0;
    int64_t total = 0;
    for (const auto &frame : animation.frames)
        total += std::max(1, frame.durationMs);
    if (loop)
        elapsedMs %= total;
    for (int i = 0; i < count; ++i) {
        elapsedMs -= std::max(1, animation.frames[size_t(i)].durationMs);
        if (elapsedMs < 0)
            return i;
    }
    return count - 1;
}

/** The text the words come from, without the speech tags (\Pau=100\ and the like). */
std::string withoutTags(const std::string &text)
{
    std::string plain;
    bool inTag = false;
    for (char c : text) {
        if (c == '\\')
            inTag = !inTag;
        else if (!inTag)
            plain += c;
    }
    return plain;
}

bool blank(const std::string &text)
{
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); });
}

} // namespace

StagePose PoseAt(const CharacterModel &model, const SimActivity &activity, int64_t nowMs)
{
    StagePose pose;
    if (model.animations.empty())
        return pose;
    int rest = firstOfState(model, CharacterStates::RestPose);
    if (rest < 0)
        rest = 0;
    int animation = rest;
    bool loop = false;
    const int64_t elapsed = std::max<int64_t>(0, nowMs - activity.startMs);
    if (activity.active) {
        switch (activity.kind) {
        case RequestKind::Show:
            animation = firstOfState(model, CharacterStates::Showing);
            break;
        case RequestKind::Hide:
            animation = firstOfState(model, CharacterStates::Hiding);
            break;
        case RequestKind::Play:
            animation = model.findAnimation(activity.animation);
            break;
        case RequestKind::Speak:
            animation = firstOfState(model, CharacterStates::Speaking);
            loop = true;
            break;
        case RequestKind::Move: {
            const int dx = activity.toX - activity.fromX, dy = activity.toY - activity.fromY;
            const char *state = std::abs(dx) >= std::abs(dy)
                ? (dx < 0 ? CharacterStates::MovingLeft : CharacterStates::MovingRight)
                : (dy < 0 ? CharacterStates::MovingUp : CharacterStates::MovingDown);
            animation = (dx || dy) && activity.lengthMs > 0 ? firstOfState(model, state) : rest;
            loop = true;
            break;
        }
        default:
            break;
        }
        if (animation < 0)
            animation = rest;
    }
    pose.animation = animation;
    pose.frame = animation == rest && !activity.active
        ? 0
        : frameAt(model.animations[size_t(animation)], elapsed, loop);
    const auto &frames = model.animations[size_t(animation)].frames;
    const bool speaking = activity.active && activity.kind == RequestKind::Speak
        && activity.url.empty() && !blank(withoutTags(activity.text))
        && (activity.lengthMs < 0 || elapsed < activity.lengthMs);
    if (speaking && !frames.empty() && frames[size_t(pose.frame)].canTalk()) {
        // Open from the speech's first moment, then through the shapes a voice makes.
        static constexpr MouthShape kCycle[] = { MouthShape::Wide2, MouthShape::Medium,
            MouthShape::Wide3, MouthShape::Narrow, MouthShape::Wide1, MouthShape::Closed };
        pose.mouth = kCycle[(elapsed / 90) % std::size(kCycle)];
    }
    return pose;
}

std::string BalloonTextAt(const SimActivity &activity, int64_t nowMs, bool autoPace)
{
    if (!activity.active || activity.kind != RequestKind::Speak || !activity.url.empty())
        return {};
    const std::string text = withoutTags(activity.text);
    if (blank(text))
        return {};
    if (!autoPace || activity.lengthMs <= 0)
        return text;
    // The words come at an even pace over the speech, each one whole.
    const double share
        = double(std::max<int64_t>(0, nowMs - activity.startMs)) / double(activity.lengthMs);
    size_t shown = size_t(std::ceil(std::min(1.0, share) * double(text.size())));
    while (shown < text.size() && !std::isspace(static_cast<unsigned char>(text[shown])))
        ++shown;
    return text.substr(0, std::max<size_t>(shown, 1));
}

struct StagePicture::Actor
{
    const SimCharacter *character = nullptr;
    std::shared_ptr<const CharacterModel> model;
    std::unique_ptr<FrameRenderer> frames;
    BalloonPicture balloon;
};

StagePicture::StagePicture(QSize picture, QSize screen, StageBackground background)
    : m_size(picture)
    , m_screen(screen)
    , m_sx(double(picture.width()) / std::max(1, screen.width()))
    , m_sy(double(picture.height()) / std::max(1, screen.height()))
    , m_background(std::move(background))
    , m_picture(picture, QImage::Format_ARGB32_Premultiplied)
{
    AddClassicCharacterLoader(m_loaders);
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

std::shared_ptr<const CharacterModel> StagePicture::model(const std::string &file)
{
    auto found = m_models.find(file);
    if (found != m_models.end())
        return found->second;
    std::shared_ptr<const CharacterModel> loaded;
    try {
        if (!file.empty())
            loaded = std::make_shared<const CharacterModel>(m_loaders.load(file));
    } catch (const std::exception &) {
        // The reading has said so already; the character is simply not drawn.
    }
    m_models[file] = loaded;
    return loaded;
}

StagePicture::Actor &StagePicture::actorFor(const std::string &id, const SimCharacter &character)
{
    auto &actor = m_actors[id];
    if (!actor || actor->character != &character) {
        actor = std::make_unique<Actor>();
        actor->character = &character;
        actor->model = model(character.traitsNow().file);
        if (actor->model) {
            actor->frames = std::make_unique<FrameRenderer>(actor->model);
            if (actor->model->balloon)
                actor->balloon.setLook(*actor->model->balloon);
        }
    }
    return *actor;
}

const QImage &StagePicture::draw(const SimAgentControl &characters, int64_t nowMs, bool *changed)
{
    // First what shows, then the painting, only when that differs from the last picture.
    struct Shot
    {
        Actor *actor;
        QRect box; // on the screen
        QRect onPicture;
        StagePose pose;
        std::string balloon;
    };
    std::vector<Shot> shots;
    std::string shown;
    for (const auto &[id, character] : characters.characters()) {
        if (!character->loadedNow() || !character->visibleNow())
            continue;
        Shot shot;
        shot.actor = &actorFor(id, *character);
        const SimActivity &activity = character->activity();
        double x = character->leftNow(), y = character->topNow();
        if (activity.active && activity.kind == RequestKind::Move && activity.lengthMs > 0) {
            const double share = std::clamp(
                double(nowMs - activity.startMs) / double(activity.lengthMs), 0.0, 1.0);
            x = activity.fromX + (activity.toX - activity.fromX) * share;
            y = activity.fromY + (activity.toY - activity.fromY) * share;
        }
        shot.box = QRect(int(std::lround(x)), int(std::lround(y)), character->widthNow(),
            character->heightNow());
        shot.onPicture = QRect(QPoint(int(std::lround(shot.box.left() * m_sx)),
                                   int(std::lround(shot.box.top() * m_sy))),
            QSize(std::max(1, int(std::lround(shot.box.width() * m_sx))),
                std::max(1, int(std::lround(shot.box.height() * m_sy)))));
        if (shot.actor->frames)
            shot.pose = PoseAt(*shot.actor->model, activity, nowMs);
        const uint32_t style = character->balloonStyle();
        if (style & BalloonOn)
            shot.balloon = BalloonTextAt(activity, nowMs, style & BalloonAutoPace);
        shown += id + '\n' + std::to_string(shot.onPicture.x()) + ','
            + std::to_string(shot.onPicture.y()) + ',' + std::to_string(shot.onPicture.width())
            + ',' + std::to_string(shot.onPicture.height()) + ','
            + std::to_string(shot.pose.animation) + ',' + std::to_string(shot.pose.frame) + ','
            + std::to_string(int(shot.pose.mouth)) + '\n' + shot.balloon + '\n'
            + (shot.balloon.empty() ? std::string() : activity.text) + '\n';
        shots.push_back(std::move(shot));
    }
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
    for (const Shot &shot : shots) {
        if (!shot.actor->frames || shot.pose.animation < 0)
            continue;
        shot.actor->frames->setSize(shot.onPicture.size());
        painter.drawImage(shot.onPicture.topLeft(),
            shot.actor->frames->frame(shot.pose.animation, shot.pose.frame, shot.pose.mouth));
    }
    // Balloons over every character, drawn at the desktop's scale and shrunk with it.
    for (const Shot &shot : shots) {
        if (shot.balloon.empty())
            continue;
        BalloonPicture &balloon = shot.actor->balloon;
        const std::string whole = withoutTags(shot.actor->character->activity().text);
        balloon.setText(QString::fromStdString(whole),
            int(QString::fromStdString(shot.balloon).size()),
            shot.actor->character->balloonStyle() & BalloonSizeToText);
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
