/*
 * Builds the about box: a fixed-size teal window with a title panel, a tagline, a revision label,
 * a version line, an OK button that closes it, and a picture painted in code. The picture starts
 * hidden. A double-click on the tagline, caught through the event filter, shows it, and each
 * activation of the window hides it again. The revision text is written each time the box is
 * shown.
 */
#include "dialogs/aboutform.h"

#include "common/version.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>

namespace storvane {

namespace {

/** A storyteller's book with a speech balloon rising from it, drawn at 129 x 161. */
QPixmap StoryPicture()
{
    // The size matches Image1's 129 x 161 geometry, so the label shows the picture unscaled.
    QPixmap pixmap(129, 161);
    pixmap.fill(QColor(0, 96, 96));
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);

    // The balloon.
    QPainterPath balloon;
    balloon.addRoundedRect(QRectF(10, 10, 109, 62), 18, 18);
    QPolygonF tail;
    tail << QPointF(52, 70) << QPointF(64, 96) << QPointF(72, 70);
    balloon.addPolygon(tail);
    // simplified merges the tail polygon into the rounded rectangle, so a single outline is
    // stroked without a line across the root of the tail.
    balloon = balloon.simplified();
    p.setPen(QPen(Qt::black, 2));
    p.setBrush(QColor(255, 250, 220));
    p.drawPath(balloon);
    p.setPen(QColor(128, 0, 0));
    QFont font("serif");
    font.setPixelSize(15);
    font.setItalic(true);
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRectF(10, 10, 109, 62), Qt::AlignCenter, "Once upon\na time...");

    // The open book.
    p.setPen(QPen(QColor(60, 30, 10), 2));
    p.setBrush(QColor(170, 90, 40));
    p.drawRoundedRect(QRectF(12, 106, 105, 44), 4, 4);
    p.setBrush(QColor(255, 255, 240));
    p.drawRect(QRectF(18, 100, 45, 44));
    p.drawRect(QRectF(66, 100, 45, 44));
    p.setPen(QPen(QColor(120, 120, 120), 1));
    // Rules a line every 6 pixels from y 108 to 138, which gives six lines on each page.
    for (int y = 108; y < 140; y += 6) {
        p.drawLine(QPointF(23, y), QPointF(58, y));
        p.drawLine(QPointF(71, y), QPointF(106, y));
    }
    return pixmap;
}

} // namespace

TAboutForm::TAboutForm(QWidget *parent)
    : QWidget(parent,
        Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName("TAboutForm");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Vellopal");
    setFixedSize(340, 229);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0, 128, 128));
    setPalette(pal);

    Panel1 = new QLabel("Vellopal Storvane", this);
    Panel1->setObjectName("Panel1");
    Panel1->setGeometry(0, 0, 340, 40);
    Panel1->setAlignment(Qt::AlignCenter);
    Panel1->setStyleSheet("QLabel { background: rgb(128,128,0); color: yellow;"
                          " font-weight: bold; font-size: 12pt;"
                          " border: 1px solid black; border-bottom: 3px inset rgb(80,80,0); }");

    Label2 = new QLabel("Stories told aloud by friendly characters", this);
    Label2->setObjectName("Label2");
    Label2->setGeometry(10, 50, 185, 44);
    Label2->setWordWrap(true);
    Label2->setAlignment(Qt::AlignCenter);
    QFont serif("serif");
    serif.setStyleHint(QFont::Serif);
    serif.setBold(true);
    serif.setItalic(true);
    serif.setPointSize(11);
    Label2->setFont(serif);
    Label2->setStyleSheet("QLabel { color: aqua; }");
    // The filter lets the form see double-clicks on the label, since a QLabel has no signal for
    // them.
    Label2->installEventFilter(this);

    Label3 = new QLabel("Revlevel", this);
    Label3->setObjectName("Label3");
    Label3->setGeometry(10, 110, 150, 20);
    QFont bold = Label3->font();
    bold.setBold(true);
    Label3->setFont(bold);

    Image1 = new QLabel(this);
    Image1->setObjectName("Image1");
    Image1->setGeometry(200, 44, 129, 161);
    Image1->setPixmap(StoryPicture());
    // Hidden from the start; only Label2DblClick shows it.
    Image1->hide();

    // STORVANE_VERSION is joined to the literal at compile time, so it must expand to a string
    // literal.
    Label1 = new QLabel("Vellopal Storvane version " STORVANE_VERSION, this);
    Label1->setObjectName("Label1");
    Label1->setGeometry(10, 205, 320, 20);
    Label1->setAlignment(Qt::AlignCenter);

    Button1 = new QPushButton("OK", this);
    Button1->setObjectName("Button1");
    Button1->setGeometry(10, 170, 75, 25);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });

    // Centres the window, frame included, on the free area of the primary screen. Without a
    // primary screen the window keeps its position.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void TAboutForm::showEvent(QShowEvent *event)
{
    // Written on every show, replacing the "Revlevel" text set at construction.
    Label3->setText("Rev 1.09");
    QWidget::showEvent(event);
}

bool TAboutForm::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate)
        Image1->hide(); // the picture is a surprise for each visit
    return QWidget::event(event);
}

bool TAboutForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Label2 && event->type() == QEvent::MouseButtonDblClick)
        Label2DblClick();
    // The event is always passed on, so the label still handles its double-click.
    return QWidget::eventFilter(watched, event);
}

void TAboutForm::Label2DblClick()
{
    Image1->show();
}

void TAboutForm::Button1Click()
{
    close();
}

} // namespace storvane
