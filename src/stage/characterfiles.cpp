/*
 * Reads the program's own JSON character description into a CharacterModel and provides the
 * loaders that open, find and list character files. VpcCharacterLoader::parse checks the header,
 * size and voice and builds one SVG document per image. While a background task validates all
 * images together, ReadCharacterParts reads sounds, animations and states, and every failure
 * becomes an AgentError naming the file through Parser. CharacterLoaders picks a loader by file
 * extension and keeps the last few models in a process-wide cache keyed on the file's stat stamp.
 */
#include "stage/characterfiles.h"

#include "common/files.h"
#include "common/textroutines.h"
#include "seams/agentcontrol.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSvgRenderer>
#include <QXmlStreamReader>

#include <algorithm>
#include <chrono>
#include <deque>
#include <filesystem>
#include <future>
#include <mutex>
#include <optional>
#include <set>
#include <sys/stat.h>

namespace storvane {

namespace {

// Limits that keep a hostile or damaged file from asking for absurd amounts of memory.
constexpr int kMaxSide = 1024;
// These are counts of JSON entries, checked before anything is stored.
constexpr int kMaxImages = 8192;
constexpr int kMaxAnimations = 2048;
constexpr int kMaxFrames = 2048;
constexpr int kMaxLayers = 64;
// Frame durations are in milliseconds, so one frame lasts at most a minute.
constexpr int kMaxDurationMs = 60000;

/**
 * The last characters loaded, kept while their files stay as they were. One
 * file is often loaded several times in a row (checked, then used; listed,
 * then chosen), and an SVG character's images are each parsed to check them,
 * a large part of a short reading's time.
 */
class RecentCharacters
{
public:
    // A function-local static, built once on first use even when threads race, and shared by every
    // CharacterLoaders.
    static RecentCharacters &instance()
    {
        static RecentCharacters recent;
        return recent;
    }

    /** What a file is, as far as telling it changed goes. */
    struct Stamp
    {
        // Device and inode tell apart a different file put at the same path. ctime also moves when
        // mtime is set back, which mtime alone would miss.
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        int64_t modifiedNs = 0;
        int64_t changedNs = 0;
        bool operator==(const Stamp &) const = default;
    };

    /**
     * The file's stamp, when it can be trusted to show a change: not for a
     * file changed in the last seconds, which may change again within the
     * clock's resolution and keep its stamp.
     */
    static std::optional<Stamp> stampOf(const std::string &path)
    {
        struct stat st
        {
        };
        // A missing file, or anything but a regular file, gets no stamp and is loaded afresh each
        // time.
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            return std::nullopt;
        const auto ns
            = [](const timespec &t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; };
        const Stamp stamp { st.st_dev, st.st_ino, st.st_size, ns(st.st_mtim), ns(st.st_ctim) };
        const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::system_clock::now().time_since_epoch())
                                .count();
        constexpr int64_t kSettledNs = 2'000'000'000;
        // For example, a file written 1.5 seconds ago, or stamped in the future, gets no stamp and
        // is neither looked up nor kept.
        if (now - std::max(stamp.modifiedNs, stamp.changedNs) < kSettledNs)
            return std::nullopt;
        return stamp;
    }

    // Returns a copy of the kept model, so callers may change it freely.
    std::optional<CharacterModel> find(const std::string &path, const Stamp &stamp)
    {
        std::lock_guard lock(m_mutex);
        for (const Entry &e : m_entries)
            if (e.path == path && e.stamp == stamp)
                return e.model;
        return std::nullopt;
    }

