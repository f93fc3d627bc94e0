/*
 * Fills the audio window's tree with the mixer's lines each time the window is shown. If no mixer
 * is open yet, it asks the output volumes to open one first. Each line becomes a row showing its
 * name, its left and right levels and a muted mark, and the rows are grouped under destination
 * rows.
 */
#include "app/audioform.h"

#include "slots/audiomixer.h"
#include "slots/outputvolumes.h"

#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace storvane {

TAudioForm::TAudioForm(OutputVolumes &volumes, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_volumes(volumes)
    , m_lines(new QTreeWidget(this))
{
    setObjectName("AudioForm");
    setWindowTitle("Audio");
    resize(420, 260);
    m_lines->setHeaderLabels({ "Line", "Left", "Right", "Muted" });
    m_lines->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_lines);
}

void TAudioForm::FillMixerLines()
{
    m_lines->clear();
    // If there is no mixer, SetOutputVolumes is called and the mixer is read again; it may still
    // be null or not ready afterwards, which the next check handles.
    if (!m_volumes.mixer())
        m_volumes.SetOutputVolumes();
    TAudioMixer *mixer = m_volumes.mixer();
    if (!mixer || !mixer->Ready()) {
        new QTreeWidgetItem(m_lines, { "No mixer device" });
        return;
    }
    QTreeWidgetItem *destination = nullptr;
    for (const TMixDetails &line : mixer->Lines()) {
        // A mono line leaves the Right column empty.
        const QStringList columns { QString::fromStdString(line.name), QString::number(line.left),
            line.mono ? QString() : QString::number(line.right), line.muted ? "yes" : "" };
        // A line with a negative destination goes at the top level. A line with source 0, or the
        // first line before any destination row exists, starts a top-level row. The lines that
        // follow sit under that row, so lines with sources 0, 1 and 2 give one row with two
        // children.
        if (line.destination < 0)
            new QTreeWidgetItem(m_lines, columns);
        else if (line.source == 0 || !destination)
            destination = new QTreeWidgetItem(m_lines, columns);
        else
            new QTreeWidgetItem(destination, columns);
    }
    m_lines->expandAll();
}

void TAudioForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    FillMixerLines();
}

} // namespace storvane
