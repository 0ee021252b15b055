#pragma once
// The application object: its title and version, and the general error report for every failure
// that leaves an event handler.

#include <QApplication>
#include <exception>
#include <string>

#include "app/MessageBoxes.h"

namespace app {

class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);

    // A failure escaping whatever handles an event is reported here, never let through the
    // event loop, so the program goes on and the window stays live.
    bool notify(QObject* receiver, QEvent* event) override;
};

// Runs an event handler; a failure leaving it abandons the rest of the handler and is shown by
// the general error report. Handlers connected to signals go through this, so no failure ever
// unwinds through the toolkit's own code.
template <typename Handler>
void runHandler(Handler&& handler) {
    try {
        handler();
    } catch (const std::exception& failure) {
        reportFailure(failure.what());
    } catch (...) {
        reportFailure("Erro desconhecido");
    }
}

}  // namespace app
