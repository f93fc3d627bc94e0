#pragma once

#include "colormemo/colorscanner.h"

#include <string>

namespace storvane::testing_helpers {

/** Turns "\n" into CR LF, as the memo counts line breaks. */
inline std::u16string Crlf(const std::string &utf8)
{
    std::string out;
    for (char c : utf8) {
        if (c == '\n')
            out += "\r\n";
        else
            out += c;
    }
    return Utf8ToUtf16(out);
}

inline char LetterOf(const TKeyDescr &run)
{
    switch (run.Priority) {
    case kPriorityTab:
        return 'T';
    case kPrioritySelection:
        return 'S';
    case kPriorityHotSpotMarker:
        return 'M';
    case kPriorityHotSpotText:
        return 'H';
    default:
        break;
    }
    switch (run.Color) {
    case clRed:
        return 'r';
    case clFuchsia:
        return 'f';
    case clBlue:
        return 'b';
    case clGray:
        return 'y';
    case clMaroon:
        return 'm';
    case clTeal:
        return 't';
    case clGreen:
        return 'g';
    case clOlive:
        return 'o';
    case clLime:
        return 'l';
    case clBlack:
        return 'k';
    case clWhite:
        return 'w';
    default:
        return '?';
    }
}

/**
 * One letter per character showing the run that colours it ("." for none),
 * lines separated by "\n" and the CR LF cells left out.
 */
inline std::string MaskOf(
    const std::u16string &text, const std::vector<TKeyDescr> &runs, int32_t scanStart = 0)
{
    std::string cells(text.size(), '.');
    for (const TKeyDescr &run : runs) {
        for (int32_t p = run.StartPos; p <= run.EndPos; ++p)
            cells[size_t(p - scanStart)] = LetterOf(run);
    }
    std::string mask;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            mask += '\n';
            ++i;
        } else {
            mask += cells[i];
        }
    }
    return mask;
}

/** Scans the whole text once and returns its mask. */
inline std::string Colour(TDrawRules &rules, const std::string &utf8, TPassInput input = {},
    const THotSpot &hotSpot = {}, TColorScanner *scanner = nullptr)
{
    const std::u16string text = Crlf(utf8);
    input.Text = text;
    TColorScanner own;
    TRunRecorder recorder;
    (scanner ? *scanner : own).Run(rules, hotSpot, input, recorder);
    return MaskOf(text, recorder.Runs, input.ScanStart);
}

} // namespace storvane::testing_helpers
