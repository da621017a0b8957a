// The shell's first source; the window, web view and tray join this library.
namespace vantrel::shell {}
