#pragma once
// The start-up of the program: look and feel, data folder, interface language,
// splash screen, application object, main window and the event loop.
class QApplication;

namespace soleprop {

// Sets the program's identity, font, style and palette on the application
// object, runs the start-up and returns its exit code; a failure of the
// start-up or of the event loop is shown in a critical box and gives 1.
int start(QApplication& application);

// The program's identity, font, style and fixed green palette on the application object.
void set_look_and_feel(QApplication& application);

// The start-up sequence and the event loop; returns the event loop's exit code.
int run();

}  // namespace soleprop
