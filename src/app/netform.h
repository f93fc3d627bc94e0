#pragma once

#include <QWidget>

namespace storvane {

/** The network file access window: created with the others, kept hidden; nothing reaches it. */
class TNetForm : public QWidget
{
    Q_OBJECT
public:
    explicit TNetForm(QWidget *parent = nullptr);
};

} // namespace storvane