    void keep(const std::string &path, const Stamp &stamp, const CharacterModel &model)
    {
        std::lock_guard lock(m_mutex);
        // Any older model of the same path is dropped first, so each path is kept at most once and
        // the newest sits in front.
        std::erase_if(m_entries, [&](const Entry &e) { return e.path == path; });
        m_entries.push_front({ path, stamp, model });
        // A folder of characters is listed by loading each: only the last few are kept.
        constexpr size_t kKept = 4;
        // At most four entries remain, and the one loaded longest ago is dropped.
        if (m_entries.size() > kKept)
            m_entries.pop_back();
    }

private:
    struct Entry
    {
        std::string path;
        Stamp stamp;
        CharacterModel model;
    };
    std::mutex m_mutex;
    std::deque<Entry> m_entries;
};

// A shape's position here is its index in a frame's mouths, so this order decides what each name
// in a file means.
const char *const kMouthNames[kMouthShapeCount]
    = { "Closed", "Wide1", "Wide2", "Wide3", "Wide4", "Medium", "Narrow" };

/**
 * True when document reads as XML whose root's children each end exactly at
 * the next of ends (character offsets, in order): the shared definitions,
 * then one group around each image. An image that leaves an element open,
 * or closes one it did not open, moves an end and is found out.
 */
bool ChildrenEndAt(const QString &document, const std::vector<qint64> &ends)
{
    // depth counts open elements, with the svg root at depth 1, so an end element that brings it
    // back to 1 closes one of the root's children.
    QXmlStreamReader xml(document);
    int depth = 0;
    size_t next = 0;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
        } else if (token == QXmlStreamReader::EndElement && --depth == 1) {
            // characterOffset is just past the closing tag. With ends {D, G1, G2}, the defs must
            // end at D and the two groups at G1 and G2.
            if (next >= ends.size() || xml.characterOffset() != ends[next])
                return false;
            ++next;
        }
    }
    // Too few children fails as well, and so does any XML error.
    return !xml.hasError() && next == ends.size();
}

/** Collects the file name into every message so the user knows which file is at fault. */
class Parser
{
public:
    explicit Parser(std::string path)
        : m_path(std::move(path))
    { }

    // Throws, so callers may use it as the last step of a branch with nothing after it.
    [[noreturn]] void fail(const std::string &what) const
    {
        throw AgentError("The character file " + m_path + " cannot be used: " + what + ".");
    }

    // A missing key yields fallback, which may lie outside low to high so a caller can tell the
    // key was absent. A present value must be a whole number in range, so 2.5, or 1001 against a
    // high of 1000, fails.
    int integer(const QJsonObject &object, const char *key, int low, int high, int fallback,
        const std::string &where) const
    {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isUndefined())
            return fallback;
        if (!value.isDouble())
            fail(where + ": \"" + key + "\" is not a number");
        const double number = value.toDouble();
        // The range tests run first, so int(number) is only reached for values that fit an int.
        if (number < low || number > high || number != double(int(number)))
            fail(where + ": \"" + key + "\" must be a whole number from " + std::to_string(low)
                + " to " + std::to_string(high));
        return int(number);
    }

    FrameLayer layer(const QJsonValue &value, const std::string &where) const
    {
        FrameLayer layer;
        QString name;
        // A bare name places the image at 0,0. An object may move it by up to kMaxSide pixels
        // either way.
        if (value.isString()) {
            name = value.toString();
        } else if (value.isObject()) {
            const QJsonObject object = value.toObject();
            name = object.value("image").toString();
            layer.x = integer(object, "x", -kMaxSide, kMaxSide, 0, where);
            layer.y = integer(object, "y", -kMaxSide, kMaxSide, 0, where);
        } else {
            fail(where + ": a layer must be an image name or an object with \"image\"");
        }
        // Names resolve through m_images, so images must be registered before any frame is read.
        auto it = m_images.find(name.toStdString());
        if (it == m_images.end())
            fail(where + ": no image named \"" + name.toStdString() + "\"");
        layer.image = it->second;
        return layer;
    }

    // Maps names to indexes in the model's images and sounds; parse and ReadCharacterParts fill
    // these maps.
    std::map<std::string, int> m_images;
    std::map<std::string, int> m_sounds;

private:
    std::string m_path;
};

} // namespace

int CharacterModel::findAnimation(const std::string &wanted) const
{
    // Compares lower-cased names and returns the first match, or -1.
    const std::string key = LowerCase(wanted);
    for (size_t i = 0; i < animations.size(); ++i)
        if (LowerCase(animations[i].name) == key)
            return int(i);
    return -1;
}

