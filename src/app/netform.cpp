/*
 * Builds a hidden-by-default top-level window titled for network file access.
 */
#include "app/netform.h"

namespace storvane {

TNetForm::TNetForm(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName("NetForm");
    setWindowTitle("Network File Access");
    resize(320, 200);
}

} // namespace storvane
