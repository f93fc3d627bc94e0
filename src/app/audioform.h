#pragma once

#include <QWidget>

class QTreeWidget;

namespace storvane {

class OutputVolumes;

/**
 * The audio window: home of the mixer component that ties the music level
 * to the speech level. Shows the mixer's lines with their levels.
 */
class TAudioForm : public QWidget
{
    Q_OBJECT
public:
    explicit TAudioForm(OutputVolumes &volumes, QWidget *parent = nullptr);

    /** Lists the mixer's lines as they are now (opening the mixer when it is not yet). */
    void FillMixerLines();
    QTreeWidget *lines() const { return m_lines; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    OutputVolumes &m_volumes;
    QTreeWidget *m_lines;
};

} // namespace storvane
