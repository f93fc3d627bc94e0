// Colour rules and text of any bytes: the three list parses, the scanner
// with the script rules and a rule made from the input over UTF-16 text
// (characters above U+00FF, surrogate pairs and lone surrogates), and the
// runs it reports must stay inside the scanned text.
#include "colormemo/colorscanner.h"
#include "colormemo/colortypes.h"
#include "colormemo/scriptrules.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

class CheckingSink : public storvane::TRunSink
{
public:
    explicit CheckingSink(int32_t end)
        : m_end(end)
    { }
    void ApplyRun(const storvane::TKeyDescr &run) override
    {
        if (run.StartPos < 0 || run.EndPos < run.StartPos || run.EndPos > m_end)
            std::abort();
        ++m_runs;
    }
    int32_t m_end;
    long m_runs = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace storvane;
    const std::string input(reinterpret_cast<const char *>(data), size);
    const size_t split = input.find('\0');
    const std::string listText = input.substr(0, split);
    const std::string text = split == std::string::npos ? input : input.substr(split + 1);

    TStringList lines;
    size_t start = 0;
    while (start <= listText.size() && lines.size() < 60) {
        const size_t end = listText.find('\n', start);
        lines.push_back(
            listText.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }

    TDrawRules rules;
    AddScriptColorRules(rules);
    for (int kind = 0; kind < 3; ++kind) {
        TColorRule &rule = rules.Add();
        rule.SetKeyCase(size > 0 && (data[0] & 1));
        rule.SetPartWord(size > 0 && (data[0] & 2));
        if (kind == 0) {
            rule.SetKeyDrawingType(dtKeyShow);
            rule.SetKeywords(lines);
        } else if (kind == 1) {
            rule.SetKeyDrawingType(dtBeginEnd);
            rule.SetKeyBegEndLst(lines);
        } else {
            rule.SetKeyDrawingType(dtBeginLineEnd);
            rule.SetKeyLineEndLst(lines);
        }
    }
    // The editor's text is UTF-16: either the rest as UTF-8 (real characters of every plane),
    // or as raw little-endian code units, lone surrogates and all.
    std::u16string scanned;
    if (size > 0 && (data[0] & 4)) {
        scanned = Utf8ToUtf16(text);
    } else {
        for (size_t i = 0; i + 1 < text.size(); i += 2)
            scanned += char16_t(uint8_t(text[i]) | uint8_t(text[i + 1]) << 8);
    }
    TPassInput pass;
    pass.Text = scanned;
    pass.SelStart = int32_t(size % 7);
    pass.SelLength = int32_t(size % 5);
    TColorScanner scanner;
    scanner.SetColorLimMax(64);
    THotSpot hotSpot;
    CheckingSink sink(int32_t(scanned.size()));
    for (int pass2 = 0; pass2 < 2; ++pass2) // rules are parsed on every second pass
        scanner.Run(rules, hotSpot, pass, sink);
    return 0;
}
