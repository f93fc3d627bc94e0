#include "app/displayscreen.h"

#include <QGuiApplication>
#include <QScreen>

namespace storvane {

std::optional<std::pair<int, int>> PrimaryDisplaySize()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return std::nullopt;
    QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty())
        platform = qEnvironmentVariableIsEmpty("DISPLAY") ? "wayland" : "xcb";
    // A display that cannot be reached must not end the program: the platform without screens
    // takes over then, and its complaint is no news to the user of a command-line check.
    qputenv("QT_QPA_PLATFORM", platform + ";offscreen");
    const QtMessageHandler previous
        = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    std::optional<std::pair<int, int>> size;
    {
        int argc = 1;
        char name[] = "storvane";
        char *argv[] = { name, nullptr };
        const QGuiApplication app(argc, argv);
        const QString used = QGuiApplication::platformName();
        const QScreen *screen = QGuiApplication::primaryScreen();
        if (screen && used != QLatin1String("offscreen") && used != QLatin1String("minimal"))
            size = std::make_pair(screen->geometry().width(), screen->geometry().height());
    }
    qInstallMessageHandler(previous);
    return size;
}

} // namespace storvane
