// Start-up. With arguments the program is the console face: no application object for a screen,
// so it runs where there is no display. Without them, the window: the application with its title,
// the main window, the event loop until it closes; with nowhere to show it, a word on the command
// line instead of the toolkit's abort.

#include <string>
#include <vector>

#include "app/Application.h"
#include "app/BrokenPipes.h"
#include "app/CommandLine.h"
#include "app/ConsoleRun.h"
#include "app/Terminal.h"
#include "app/TfmMain.h"

int main(int argc, char** argv) {
    // Both faces: a server gone while the program writes to it is a lost link, never a lost program.
    app::ignoreBrokenPipes();
    const std::vector<std::string> arguments = app::startArguments(argc, argv);
    if (!arguments.empty()) {
        app::hidePasswords(argc - 1, argv + 1);
        return app::runConsole(arguments);
    }
    if (const auto status = app::refuseWindowWithoutDisplay()) return *status;

    app::Application application(argc, argv);
    app::TfmMain fmMain;
    fmMain.show();
    return application.exec();
}
