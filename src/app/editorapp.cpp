#include "app/editorapp.h"

#include "app/programpaths.h"
#include "app/realplatform.h"

#include <QApplication>
#include <QLabel>

namespace storvane {

int RunEditor(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName("Vellopal Storvane");
    RealPlatform devices(ProgramPaths());
    QLabel window("Vellopal Storvane");
    window.show();
    return app.exec();
}

} // namespace storvane
