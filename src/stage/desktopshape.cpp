#include "stage/desktopshape.h"

#include <QBitmap>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>

#include <cstdlib>
#include <memory>
#include <string>
#include <xcb/xcb.h>

namespace storvane {

namespace {

/** Asks the X server whether a compositing manager owns the screen's selection. */
bool compositorRuns(xcb_connection_t *connection, int screen)
{
    const std::string name = "_NET_WM_CM_S" + std::to_string(screen);
    const xcb_intern_atom_cookie_t atomCookie
        = xcb_intern_atom(connection, 1, uint16_t(name.size()), name.c_str());
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(connection, atomCookie, nullptr), &std::free);
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return false; // nobody ever asked for the name: no manager has run
    const xcb_get_selection_owner_cookie_t ownerCookie
        = xcb_get_selection_owner(connection, atom->atom);
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(connection, ownerCookie, nullptr), &std::free);
    return owner && owner->owner != XCB_WINDOW_NONE;
}

} // namespace

bool DesktopShowsTranslucency()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return true;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return true;
    // The screen number the display name gives (":0.1" is screen 1), 0 without one.
    int screen = 0;
    xcb_connection_t *connection = x11->connection();
    if (const char *display = std::getenv("DISPLAY")) {
        const std::string name = display;
        const size_t colon = name.rfind(':');
        const size_t dot = name.find('.', colon == std::string::npos ? 0 : colon);
        if (dot != std::string::npos)
            screen = std::atoi(name.c_str() + dot + 1);
    }
    return compositorRuns(connection, screen);
}

QRegion VisibleRegion(const QImage &picture)
{
    if (picture.isNull())
        return {};
    if (!picture.hasAlphaChannel())
        return QRegion(picture.rect());
    const QImage mask = picture.createAlphaMask(Qt::ThresholdAlphaDither | Qt::MonoOnly);
    // The mask's set bits are the opaque pixels, as QRegion takes a bitmap.
    return QRegion(QBitmap::fromImage(mask));
}

} // namespace storvane
