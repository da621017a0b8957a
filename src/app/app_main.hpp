#pragma once

namespace vantrel::app {

// The program's entry: waits for a predecessor when asked to, keeps the program to one instance,
// builds the application context and runs the main window until the program ends. Returns the
// process exit code.
int app_main(int argc, char** argv);

}  // namespace vantrel::app
