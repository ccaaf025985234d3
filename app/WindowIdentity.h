#pragma once

class Fl_Window;

// How the desktop knows the main window: its class "vexel" (which ties it
// to the menu entry's StartupWMClass) and the packaged teapot icons.

// Before the window is shown: the class and the icons, which the toolkit
// hands to the window manager when it makes the window.
void prepareWindowIdentity(Fl_Window* window);
// Once it is shown: the class as one name, "vexel" for both parts.
void settleWindowClass(Fl_Window* window);
