#pragma once

#include <string>

class Fl_Native_File_Chooser;

// The one place where the program asks the user something or tells them
// something in a modal window. The program uses the toolkit's real dialogs;
// tests replace the handlers to answer without a person and to see what
// would have been shown. It lives in the lowest library that talks to the
// user (shader and texture loading), so every layer above can reach it.
//
// Only the modal dialogs go through here; everything else the toolkit does
// is left alone.
struct DialogHandlers {
  // A message with an "OK" button.
  void (*alert)(const char* message);
  // A question with up to three buttons; returns the index of the answer.
  int (*choice)(const char* message, const char* b0, const char* b1, const char* b2);
  // Shows the native file chooser, already set up with its type, filter and
  // title. Returns the toolkit's answer (0 chosen, 1 cancelled, -1 error);
  // when a file was chosen, also its path and the index of the chosen filter.
  int (*showFileChooser)(Fl_Native_File_Chooser& chooser, std::string& path, int& filterIndex);
  // The JPEG quality prompt. Returns false when the prompt was closed without
  // "Ok". Null means the application's own prompt window.
  bool (*askQuality)(int& quality);
};

// The handlers in use; tests assign their own and restore the defaults with
// resetDialogHandlers().
DialogHandlers& dialogHandlers();
void resetDialogHandlers();

// printf-style, like the toolkit's fl_alert.
void showAlert(const char* format, ...) __attribute__((format(printf, 1, 2)));
int askChoice(const char* message, const char* b0, const char* b1, const char* b2);
int showFileChooser(Fl_Native_File_Chooser& chooser, std::string& path, int& filterIndex);
