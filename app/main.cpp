// Start-up: the application with its title, the main window, the event loop until it closes.

#include "app/Application.h"
#include "app/TfmMain.h"

int main(int argc, char** argv) {
    app::Application application(argc, argv);
    app::TfmMain fmMain;
    fmMain.show();
    return application.exec();
}