std::vector<int> CharacterModel::stateAnimations(const std::string &state) const
{
    std::vector<int> result;
    auto it = states.find(state);
    if (it == states.end())
        return result;
    // Names that match no animation are left out, and an unknown state gives an empty list.
    for (const auto &name : it->second) {
        const int index = findAnimation(name);
        if (index >= 0)
            result.push_back(index);
    }
    return result;
}

namespace {

// Shared by the text and byte overloads of ReadCharacterFile.
template <class Bytes>
void readCharacterFile(const std::string &path, uint64_t maxBytes, Bytes &data)
{
    std::error_code ec;
    // An empty or missing path fails here, before ReadWholeFile applies maxBytes.
    if (path.empty() || !std::filesystem::exists(path, ec))
        throw AgentError("The character file \"" + path + "\" does not exist.");
    std::string error;
    if (!ReadWholeFile(path, data, error, maxBytes))
        throw AgentError(error + ".");
}

/** The sounds, animations and states of a character description: all but its images. */
void ReadCharacterParts(
    Parser &p, const QJsonObject &root, const std::string &path, CharacterModel &model)
{
    // Sounds: files beside the character file.
    const QJsonObject sounds = root.value("sounds").toObject();
    const QDir folder = QFileInfo(QString::fromStdString(path)).absoluteDir();
    for (auto it = sounds.begin(); it != sounds.end(); ++it) {
        const QString file = it.value().toString();
        // Refuses an empty name, an absolute path, or any name containing "..", even one like
        // "a..b.wav".
        if (file.isEmpty() || QDir::isAbsolutePath(file) || file.contains(".."))
            p.fail("sound \"" + it.key().toStdString()
                + "\" must name a file beside the character file");
        CharacterSound sound;
        sound.path = folder.filePath(file).toStdString();
        // Each sound's index is its position in model.sounds, and frames name it through m_sounds.
        p.m_sounds[it.key().toStdString()] = int(model.sounds.size());
        model.sounds.push_back(std::move(sound));
    }

    const QJsonObject animations = root.value("animations").toObject();
    // An absent or non-object animations value counts as none.
    if (animations.isEmpty())
        p.fail("it has no animations");
    if (animations.size() > kMaxAnimations)
        p.fail("it has too many animations");
    for (auto it = animations.begin(); it != animations.end(); ++it) {
        CharacterAnimation animation;
        animation.name = it.key().toStdString();
        const std::string where = "animation \"" + animation.name + "\"";
        const QJsonObject object = it.value().toObject();
        animation.returnAnimation = object.value("return").toString().toStdString();
        const QJsonArray frames = object.value("frames").toArray();
        if (frames.isEmpty())
            p.fail(where + " has no frames");
        if (frames.size() > kMaxFrames)
            p.fail(where + " has too many frames");
        for (int f = 0; f < frames.size(); ++f) {
            const std::string at = where + " frame " + std::to_string(f);
            if (!frames[f].isObject())
                p.fail(at + " is not an object");
            const QJsonObject fo = frames[f].toObject();
            AnimationFrame frame;
            // A frame without ms lasts 100 milliseconds.
            frame.durationMs = p.integer(fo, "ms", 0, kMaxDurationMs, 100, at);
            const QJsonArray layers = fo.value("layers").toArray();
            if (layers.size() > kMaxLayers)
                p.fail(at + " has too many layers");
            for (const QJsonValue &layer : layers)
                frame.layers.push_back(p.layer(layer, at));
            // All sounds are read above, so a frame can name any of them.
            if (fo.contains("sound")) {
                auto sound = p.m_sounds.find(fo.value("sound").toString().toStdString());
                if (sound == p.m_sounds.end())
                    p.fail(at + " names an unknown sound");
                frame.sound = sound->second;
            }
            int total = 0;
            for (const QJsonValue &b : fo.value("branches").toArray()) {
                const QJsonObject bo = b.toObject();
                FrameBranch branch;
                // A branch must target an existing frame. The -1 fallbacks mark a missing key,
                // which the next check turns into an error.
                branch.frame = p.integer(bo, "frame", 0, int(frames.size()) - 1, -1, at);
                branch.percent = p.integer(bo, "percent", 0, 100, -1, at);
                if (branch.frame < 0 || branch.percent < 0)
                    p.fail(at + ": a branch needs \"frame\" and \"percent\"");
                total += branch.percent;
                frame.branches.push_back(branch);
            }
            // For example, branches of 60 and 50 percent fail, while 60 and 30 pass.
            if (total > 100)
                p.fail(at + ": branch percentages add up to more than 100");
            // The exit may point one past the last frame: the animation then ends at once.
            frame.exitBranch = p.integer(fo, "exit", -1, int(frames.size()), -1, at);
            const QJsonObject mouths = fo.value("mouths").toObject();
            for (auto m = mouths.begin(); m != mouths.end(); ++m) {
                auto name = std::find_if(std::begin(kMouthNames), std::end(kMouthNames),
                    [&](const char *n) { return m.key() == QLatin1String(n); });
                if (name == std::end(kMouthNames))
                    p.fail(at + ": unknown mouth shape \"" + m.key().toStdString() + "\"");
                // The layer goes into the slot at the name's position in kMouthNames.
                frame.mouths[size_t(name - std::begin(kMouthNames))] = p.layer(m.value(), at);
            }
            animation.frames.push_back(std::move(frame));
        }
        model.animations.push_back(std::move(animation));
    }
    // Return names are checked only after every animation is read, so one may return through an
    // animation defined after it.
    for (const auto &animation : model.animations)
        if (!animation.returnAnimation.empty()
            && model.findAnimation(animation.returnAnimation) < 0)
            p.fail("animation \"" + animation.name + "\" returns through the missing animation \""
                + animation.returnAnimation + "\"");

    // States are read last so each name can be checked against all animations. Names are kept as
    // written and matched ignoring case later.
    const QJsonObject states = root.value("states").toObject();
    for (auto it = states.begin(); it != states.end(); ++it) {
        std::vector<std::string> names;
        for (const QJsonValue &v : it.value().toArray()) {
            const std::string name = v.toString().toStdString();
            if (model.findAnimation(name) < 0)
                p.fail("state \"" + it.key().toStdString() + "\" names the missing animation \""
                    + name + "\"");
            names.push_back(name);
        }
        model.states[it.key().toStdString()] = std::move(names);
    }
}

} // namespace

