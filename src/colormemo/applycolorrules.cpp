#include "colormemo/applycolorrules.h"

#include "colormemo/colormemo.h"
#include "colormemo/scriptrules.h"

namespace storvane {

void ApplyColorRules(TColorMemo &memo)
{
    AddScriptColorRules(memo.ColorRules());
    if (!memo.document()->isEmpty()) {
        // One column right and back: the view stays where it was and repaints.
        memo.LineScroll(1, 0);
        memo.LineScroll(-1, 0);
    }
    memo.viewport()->update();
    memo.viewport()->repaint();
}

void ApplySongColorRules(TColorMemo &memo)
{
    AddSongColorRules(memo.ColorRules());
    memo.viewport()->update();
    memo.viewport()->repaint();
}

} // namespace storvane
