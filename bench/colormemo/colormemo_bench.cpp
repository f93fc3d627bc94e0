// Colouring speed: the scanner alone, one pass of the memo over a full page
// of short and very long scripts, and opening a long script into the memo.
#include "colormemo/colorscanner.h"
#include "colormemo/scriptrules.h"

#include <benchmark/benchmark.h>

#ifdef STORVANE_BENCH_WIDGET
#include "colormemo/applycolorrules.h"
#include "colormemo/colormemo.h"

#include <QApplication>
#include <QScrollBar>
#endif

#include <string>

using namespace storvane;

namespace {

const char *const kLines[] = {
    "Once upon a time there was a \\emp\\ brave knight who rode \\pau=300\\ far away.",
    "&&wave",
    "$$CC Genie&&&&100&&150&&10",
    "\\pit=120\\ The dragon roared \\spd=180\\ very loudly at the castle gate!",
    "&&SFX roar.wav",
    "@@Look at this&&www.example.com",
    "^+ He said hello ## to everyone, and \\map=\"Vehlo\"=\"Vello\"\\ smiled.",
    "%%50",
    "The villagers were not impressed by any of it and went back to their fields.",
};

std::string ScriptOf(int lines, const char *separator)
{
    std::string text;
    for (int i = 0; i < lines; ++i) {
        if (i > 0)
            text += separator;
        text += kLines[i % std::size(kLines)];
    }
    return text;
}

class NullSink : public TRunSink
{
public:
    void ApplyRun(const TKeyDescr &run) override { benchmark::DoNotOptimize(run); }
};

void BM_ScannerThroughput(benchmark::State &state)
{
    const std::u16string text = Utf8ToUtf16(ScriptOf(int(state.range(0)), "\r\n"));
    TDrawRules rules;
    AddScriptColorRules(rules);
    TColorScanner scanner;
    NullSink sink;
    TPassInput input;
    input.Text = text;
    for (auto _ : state)
        scanner.Run(rules, {}, input, sink);
    // One byte per character, as the story file holds it.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ScannerThroughput)->Arg(60)->Arg(20000)->Unit(benchmark::kMicrosecond);

#ifdef STORVANE_BENCH_WIDGET

struct ShownMemo
{
    explicit ShownMemo(int lines)
    {
        window.resize(900, 700);
        memo = new TColorMemo(&window);
        memo->setGeometry(0, 0, 900, 700);
        memo->setLineWrapMode(QPlainTextEdit::NoWrap);
        memo->setPlainText(QString::fromStdString(ScriptOf(lines, "\n")));
        window.show();
        ApplyColorRules(*memo);
        memo->verticalScrollBar()->setValue(lines / 2); // the middle of the script
        QApplication::processEvents();
    }
    QWidget window;
    TColorMemo *memo;
};

// One colouring pass over a full page, the view unchanged.
void BM_PassFullPage(benchmark::State &state)
{
    ShownMemo shown(int(state.range(0)));
    for (auto _ : state)
        shown.memo->RedrawColors(false);
    state.counters["runs"] = double(shown.memo->Runs().size());
}
BENCHMARK(BM_PassFullPage)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

// Scrolling one line, which runs a pass and moves the shown colours.
void BM_PassAfterOneLineScroll(benchmark::State &state)
{
    ShownMemo shown(int(state.range(0)));
    int direction = 1;
    for (auto _ : state) {
        shown.memo->LineScroll(0, direction);
        direction = -direction;
    }
}
BENCHMARK(BM_PassAfterOneLineScroll)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

// Opening a 50,000-line script into a shown memo until it is painted in colour.
void BM_Open50000Lines(benchmark::State &state)
{
    const QString text = QString::fromStdString(ScriptOf(50000, "\n"));
    QWidget window;
    window.resize(900, 700);
    TColorMemo *memo = new TColorMemo(&window);
    memo->setGeometry(0, 0, 900, 700);
    window.show();
    ApplyColorRules(*memo);
    QApplication::processEvents();
    for (auto _ : state) {
        memo->setPlainText(text);
        ApplyColorRules(*memo);
        const QPixmap painted = memo->viewport()->grab();
        benchmark::DoNotOptimize(painted.cacheKey());
        state.PauseTiming();
        memo->clear();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Open50000Lines)->Iterations(5)->Unit(benchmark::kMillisecond);

#endif

} // namespace

int main(int argc, char **argv)
{
#ifdef STORVANE_BENCH_WIDGET
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
#endif
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
