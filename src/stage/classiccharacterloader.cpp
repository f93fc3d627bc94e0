/*
 * Reads ".acs" character files into the shared model: the file is read whole within the classic
 * character size limit, then handed to AcsReader with the language chosen at construction.
 * AllCharacterLoaders returns the default readers with this one added after them.
 */
#include "stage/classiccharacterloader.h"

#include "common/filelimits.h"
#include "seams/agentcontrol.h"
#include "stagemodel/acsreader.h"

#include <QLocale>

namespace storvane {

ClassicCharacterLoader::ClassicCharacterLoader()
    : m_language(AcsReader::languageFromCode(QLocale::system().name().toStdString()))
{ }

ClassicCharacterLoader::ClassicCharacterLoader(uint16_t language)
    : m_language(language)
{ }

CharacterModel ClassicCharacterLoader::load(const std::string &path) const
{
    auto data = std::make_shared<std::vector<uint8_t>>();
    ReadCharacterFile(path, FileLimits::kClassicCharacter, *data);
    return AcsReader(m_language).read(std::move(data), path);
}

void AddClassicCharacterLoader(CharacterLoaders &loaders)
{
    loaders.add(std::make_shared<ClassicCharacterLoader>());
}

CharacterLoaders AllCharacterLoaders()
{
    CharacterLoaders loaders;
    AddClassicCharacterLoader(loaders);
    return loaders;
}

} // namespace storvane
