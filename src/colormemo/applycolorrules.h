#pragma once

namespace storvane {

class TColorMemo;

/**
 * Installs the story script's colouring rules in the editor the first time
 * and leaves them as they are on every later call; then has the editor
 * repaint with them at once. Call it whenever the main window is activated
 * and after a story was opened.
 */
void ApplyColorRules(TColorMemo &memo);

/** Installs the song line's colouring rules once and repaints the memo. */
void ApplySongColorRules(TColorMemo &memo);

} // namespace storvane