void ReadCharacterFile(const std::string &path, uint64_t maxBytes, std::string &data)
{
    readCharacterFile(path, maxBytes, data);
}

void ReadCharacterFile(const std::string &path, uint64_t maxBytes, std::vector<uint8_t> &data)
{
    readCharacterFile(path, maxBytes, data);
}

CharacterModel VpcCharacterLoader::load(const std::string &path) const
{
    std::string data;
    // The read is capped at FileLimits::kVpcCharacter bytes.
    ReadCharacterFile(path, FileLimits::kVpcCharacter, data);
    return parse(data, path);
}

CharacterModel VpcCharacterLoader::parse(const std::string &data, const std::string &path) const
{
    Parser p(path);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(data), &error);
    if (error.error != QJsonParseError::NoError)
        p.fail("it is damaged or cut short (" + error.errorString().toStdString() + " at byte "
            + std::to_string(error.offset) + ")");
    if (!document.isObject())
        p.fail("it is not a character description");
    const QJsonObject root = document.object();
    if (root.value("format").toString() != "storvane-character")
        p.fail("it is not a character description (\"format\" must be \"storvane-character\")");
    // A missing version counts as 1, and anything above 1 is refused.
    const int version = p.integer(root, "version", 1, 1000, 1, "the file");
    if (version > 1)
        p.fail("it needs a newer version of the program (format version " + std::to_string(version)
            + ")");

    CharacterModel model;
    model.name = root.value("name").toString().toStdString();
    // Without a name, the file name up to its last dot is used, so owl.v2.vpc gives owl.v2.
    if (model.name.empty())
        model.name = QFileInfo(QString::fromStdString(path)).completeBaseName().toStdString();
    model.description = root.value("description").toString().toStdString();
    // The fallback 0 is outside 8 to kMaxSide, so it only appears for a missing side.
    model.width = p.integer(root, "width", 8, kMaxSide, 0, "the file");
    model.height = p.integer(root, "height", 8, kMaxSide, 0, "the file");
    if (model.width == 0 || model.height == 0)
        p.fail("\"width\" and \"height\" are missing");
    const QJsonObject voice = root.value("voice").toObject();
    // A missing voice object or field takes a 120 Hz pitch and 150 words a minute.
    model.voicePitchHz = p.integer(voice, "pitch", 1, 1000, 120, "the voice");
    model.voiceSpeedWpm = p.integer(voice, "speed", 10, 1000, 150, "the voice");
    model.voiceModeId = voice.value("mode").toString().toStdString();

    // Images: SVG fragments over the shared definitions, each a full-box layer.
    const QString defs = root.value("defs").toString();
    const QJsonObject images = root.value("images").toObject();
    if (images.isEmpty())
        p.fail("it has no images");
    if (images.size() > kMaxImages)
        p.fail("it has too many images");
    // width, height and viewBox are the character's size, so every image covers the whole box in
    // the same coordinates.
    const QString head = QString("<svg xmlns=\"http://www.w3.org/2000/svg\" "
                                 "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"%1\" "
                                 "height=\"%2\" viewBox=\"0 0 %1 %2\"><defs>")
                             .arg(model.width)
                             .arg(model.height);
    // Parsing each image with the shared definitions is what loading costs most; all the images
    // are checked in one document instead, each in a group of its own, and one by one only to
    // name the one at fault.
    QString all = head + defs + "</defs>";
    // The first end is just past </defs>, and each group adds the end of its own closing tag.
    std::vector<qint64> ends { all.size() };
    for (auto it = images.begin(); it != images.end(); ++it) {
        if (!it.value().isString())
            p.fail("image \"" + it.key().toStdString() + "\" is not SVG text");
        const QString fragment = it.value().toString();
        all += "<g>" + fragment + "</g>";
        ends.push_back(all.size());
        CharacterImage image;
        image.kind = CharacterImage::Kind::Svg;
        image.name = it.key().toStdString();
        // Each image also gets a standalone document with the shared definitions, and that
        // document is what the model keeps.
        image.svg = (head + defs + "</defs>" + fragment + "</svg>").toStdString();
        // Registering the name here is what lets ReadCharacterParts resolve layers.
        p.m_images[image.name] = int(model.images.size());
        model.images.push_back(std::move(image));
    }
    all += "</svg>";
    // The images are checked beside the rest of the reading, which does not need them.
    std::future<bool> imagesValid = std::async(std::launch::async, [all, ends = std::move(ends)] {
        return ChildrenEndAt(all, ends) && QSvgRenderer(all.toUtf8()).isValid();
    });
    const auto checkImages = [&] {
        // get can be called only once, so each path below calls checkImages exactly once. Only
        // when the combined check fails is each image rendered alone, to name the first bad one in
        // model order.
        if (!imagesValid.get())
            for (const CharacterImage &image : model.images)
                if (!QSvgRenderer(QByteArray::fromStdString(image.svg)).isValid())
                    p.fail("image \"" + image.name + "\" is not valid SVG");
    };
    // If parsing fails, a bad image's error replaces that failure; otherwise the parsing error is
    // rethrown.
    try {
        ReadCharacterParts(p, root, path, model);
    } catch (...) {
        checkImages(); // an image at fault is the one named, as when it was checked first
        throw;
    }
    checkImages();
    return model;
}

