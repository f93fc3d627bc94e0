#include "app/signalclose.h"

#include "app/storyform.h"
#include "app/termination.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <iostream>

namespace storvane {

void CloseForTermination(TStoryForm &form)
{
    if (form.StoryModified()) {
        std::string error;
        if (form.WriteRecoveryCopyNow(&error))
            std::cerr << "storvane: the unsaved story was kept in " << form.recoveryFile() << "\n";
        else
            std::cerr << "storvane: the unsaved story could not be kept: " << error << "\n";
    }
    form.CloseWithoutAsking();
    // Other windows, or a question the user left open, must not keep the program running.
    QCoreApplication::exit(0);
}

void CloseOnTerminationSignals(TStoryForm &form)
{
    TerminationSignals::install(); // normally done already, before the devices start
    if (TerminationSignals::wakeFd() < 0)
        return;
    auto *notifier
        = new QSocketNotifier(TerminationSignals::wakeFd(), QSocketNotifier::Read, &form);
    QObject::connect(notifier, &QSocketNotifier::activated, &form, [&form, notifier] {
        TerminationSignals::drain();
        notifier->setEnabled(false);
        CloseForTermination(form);
    });
}

} // namespace storvane
