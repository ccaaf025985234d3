#pragma once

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
};

// The handlers in use; tests assign their own and restore the defaults with
// resetDialogHandlers().
DialogHandlers& dialogHandlers();
void resetDialogHandlers();

// printf-style, like the toolkit's fl_alert.
void showAlert(const char* format, ...) __attribute__((format(printf, 1, 2)));
int askChoice(const char* message, const char* b0, const char* b1, const char* b2);
