#include "Application.h"

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Native_File_Chooser.H>
#include <FL/Fl_Pack.H>
#include <FL/Fl_Scroll.H>
#include <FL/Fl_Tile.H>
#include <FL/Fl_Tree.H>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "ControlPanel.h"
#include "CurveFile.h"
#include "Dialogs.h"
#include "MenuTable.h"
#include "Model.h"
#include "RayFile.h"
#include "Scene.h"
#include "VexelView.h"
#include "WindowIdentity.h"

namespace {
Application* theInstance = nullptr;

void onWindowCallback(Fl_Widget* widget, void*) {
  // The toolkit also calls the window callback for Escape; only the window
  // manager's close request ends the program.
  if (Fl::event() == FL_CLOSE) widget->hide();
}

void onTreeSelect(Fl_Widget* widget, void*) {
  auto* tree = static_cast<Fl_Tree*>(widget);
  if (tree->callback_reason() != FL_TREE_REASON_SELECTED) return;
  Fl_Tree_Item* item = tree->callback_item();
  Application::instance()->buildPanel(static_cast<GroupProperty*>(item->user_data()));
}

void requestViewRedraw() { Application::instance()->view->redraw(); }
}  // namespace

Application::Application() {
  theInstance = this;
  frameRate = 24;

  Fl::scheme("gtk+");
  Fl::set_color(FL_BACKGROUND_COLOR, 240, 240, 240);
  Fl::set_color(FL_BACKGROUND2_COLOR, 255, 255, 255);
  Fl::set_color(FL_FOREGROUND_COLOR, 0, 0, 0);
  Fl::set_color(FL_INACTIVE_COLOR, 128, 128, 128);
  Fl::set_color(FL_SELECTION_COLOR, 51, 153, 255);

  window = new Fl_Double_Window(800, 625, "Vexel Solution");
  window->callback(onWindowCallback, this);
  window->when(FL_WHEN_NEVER);

  menuBar = new Fl_Menu_Bar(0, 0, 800, 25);
  menuBar->menu(menuTable);

  leftGroup = new Fl_Group(0, 25, 250, 600);
  tile = new Fl_Tile(0, 25, 250, 600);
  tile->box(FL_FLAT_BOX);
  tree = new Fl_Tree(0, 25, 250, 100);
  tree->when(FL_WHEN_CHANGED);
  tree->callback(onTreeSelect);
  tree->marginleft(-5);
  tree->end();
  scroll = new Fl_Scroll(0, 125, 250, 500);
  scroll->type(Fl_Scroll::VERTICAL);
  scroll->when(1);
  pack = new Fl_Pack(10, 125, 215, 500);
  pack->spacing(2);
  Fl_Group::current()->resizable(pack);
  pack->end();
  scroll->end();
  tile->end();
  leftGroup->end();

  rightGroup = new Fl_Group(250, 25, 550, 600);
  rightGroup->box(FL_NO_BOX);
  rightGroup->color(FL_BACKGROUND_COLOR);
  view = new VexelView(250, 25, 550, 600, "");
  rightGroup->end();

  window->resizable(rightGroup);
  window->end();
  prepareWindowIdentity(window);

  panel = new ControlPanel(scroll, pack, requestViewRedraw);
}

Application::~Application() {
  delete fileChooser;
  delete model;
  // The window takes every widget with it; the panel's listeners went with
  // the model's properties.
  delete window;
  delete panel;
  if (theInstance == this) theInstance = nullptr;
}

Application* Application::instance() { return theInstance; }

void Application::setModel(Model* newModel) {
  // Empty the panel while the old model still exists: tearing it down
  // removes the panel's listeners from that model's properties.
  buildPanel(nullptr);
  delete model;
  model = newModel;
  view->setModel(model);
  tree->clear();
  buildTree(model->getProperties());
  if (Fl_Tree_Item* first = tree->first()) tree->select(first, 1);
}

void Application::buildPanel(GroupProperty* group) { panel->build(group); }

void Application::buildTree(GroupProperty* group) { buildModelTree(tree, group, nullptr); }

void Application::show() {
  window->show();
  view->show();
}

int Application::run() {
  Fl::visual(FL_DOUBLE);
  show();
  Fl::add_timeout(0, onTimer, this);
  return Fl::run();
}

void Application::onTimer(void* data) {
  auto* app = static_cast<Application*>(data);
  if (menuTable[kMenuAnimateEnable].value() && app->model) {
    app->model->tick();
    app->view->redraw();
  } else if (auto* scene = dynamic_cast<Scene*>(app->model); scene && scene->animatesFromClock()) {
    // The clock stands still, but the picture moves with the elapsed time.
    app->view->redraw();
  }
  Fl::add_timeout(static_cast<double>(1.0f / app->frameRate), onTimer, data);
}

void Application::loadCurveFile() {
  startFolder(curveFolder, "curves");
  const char* path =
      chooseFile(Fl_Native_File_Chooser::BROWSE_FILE, "Dense Point Sample File (*.apts)\t*.apts",
                 "Open Dense Point Sample File", &curveFolder);
  if (!path) return;
  // A file that cannot be read reports itself and keeps the previous curve;
  // one that holds no point empties the shape, which is answer enough.
  openCurveFile(path);
  view->redraw();
}

void Application::saveRayFile() {
  startFolder(rayFolder, nullptr);
  const char* path = chooseFile(Fl_Native_File_Chooser::BROWSE_SAVE_FILE, "RAY File (*.ray)\t*.ray",
                                "Save Raytracer File", &rayFolder);
  if (!path) return;
  std::string fileName = path;
  if (!openRayFile(fileName.c_str())) {
    // The alert's words are fixed; which file and why go to the terminal,
    // at once, for a user who looks there.
    const int reason = errno;
    fprintf(stderr, "Error opening file %s: %s\n", fileName.c_str(), strerror(reason));
    fflush(stderr);
    showAlert("Error opening file.");
    return;
  }
  // One export frame, drawn directly with the view's context current: the
  // camera and the primitives write themselves into the open file. The
  // frame goes to the back buffer and is never shown.
  view->make_current();
  view->draw();
  if (!closeRayFile()) {
    // A cut-off scene is worse than none; but only an ordinary file is ours
    // to remove (the name may be a device or a pipe).
    struct stat info;
    if (stat(fileName.c_str(), &info) == 0 && S_ISREG(info.st_mode)) remove(fileName.c_str());
    showAlert("Could not write %s.", fileName.c_str());
  }
}
void Application::reload() { view->reloadResources(); }
void Application::exit() { window->hide(); }
