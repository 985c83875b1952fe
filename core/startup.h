#pragma once
// The start-up of the program: look and feel, data folder, interface language,
// splash screen, application object, main window and the event loop.
#include <QString>
#include <exception>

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

// The text of the start-up failure box: the program's own message (already in
// the interface language), or a fixed message of the dictionary in place of a
// failure that carries a system's or a library's own text (a file-system error
// naming a folder, a JSON library error, a thread that cannot start).
QString startup_failure_text(const std::exception& error);

}  // namespace soleprop
