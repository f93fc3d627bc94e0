#include "stage/classiccharacterloader.h"

#include "seams/agentcontrol.h"
#include "stagemodel/acsreader.h"

#include <QFile>
#include <QLocale>

namespace storvane {

namespace {
// Real characters stay well below this; it keeps a wrong file from filling memory.
constexpr qint64 kMaxFileBytes = 256 * 1024 * 1024;
} // namespace

ClassicCharacterLoader::ClassicCharacterLoader()
    : m_language(AcsReader::languageFromCode(QLocale::system().name().toStdString()))
{ }

ClassicCharacterLoader::ClassicCharacterLoader(uint16_t language)
    : m_language(language)
{ }

CharacterModel ClassicCharacterLoader::load(const std::string &path) const
{
    QFile file(QString::fromStdString(path));
    OpenCharacterFile(file, path, kMaxFileBytes);
    const qint64 size = file.size();
    auto data = std::make_shared<std::vector<uint8_t>>(size_t(size));
    if (size > 0 && file.read(reinterpret_cast<char *>(data->data()), size) != size)
        throw AgentError("The character file " + path
            + " cannot be read: " + file.errorString().toStdString() + ".");
    return AcsReader(m_language).read(std::move(data), path);
}

void AddClassicCharacterLoader(CharacterLoaders &loaders)
{
    loaders.add(std::make_shared<ClassicCharacterLoader>());
}

} // namespace storvane