CharacterLoaders::CharacterLoaders()
{
    // Every set of loaders starts with the program's own reader.
    add(std::make_shared<VpcCharacterLoader>());
}

void CharacterLoaders::add(std::shared_ptr<const ICharacterLoader> loader)
{
    // Loaders are tried in the order added, so for a repeated extension the earlier one wins.
    m_loaders.push_back(std::move(loader));
}

std::vector<std::string> CharacterLoaders::extensions() const
{
    std::vector<std::string> result;
    for (const auto &loader : m_loaders)
        result.push_back(loader->extension());
    return result;
}

CharacterModel CharacterLoaders::load(const std::string &path) const
{
    // For example, Owl.VPC gives .vpc, and a file with no suffix gives just the dot.
    const std::string suffix
        = LowerCase("." + QFileInfo(QString::fromStdString(path)).suffix().toStdString());
    for (const auto &loader : m_loaders) {
        if (loader->extension() != suffix)
            continue;
        const std::optional<RecentCharacters::Stamp> stamp = RecentCharacters::stampOf(path);
        // Without a stamp, the file is loaded and not kept.
        if (!stamp)
            return loader->load(path);
        if (std::optional<CharacterModel> known = RecentCharacters::instance().find(path, *stamp))
            return std::move(*known);
        // A failing load throws before keep, so only models that loaded are cached.
        CharacterModel model = loader->load(path);
        RecentCharacters::instance().keep(path, *stamp, model);
        return model;
    }
    // No loader took the suffix, so the message says whether the file is missing or just of an
    // unknown kind.
    if (!QFileInfo::exists(QString::fromStdString(path)))
        throw AgentError("The character file \"" + path + "\" does not exist.");
    std::string known;
    for (const auto &e : extensions())
        known += (known.empty() ? "" : ", ") + e;
    throw AgentError(
        "The file " + path + " is not a character file this program can read (" + known + ").");
}

