// The yardstick for the editor's start-up: the least a Qt widgets program
// does to show a window (an application object and one main window with a
// menu bar and a text editor), timed the same way as the editor's
// STORVANE_STARTUP_PROBE: from the kernel's start of the process to the end
// of the first paint. Prints "storvane: main window shown after N ms" and quits.
#include "app/startupprobe.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.menuBar()->addMenu("&File")->addAction("E&xit", &window, &QWidget::close);
    window.setCentralWidget(new QPlainTextEdit("Hello there."));
    window.resize(800, 600);
    new storvane::StartupProbe(&window);
    window.show();
    return app.exec();
}
