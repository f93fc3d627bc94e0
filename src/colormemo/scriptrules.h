#pragma once

#include "colormemo/colorrule.h"

namespace storvane {

/**
 * The colouring of story scripts: speech tags from their opening key to the
 * next backslash, "&&", "SFX", "$$", "%%", "$$CC" and "@@" line parts to the
 * end of their line, and the markers "^+", "^@", "^!" and "##" as whole
 * words. Appends the editor's twelve rules to an empty collection; a
 * collection that already holds rules is left exactly as it is.
 */
void AddScriptColorRules(TDrawRules &rules);

/**
 * The song line's colouring: the script's first nine rules, with pitch tags
 * green and "&&" the only entry of the first line-end rule. Appends to an
 * empty collection only.
 */
void AddSongColorRules(TDrawRules &rules);

} // namespace storvane
