/*
 * Routes modal alerts, questions and the file chooser through a replaceable table of function
 * pointers whose defaults call the toolkit. showAlert formats its message before handing it to
 * whichever alert handler is installed.
 */
#include "Dialogs.h"

#include <FL/Fl_Native_File_Chooser.H>
#include <FL/fl_ask.H>

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {
// The message is passed as an argument to "%s", so any percent signs it contains are shown rather
// than read as a format.
void toolkitAlert(const char* message) { fl_alert("%s", message); }
int toolkitChoice(const char* message, const char* b0, const char* b1, const char* b2) {
  // fl_choice takes the format first and the buttons next, so the message comes last as the
  // format's argument.
  return fl_choice("%s", b0, b1, b2, message);
}
int toolkitFileChooser(Fl_Native_File_Chooser& chooser, std::string& path, int& filterIndex) {
  int result = chooser.show();
  if (result == 0) {
    // A missing file name becomes an empty path.
    path = chooser.filename() ? chooser.filename() : "";
    filterIndex = chooser.filter_value();
  }
  return result;
}
// The JPEG quality prompt is null by default, which means the application's own prompt window.
const DialogHandlers defaults = {toolkitAlert, toolkitChoice, toolkitFileChooser, nullptr};
}  // namespace

DialogHandlers& dialogHandlers() {
  // Copied from the defaults on first use; tests then overwrite fields of this one instance.
  static DialogHandlers handlers = defaults;
  return handlers;
}

void resetDialogHandlers() { dialogHandlers() = defaults; }

void showAlert(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  // The first pass, on a copy because it consumes the list, only measures; a negative result (a
  // format error) leaves the text empty.
  int n = vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text(n > 0 ? n : 0, '\0');
  // The size passed includes room for the terminator, which std::string keeps after its last
  // character.
  if (n > 0) vsnprintf(&text[0], text.size() + 1, format, args);
  va_end(args);
  dialogHandlers().alert(text.c_str());
}

int askChoice(const char* message, const char* b0, const char* b1, const char* b2) {
  return dialogHandlers().choice(message, b0, b1, b2);
}

int showFileChooser(Fl_Native_File_Chooser& chooser, std::string& path, int& filterIndex) {
  return dialogHandlers().showFileChooser(chooser, path, filterIndex);
}