std::string CharacterLoaders::find(const std::string &folder, const std::string &name) const
{
    if (name.empty())
        return {};
    const QDir dir(QString::fromStdString(folder));
    const QStringList entries = dir.entryList(QDir::Files);
    // Extensions are tried in loader order and names matched ignoring case, so "Owl" finds
    // owl.VPC. The first extension with a match wins.
    for (const auto &extension : extensions()) {
        const QString wanted = QString::fromStdString(LowerCase(name + extension));
        for (const QString &entry : entries)
            if (entry.toLower() == wanted)
                return dir.filePath(entry).toStdString();
    }
    return {};
}

std::vector<CharacterLoaders::Listing> CharacterLoaders::list(
    const std::string &folder, std::vector<Skipped> *skipped) const
{
    std::vector<Listing> result;
    const QDir dir(QString::fromStdString(folder));
    std::set<std::string> known;
    for (const auto &e : extensions())
        known.insert(e);
    auto isKnown = [&known](const QFileInfo &info) {
        return known.count(LowerCase("." + info.suffix().toStdString())) > 0;
    };
    std::set<QString> listed;
    // Lists only files with a known suffix, sorted by name ignoring case. Each is loaded, through
    // the recent cache, to count its animations.
    for (const QFileInfo &info : dir.entryInfoList(QDir::Files, QDir::Name | QDir::IgnoreCase)) {
        if (!isKnown(info))
            continue;
        listed.insert(info.fileName());
        Listing listing;
        listing.name = info.completeBaseName().toStdString();
        listing.path = info.filePath().toStdString();
        try {
            listing.animationCount = int(load(listing.path).animations.size());
        } catch (const AgentError &e) {
            listing.error = e.what();
        }
        result.push_back(std::move(listing));
    }
    // Without skipped, only the files with a known suffix are returned.
    if (!skipped)
        return result;
    std::string names;
    for (const std::string &extension : extensions())
        names += (names.empty() ? "" : " or ") + extension;
    // The second pass also sees hidden and system entries and folders, and passes over whatever
    // the first pass listed.
    const auto everything = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    for (const QFileInfo &info : dir.entryInfoList(everything, QDir::Name | QDir::IgnoreCase)) {
        if (listed.count(info.fileName()))
            continue;
        std::string reason;
        if (!isKnown(info)) {
            // A folder of the character's sounds, say, is no file passed over.
            if (info.isDir())
                continue;
            reason = "not a character file: its name does not end in " + names;
        } else if (info.isSymLink() && !info.exists()) {
            reason = "a link to a file that does not exist";
        } else if (info.isHidden()) {
            reason = "a hidden file";
        } else {
            reason = WhyUnreadableFile(info.filePath().toStdString());
            if (reason.empty())
                reason = "not a regular file";
        }
        skipped->push_back({ info.filePath().toStdString(), reason });
    }
    return result;
}

} // namespace storvane
