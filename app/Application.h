#pragma once

#include <string>

class Fl_Double_Window;
class Fl_Group;
class Fl_Menu_Bar;
class Fl_Native_File_Chooser;
class Fl_Pack;
class Fl_Scroll;
class Fl_Tile;
class Fl_Tree;
struct Fl_Menu_Item;
class GroupProperty;
class Model;
class VexelView;
class ControlPanel;

// The one application object: builds the main window, owns the root model,
// runs the animation timer and the event loop, and carries the menu
// commands. Toolkit callbacks without user data reach it through instance().
class Application {
 public:
  Application();
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  static Application* instance();

  // Takes ownership of the model, hands it to the view, rebuilds the tree and
  // selects its root, which fills the panel with the root's controls.
  void setModel(Model* model);
  int run();
  void show();

  void buildPanel(GroupProperty* group);
  void buildTree(GroupProperty* group);

  // Menu commands.
  void loadCurveFile();
  void saveRayFile();
  void saveImage();
  void reload();
  void exit();

  // Runs the shared file chooser with the toolkit's chooser type, filter and
  // title, opening in `folder` when one is given; a save chooser asks before
  // it returns an existing file. Returns the chosen path (valid until the
  // next use) or null, and moves `folder` to the chosen file's folder.
  const char* chooseFile(int type, const char* filter, const char* title,
                         std::string* folder = nullptr);
  // Sets an empty `folder` to the working directory, or to its `subfolder`
  // when there is one.
  static void startFolder(std::string& folder, const char* subfolder);
  // The chooser plus the extension check for saving. Returns 0 when
  // cancelled, else the chosen filter's index + 1; fileName is set only then.
  // A name the check changes is confirmed like the chooser's own choice when
  // it names an existing file.
  int chooseFileWithExtension(std::string& fileName, bool save, const char* title,
                              const char* filter, const char* extensions,
                              std::string* folder = nullptr);
  // Renders a fresh frame and writes it: format 0 is PNG, anything else JPEG.
  void saveViewImage(const char* fileName, int format, int quality);
  // Writes a bottom-row-first RGB read-back as ".png" or ".jpg"; any other
  // extension writes nothing. Returns false when the file could not be
  // written completely (and removes what was written).
  static bool writeImageFile(const char* fileName, const unsigned char* buffer, int width,
                             int height, const char* extension, int quality);

  Fl_Double_Window* window;
  Fl_Menu_Bar* menuBar;
  Fl_Group* leftGroup;
  Fl_Tile* tile;
  Fl_Tree* tree;
  Fl_Scroll* scroll;
  Fl_Pack* pack;
  Fl_Group* rightGroup;
  VexelView* view;
  Fl_Native_File_Chooser* fileChooser = nullptr;
  Model* model = nullptr;
  int frameRate = 24;
  ControlPanel* panel;
  std::string chosenPath;  // the chooser's last answer
  int chosenFilter = 0;
  // Where each command's chooser opens next: empty until its first use,
  // which starts in the working directory (the curve chooser in its
  // "curves" folder when there is one); then the folder of its last file.
  std::string curveFolder, rayFolder, imageFolder;

  // The animation timer's callback; public so tests can fire it by hand.
  static void onTimer(void* application);
};
