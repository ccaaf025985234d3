// The image export commands of Application: the file chooser with the
// extension check, the JPEG quality prompt, and writing a fresh rendering of
// the view as PNG or JPEG.
#include <FL/Fl_Native_File_Chooser.H>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#define cimg_display 0
#define cimg_use_png
#define cimg_use_jpeg
#include <CImg.h>
#include <GL/glew.h>

#include "Application.h"
#include "Dialog2.h"
#include "Dialogs.h"
#include "VexelView.h"

namespace {

// The save chooser asks before it returns an existing file; a name changed
// after it (an extension added or fixed) gets the same question here.
bool replaceConfirmed(const std::string& fileName) {
  struct stat info;
  if (stat(fileName.c_str(), &info) != 0) return true;
  size_t separator = fileName.find_last_of('/');
  std::string name = separator == std::string::npos ? fileName : fileName.substr(separator + 1);
  std::string folder = separator == std::string::npos ? "." : fileName.substr(0, separator);
  if (folder.empty()) folder = "/";
  std::string message = "A file named \"" + name +
                        "\" already exists. Do you want to replace it?\n\nThe file already "
                        "exists in \"" +
                        folder + "\". Replacing it will overwrite its contents.";
  return askChoice(message.c_str(), "Cancel", "Replace", nullptr) == 1;
}

}  // namespace

void Application::startFolder(std::string& folder, const char* subfolder) {
  if (!folder.empty()) return;
  std::error_code error;
  std::filesystem::path here = std::filesystem::current_path(error);
  if (error) return;
  if (subfolder && std::filesystem::is_directory(here / subfolder, error)) here /= subfolder;
  folder = here.string();
}

const char* Application::chooseFile(int type, const char* filter, const char* title,
                                    std::string* folder) {
  // One chooser for the whole run; each command sets its own type, filter,
  // title and folder before showing it.
  if (!fileChooser)
    fileChooser = new Fl_Native_File_Chooser(type);
  else
    fileChooser->type(type);
  fileChooser->filter(filter);
  fileChooser->title(title);
  bool save = type == Fl_Native_File_Chooser::BROWSE_SAVE_FILE ||
              type == Fl_Native_File_Chooser::BROWSE_SAVE_DIRECTORY;
  fileChooser->options(save ? Fl_Native_File_Chooser::SAVEAS_CONFIRM
                            : Fl_Native_File_Chooser::NO_OPTIONS);
  // Without a folder the chooser opens in "Recently Used", empty at first.
  fileChooser->directory(folder && !folder->empty() ? folder->c_str() : nullptr);
  int result = showFileChooser(*fileChooser, chosenPath, chosenFilter);
  if (result == -1 || result == 1) return nullptr;
  if (folder) {
    size_t separator = chosenPath.find_last_of('/');
    if (separator != std::string::npos) *folder = separator ? chosenPath.substr(0, separator) : "/";
  }
  return chosenPath.c_str();
}

int Application::chooseFileWithExtension(std::string& fileName, bool save, const char* title,
                                         const char* filter, const char* extensions,
                                         std::string* folder) {
  int type = save ? Fl_Native_File_Chooser::BROWSE_SAVE_FILE : Fl_Native_File_Chooser::BROWSE_FILE;
  const char* path = chooseFile(type, filter, title, folder);
  if (!path) return 0;
  for (;;) {
    fileName = path;
    int n = chosenFilter;
    if (!save) return n + 1;

    // The n-th extension of the tab-separated list, if there is one.
    std::string list = extensions, expected;
    size_t start = 0;
    for (int i = 0; i <= n; ++i) {
      size_t tab = list.find('\t', start);
      if (i == n) {
        expected = list.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
      } else if (tab == std::string::npos) {
        return n + 1;  // a filter the toolkit added after ours: no check
      }
      start = tab + 1;
    }

    size_t dot = fileName.rfind('.');
    size_t separator = fileName.find_last_of("/\\");
    bool hasExtension =
        dot != std::string::npos && (separator == std::string::npos || dot > separator);
    if (!hasExtension) {
      fileName += "." + expected;
    } else {
      // Compared exactly: "PNG" or "jpeg" is not the chosen type's own
      // ending, and the user is asked what to do about it.
      std::string current = fileName.substr(dot + 1);
      if (current == expected) return n + 1;

      std::vector<char> message(expected.size() + current.size() + 200);
      snprintf(message.data(), message.size(),
               "You selected the file type %s, but your file name's extension is %s.\n\nDo you "
               "want to fix the extension, or save with a different name?",
               expected.c_str(), current.c_str());
      int answer = askChoice(message.data(), "Cancel", "Fix Extension", "Different Name");
      if (answer != 1 && answer != 2) return 0;
      if (answer == 1) fileName = fileName.substr(0, dot + 1) + expected;
    }
    // The chooser confirmed the name it returned, not the one written now;
    // declining the replacement goes back to the chooser, as its own
    // question does, and so does "Different Name".
    if (fileName != path && replaceConfirmed(fileName)) return n + 1;
    path = chooseFile(type, filter, title, folder);
    if (!path) return 0;
  }
}

