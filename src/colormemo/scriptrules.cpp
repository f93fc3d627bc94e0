/*
 * Fills a rule collection with the fixed colouring of story scripts or of song lines. AddRows
 * turns a table of rows, each a rule kind and its entries, into rules that all get z-order 1, so
 * no rule's priority outranks another's.
 */
#include "colormemo/scriptrules.h"

#include <initializer_list>

namespace storvane {

namespace {

struct RuleRow
{
    TKeyDrawingType Kind;
    std::initializer_list<const char *> Entries;
};

void AddRows(TDrawRules &rules, std::initializer_list<RuleRow> rows)
{
    for (const RuleRow &row : rows) {
        TColorRule &rule = rules.Add();
        rule.SetZOrder(1);
        rule.SetKeyDrawingType(row.Kind);
        // Begin-end rules keep their entries in KeyBegEndLst, line-end rules in KeyLineEndLst and
        // keyword rules in Keywords, where they match whole words only.
        TStringList *list = &rule.KeyBegEndLst();
        if (row.Kind == dtBeginLineEnd)
            list = &rule.KeyLineEndLst();
        if (row.Kind == dtKeyShow) {
            list = &rule.Keywords();
            rule.SetPartWord(false);
            rule.SetKeyCase(true);
        }
        // Filled through the list itself: the memo parses before its next repaint.
        for (const char *entry : row.Entries)
            list->push_back(entry);
    }
}

} // namespace

void AddScriptColorRules(TDrawRules &rules)
{
    // A collection that already holds rules, whether from the user or from an earlier call, is
    // left alone, so a second call adds nothing.
    if (rules.Count() > 0)
        return;
    // Each entry's parts are separated by semicolons and its last part is a colour name, so
    // "\\emp;\\;red" ends in red.
    AddRows(rules,
        {
            { dtBeginEnd, { "\\emp;\\;red" } },
            { dtBeginEnd, { "\\pau;\\;red" } },
            { dtBeginEnd, { "\\chr;\\;red" } },
            { dtBeginEnd, { "\\map;\\;fuchsia" } },
            { dtBeginLineEnd, { "&&;blue", "SFX;gray" } },
            { dtBeginLineEnd, { "$$;blue", "%%;blue" } },
            { dtKeyShow, { "^+;red", "^@;red", "^!;red", "##;red" } },
            { dtBeginEnd, { "\\pit;\\;olive" } },
            { dtBeginEnd, { "\\spd;\\;olive" } },
            { dtBeginLineEnd, { "SFX;maroon" } },
            { dtBeginLineEnd, { "$$CC;teal" } },
            { dtBeginLineEnd, { "@@;green" } },
        });
}

void AddSongColorRules(TDrawRules &rules)
{
    if (rules.Count() > 0)
        return;
    AddRows(rules,
        {
            { dtBeginEnd, { "\\emp;\\;red" } },
            { dtBeginEnd, { "\\pau;\\;red" } },
            { dtBeginEnd, { "\\chr;\\;red" } },
            { dtBeginEnd, { "\\map;\\;fuchsia" } },
            { dtBeginLineEnd, { "&&;blue" } },
            { dtBeginLineEnd, { "$$;blue", "%%;blue" } },
            { dtKeyShow, { "^+;red", "^@;red", "^!;red", "##;red" } },
            { dtBeginEnd, { "\\pit;\\;green" } },
            { dtBeginEnd, { "\\spd;\\;olive" } },
        });
}

} // namespace storvane
