#pragma once

class QApplication;

// The program's start-up and shutdown, in the order the rest of the program
// relies on: the title, the main window (FormCreate), the data module, the
// grids bound to it, then the event loop shows the window (FormShow).
namespace Startup {

enum class TStartResult {
    Started,    // the main window and the data module are made
    Failed,     // the books would not open: the "Application Error" box was shown
    Cancelled,  // the first start's window was cancelled: nothing was written
};

// Runs the start-up steps before the event loop. On a first start (no
// engine configuration at all) it first asks where the books are to be kept
// (TfrmFirstStart), and goes on with the books it made or found. On a
// failure to open the books it shows the "Application Error" box and
// releases what was made.
TStartResult begin();

// begin() == TStartResult::Started.
bool start();

// Releases the data module and the main window, closing every dataset.
void finish();

// The whole program: start, the event loop, finish. Returns the exit code
// (1 when start-up failed, 0 when the first start was cancelled).
int run(QApplication &app);

} // namespace Startup
