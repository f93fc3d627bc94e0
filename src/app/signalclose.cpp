#include "app/signalclose.h"

#include "app/recovery.h"
#include "app/storyform.h"
#include "app/termination.h"
#include "colormemo/colormemo.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>

#include <ctime>
#include <iostream>

namespace storvane {

void CloseForTermination(TStoryForm &form, const std::string &settingsDir)
{
    if (form.StoryModified()) {
        std::string error;
        const QByteArray text = form.memo1().toPlainText().toUtf8();
        RecoveryRecord record;
        record.storyPath = QFile::encodeName(form.currentFile()).toStdString();
        record.savedAt = int64_t(std::time(nullptr));
        record.text.assign(text.constData(), size_t(text.size()));
        const std::string file = RecoveryFilePath(settingsDir);
        if (WriteRecoveryCopy(file, record, error))
            std::cerr << "storvane: the unsaved story was kept in " << file << "\n";
        else
            std::cerr << "storvane: the unsaved story could not be kept: " << error << "\n";
    }
    form.CloseWithoutAsking();
    // Other windows, or a question the user left open, must not keep the program running.
    QCoreApplication::exit(0);
}

void CloseOnTerminationSignals(TStoryForm &form, const std::string &settingsDir)
{
    TerminationSignals::install(); // normally done already, before the devices start
    if (TerminationSignals::wakeFd() < 0)
        return;
    auto *notifier
        = new QSocketNotifier(TerminationSignals::wakeFd(), QSocketNotifier::Read, &form);
    QObject::connect(notifier, &QSocketNotifier::activated, &form, [&form, settingsDir, notifier] {
        TerminationSignals::drain();
        notifier->setEnabled(false);
        CloseForTermination(form, settingsDir);
    });
}

} // namespace storvane
