#include "app/Application.h"

#include "app/AppInfo.h"
#include "app/Artwork.h"

namespace app {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    // The title goes into the application name, not the display name: the toolkit would append a
    // display name to every window caption.
    setApplicationName(applicationTitle());
    setApplicationVersion(app::applicationVersion());
    setWindowIcon(applicationIcon());
}

bool Application::notify(QObject* receiver, QEvent* event) {
    bool handled = false;
    runHandler([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

}  // namespace app