void Application::saveImage() {
  try {
    std::string fileName;
    startFolder(imageFolder, nullptr);
    int result = chooseFileWithExtension(
        fileName, true, "Save Screenshot",
        "PNG Image File (*.png)\t*.png\nJPEG Image File (*.jpg)\t*.jpg", "png\tjpg", &imageFolder);
    if (result == 0) return;
    int quality = 95;
    // Asked until the number is one the encoder takes as it is: a value it
    // would quietly replace by another is refused, not saved.
    while (result == 2) {
      if (DialogHandlers& h = dialogHandlers(); h.askQuality) {
        if (!h.askQuality(quality)) return;
      } else {
        Dialog2 dialog;
        quality = dialog.askQuality();
        if (dialog.cancelled) return;
      }
      if (quality >= 1 && quality <= 100) break;
      showAlert("The JPEG quality must be a whole number from 1 to 100.");
    }
    saveViewImage(fileName.c_str(), result - 1, quality);
  } catch (...) {
    // saveViewImage has told the user what went wrong; the program goes on.
  }
}

void Application::saveViewImage(const char* fileName, int format, int quality) {
  int width = view->w(), height = view->h();
  view->make_current();
  view->draw();  // a fresh frame into the back buffer; not swapped
  std::vector<unsigned char> buffer(static_cast<size_t>(width) * height * 3);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ROW_LENGTH, width);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, buffer.data());
  if (!writeImageFile(fileName, buffer.data(), width, height, format ? ".jpg" : ".png", quality))
    showAlert("Could not write %s.", fileName);
}

bool Application::writeImageFile(const char* fileName, const unsigned char* buffer, int width,
                                 int height, const char* extension, int quality) {
  bool jpeg = strcmp(extension, ".jpg") == 0;
  if (!jpeg && strcmp(extension, ".png") != 0) return true;  // nothing to write for others
  if (width <= 0 || height <= 0) return false;

  // Top row first, one plane per channel, as the image library keeps them.
  size_t plane = static_cast<size_t>(width) * height;
  cimg_library::CImg<unsigned char> image(width, height, 1, 3);
  unsigned char* red = image.data();
  unsigned char* green = red + plane;
  unsigned char* blue = green + plane;
  for (int y = 0; y < height; ++y) {
    const unsigned char* row = buffer + static_cast<size_t>(height - 1 - y) * width * 3;
    for (int x = 0; x < width; ++x) {
      size_t i = static_cast<size_t>(y) * width + x;
      red[i] = row[3 * x];
      green[i] = row[3 * x + 1];
      blue[i] = row[3 * x + 2];
    }
  }

  // Encode into memory first: the JPEG library ends the whole process when
  // its output stream fails (a full disk, say), so it never sees the real
  // file. Writing the bytes ourselves also catches a failed close, and the
  // encoders never get a file name to hand to an outside program.
  char* bytes = nullptr;
  size_t size = 0;
  FILE* memory = open_memstream(&bytes, &size);
  if (!memory) return false;
  bool ok = true;
  try {
    cimg_library::cimg::exception_mode(0);
    if (jpeg)
      image.save_jpeg(memory, static_cast<unsigned int>(quality < 0 ? 0 : quality));
    else
      image.save_png(memory);
  } catch (const cimg_library::CImgException&) {
    ok = false;
  }
  ok = fclose(memory) == 0 && ok;
  if (ok) {
    FILE* file = fopen(fileName, "wb");
    if (!file) {
      ok = false;
    } else {
      ok = fwrite(bytes, 1, size, file) == size;
      ok = fclose(file) == 0 && ok;
      // A truncated image is worse than none; but only an ordinary file is
      // ours to remove (the name may be a device or a pipe).
      struct stat info;
      if (!ok && stat(fileName, &info) == 0 && S_ISREG(info.st_mode)) remove(fileName);
    }
  }
  free(bytes);
  return ok;
}
