#pragma once

class Fl_Window;

// How the desktop knows the main window: its class (which ties it to the
// menu entry's StartupWMClass) and the packaged teapot icons.

// Before the window is shown: the class "vexel" and the icons, which the
// toolkit hands to the window manager when it makes the window, before it
// is mapped. The toolkit writes the class as "vexel", "Vexel": the name as
// given, then the class part with its first letter raised.
void prepareWindowIdentity(Fl_Window* window);
