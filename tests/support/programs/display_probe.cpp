// Asks the X display ($DISPLAY) what a user would see of the windows on it, with no window manager:
//   display_probe focus          the _NET_WM_PID of the top-level window that holds the input focus or
//                                contains it; "none" when no window does (None, PointerRoot, the root),
//                                "unknown" when that window names no process
//   display_probe release-focus  hands the focus back to the root, where it follows the pointer, as on a
//                                display nobody has focused yet, then answers as `focus`
//   display_probe shown <pid>    "yes" when a top-level window of that process is viewable, else "no"
// Exits 1 when the display cannot be opened, 2 on a usage error.

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

// The ancestor of the window that is a child of the root: with no window manager that is the client's
// own top-level window; GTK keeps the focus on a child of it.
Window toplevel_of(Display* display, Window window) {
  for (int depth = 0; depth < 64; ++depth) {
    Window root = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) return None;
    if (children != nullptr) XFree(children);
    if (window == root) return None;
    if (parent == root) return window;
    window = parent;
  }
  return None;
}

long pid_of(Display* display, Window window) {
  const Atom property = XInternAtom(display, "_NET_WM_PID", True);
  if (property == None) return 0;
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format,
                                        &items, &after, &data);
  long pid = 0;
  if (status == Success && data != nullptr && format == 32 && items == 1) {
    pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
  }
  if (data != nullptr) XFree(data);
  return pid;
}

void print_focus_holder(Display* display) {
  Window focus = None;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  const Window toplevel = focus == None || focus == PointerRoot ? None : toplevel_of(display, focus);
  if (toplevel == None) {
    std::puts("none");
  } else if (const long pid = pid_of(display, toplevel); pid > 0) {
    std::printf("%ld\n", pid);
  } else {
    std::puts("unknown");
  }
}

bool shown(Display* display, long pid) {
  Window root = None;
  Window parent = None;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) return false;
  bool found = false;
  for (unsigned int i = 0; i < count && !found; ++i) {
    XWindowAttributes attributes;
    found = XGetWindowAttributes(display, children[i], &attributes) != 0 && attributes.map_state == IsViewable &&
            pid_of(display, children[i]) == pid;
  }
  if (children != nullptr) XFree(children);
  return found;
}

// A window that goes between the calls is answered as no window, not as a fatal X error.
int ignore_errors(Display*, XErrorEvent*) { return 0; }

int usage() {
  std::fputs("usage: display_probe focus | release-focus | shown <pid>\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string_view command = argv[1];
  long pid = 0;
  if (command == "shown") {
    char* end = nullptr;
    pid = argc == 3 ? std::strtol(argv[2], &end, 10) : 0;
    if (pid <= 0 || *end != '\0') return usage();
  } else if (argc != 2 || (command != "focus" && command != "release-focus")) {
    return usage();
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fputs("cannot open the display\n", stderr);
    return 1;
  }
  XSetErrorHandler(ignore_errors);
  if (command == "shown") {
    std::puts(shown(display, pid) ? "yes" : "no");
  } else {
    if (command == "release-focus") XSetInputFocus(display, PointerRoot, RevertToPointerRoot, CurrentTime);
    print_focus_holder(display);
  }
  XCloseDisplay(display);
  return 0;
}
