#include <gtest/gtest.h>

#include "Application.h"

// The toolkit's X11 headers must come after the test framework's.
#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Pack.H>
#include <FL/Fl_Scroll.H>
#include <FL/Fl_Tile.H>
#include <FL/Fl_Tree.H>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ControlPanel.h"
#include "DrawState.h"
#include "GlTestWindow.h"
#include "MenuTable.h"
#include "Model.h"
#include "Scene.h"
#include "ScriptedDialogs.h"
#include "VexelView.h"

namespace {
class TestModel : public Model {
 public:
  explicit TestModel(const char* name, int* deleted = nullptr)
      : Model(name),
        light("Light"),
        lamp("Lamp"),
        size("Size", 0, 1, 0.5f, 0.1f),
        deleted(deleted) {
    properties.add(&size).add(&light);
    light.add(&lamp);
  }
  ~TestModel() override {
    if (deleted) ++*deleted;
  }
  void tick() override { ++ticks; }
  GroupProperty light, lamp;
  RangeProperty size;
  int* deleted;
  int ticks = 0;
};

struct Geometry {
  int x, y, w, h;
};
Geometry of(Fl_Widget* w) { return {w->x(), w->y(), w->w(), w->h()}; }
bool operator==(Geometry a, Geometry b) {
  return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}
std::ostream& operator<<(std::ostream& os, Geometry g) {
  return os << g.x << "," << g.y << " " << g.w << "x" << g.h;
}

class ApplicationGLTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Put the shared menu table and drawing state back for the next test.
    menuTable[kMenuAnimateEnable].clear();
    drawState() = DrawState();
  }
  ScriptedDialogs dialogs;
};
}  // namespace

TEST_F(ApplicationGLTest, BuildsTheWindowLayout) {
  Application app;
  EXPECT_EQ(Application::instance(), &app);
  EXPECT_EQ(Fl_Group::current(), nullptr);
  EXPECT_STREQ(app.window->label(), "Vexel Solution");
  EXPECT_EQ(app.window->when(), FL_WHEN_NEVER);
  EXPECT_EQ(app.window->resizable(), app.rightGroup);
  EXPECT_EQ(of(app.window).w, 800);
  EXPECT_EQ(of(app.window).h, 625);

  struct Row {
    Fl_Widget* widget;
    Fl_Widget* parent;
    Geometry geometry;
  };
  const Row rows[] = {
      {app.menuBar, app.window, {0, 0, 800, 25}},
      {app.leftGroup, app.window, {0, 25, 250, 600}},
      {app.tile, app.leftGroup, {0, 25, 250, 600}},
      {app.tree, app.tile, {0, 25, 250, 100}},
      {app.scroll, app.tile, {0, 125, 250, 500}},
      {app.pack, app.scroll, {10, 125, 215, 500}},
      {app.rightGroup, app.window, {250, 25, 550, 600}},
      {app.view, app.rightGroup, {250, 25, 550, 600}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(of(row.widget), row.geometry);
    EXPECT_EQ(row.widget->parent(), row.parent);
  }
  EXPECT_EQ(app.menuBar->menu(), menuTable);  // used in place, not copied
  EXPECT_EQ(app.tile->box(), FL_FLAT_BOX);
  EXPECT_EQ(app.tree->when(), FL_WHEN_CHANGED);
  EXPECT_EQ(app.tree->marginleft(), -5);
  EXPECT_EQ(app.scroll->type(), Fl_Scroll::VERTICAL);
  EXPECT_EQ(app.pack->spacing(), 2);
  EXPECT_EQ(app.pack->resizable(), app.pack);
  EXPECT_EQ(app.rightGroup->box(), FL_NO_BOX);
  EXPECT_EQ(app.rightGroup->color(), FL_BACKGROUND_COLOR);
  EXPECT_STREQ(app.view->label(), "");
  EXPECT_EQ(app.frameRate, 24);
  EXPECT_EQ(app.model, nullptr);
  EXPECT_EQ(app.fileChooser, nullptr);
}

TEST_F(ApplicationGLTest, SetsTheSchemeAndColourMap) {
  Application app;
  EXPECT_STREQ(Fl::scheme(), "gtk+");
  struct Entry {
    Fl_Color index;
    unsigned char r, g, b;
  };
  for (Entry e :
       {Entry{FL_BACKGROUND_COLOR, 240, 240, 240}, Entry{FL_BACKGROUND2_COLOR, 255, 255, 255},
        Entry{FL_FOREGROUND_COLOR, 0, 0, 0}, Entry{FL_INACTIVE_COLOR, 128, 128, 128},
        Entry{FL_SELECTION_COLOR, 51, 153, 255}}) {
    unsigned char r, g, b;
    Fl::get_color(e.index, r, g, b);
    EXPECT_EQ(r, e.r) << e.index;
    EXPECT_EQ(g, e.g) << e.index;
    EXPECT_EQ(b, e.b) << e.index;
  }
}

TEST_F(ApplicationGLTest, SetModelTwiceReplacesTheModelAndTheTree) {
  int deleted = 0;
  Application app;
  auto* first = new TestModel("First", &deleted);
  app.setModel(first);
  EXPECT_EQ(app.view->getModel(), first);
  ASSERT_NE(app.tree->root(), nullptr);
  EXPECT_STREQ(app.tree->root()->label(), "First");
  EXPECT_TRUE(app.tree->root()->is_selected());
  EXPECT_EQ(app.panel->shownGroup(), first->getProperties());

  auto* second = new TestModel("Second", &deleted);
  app.setModel(second);
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(app.model, second);
  EXPECT_EQ(app.view->getModel(), second);
  EXPECT_STREQ(app.tree->root()->label(), "Second");
  EXPECT_EQ(app.tree->root()->user_data(), second->getProperties());
  // Nested groups only: Second > Light > Lamp.
  ASSERT_EQ(app.tree->root()->children(), 1);
  EXPECT_STREQ(app.tree->root()->child(0)->label(), "Light");
  ASSERT_EQ(app.tree->root()->child(0)->children(), 1);
  EXPECT_STREQ(app.tree->root()->child(0)->child(0)->label(), "Lamp");
  EXPECT_EQ(app.panel->shownGroup(), second->getProperties());
}

TEST_F(ApplicationGLTest, DestructorDeletesTheModel) {
  int deleted = 0;
  {
    Application app;
    app.setModel(new TestModel("Model", &deleted));
  }
  EXPECT_EQ(deleted, 1);
}

TEST_F(ApplicationGLTest, TimerFiresAlwaysButTicksOnlyWhileAnimationIsEnabled) {
  Application app;
  auto* model = new TestModel("Model");
  app.setModel(model);
  Application::onTimer(&app);
  EXPECT_EQ(model->ticks, 0);
  EXPECT_TRUE(Fl::has_timeout(Application::onTimer, &app));  // re-armed anyway

  menuTable[kMenuAnimateEnable].set();
  Application::onTimer(&app);
  EXPECT_EQ(model->ticks, 1);
  Fl::remove_timeout(Application::onTimer, &app);

  // Left to the event loop, it ticks about 24 times a second.
  Fl::add_timeout(0, Application::onTimer, &app);
  pumpEvents(0.5);
  Fl::remove_timeout(Application::onTimer, &app);
  EXPECT_GE(model->ticks, 4);  // about 12; a loaded machine delays the loop
  EXPECT_LE(model->ticks, 16);
}

TEST_F(ApplicationGLTest, CloseRequestHidesTheWindowButEscapeDoesNot) {
  Application app;
  app.setModel(new TestModel("Model"));
  app.show();
  pumpEvents(0.2);
  ASSERT_TRUE(app.window->shown());

  Fl::e_number = FL_SHORTCUT;
  Fl::e_keysym = FL_Escape;
  app.window->do_callback();
  EXPECT_TRUE(app.window->visible());

  Fl::e_number = FL_CLOSE;
  app.window->do_callback();
  EXPECT_FALSE(app.window->visible());
}

TEST_F(ApplicationGLTest, MenuTableRowsAndStartStates) {
  struct Row {
    int index;
    const char* label;
    int flags;
  };
  const Row rows[] = {
      {0, "File", FL_SUBMENU},
      {1, "Load Revolution Curve File", FL_MENU_DIVIDER},
      {2, "Save Raytracer File", 0},
      {3, "Save Image", FL_MENU_DIVIDER},
      {4, "Reload Textures and Shaders", FL_MENU_DIVIDER},
      {5, "Exit", 0},
      {6, nullptr, 0},
      {7, "View", FL_SUBMENU},
      {8, "Normal", FL_MENU_RADIO | FL_MENU_VALUE},
      {9, "Flat Shaded", FL_MENU_RADIO},
      {10, "Wireframe", FL_MENU_RADIO | FL_MENU_DIVIDER},
      {11, "High Quality", FL_MENU_RADIO},
      {12, "Medium Quality", FL_MENU_RADIO | FL_MENU_VALUE},
      {13, "Low Quality", FL_MENU_RADIO},
      {14, "Poor Quality", FL_MENU_RADIO | FL_MENU_DIVIDER},
      {15, "Show Light/Camera Markers", FL_MENU_TOGGLE},
      {16, "Show Normal Markers (Revolution)", FL_MENU_TOGGLE},
      {17, nullptr, 0},
      {18, "Animate", FL_SUBMENU},
      {19, "Enable", FL_MENU_TOGGLE},
      {20, nullptr, 0},
      {21, nullptr, 0},
  };
  for (const Row& row : rows) {
    const Fl_Menu_Item& item = menuTable[row.index];
    if (row.label)
      EXPECT_STREQ(item.text, row.label);
    else
      EXPECT_EQ(item.text, nullptr) << row.index;
    EXPECT_EQ(item.flags, row.flags) << row.index;
    EXPECT_EQ(item.shortcut_, 0);
    EXPECT_EQ(item.user_data_, nullptr);
    EXPECT_EQ(item.labeltype_, 0);
    EXPECT_EQ(item.labelfont_, 0);
    EXPECT_EQ(item.labelsize_, row.label ? 14 : 0);
    EXPECT_EQ(item.labelcolor_, 0u);
    bool hasCommand = row.label && !(row.flags & FL_SUBMENU) && row.index != 19;
    EXPECT_EQ(item.callback_ != nullptr, hasCommand) << row.index;
  }
}

TEST_F(ApplicationGLTest, ViewMenuCommandsSetTheDrawingState) {
  Application app;
  app.setModel(new TestModel("Model"));
  struct Pick {
    int row;
    int drawMode, quality;
  };
  const Pick picks[] = {{9, FlatShaded, Medium}, {10, Wireframe, Medium}, {11, Wireframe, High},
                        {14, Wireframe, Poor},   {13, Wireframe, Low},    {8, Normal, Low},
                        {8, Normal, Low},        {12, Normal, Medium}};
  for (const Pick& pick : picks) {
    app.menuBar->picked(&menuTable[pick.row]);
    EXPECT_EQ(drawState().drawMode, pick.drawMode) << pick.row;
    EXPECT_EQ(drawState().quality, pick.quality) << pick.row;
    EXPECT_TRUE(menuTable[pick.row].value());
  }
  // Exactly one item of each radio group stays on.
  int drawModesOn = 0, qualitiesOn = 0;
  for (int i = 8; i <= 10; ++i) drawModesOn += menuTable[i].value() != 0;
  for (int i = 11; i <= 14; ++i) qualitiesOn += menuTable[i].value() != 0;
  EXPECT_EQ(drawModesOn, 1);
  EXPECT_EQ(qualitiesOn, 1);

  app.menuBar->picked(&menuTable[kMenuLightCameraMarkers]);
  EXPECT_TRUE(drawState().showLightCameraMarkers);
  app.menuBar->picked(&menuTable[kMenuNormalMarkers]);
  EXPECT_TRUE(drawState().showNormalMarkers);
  app.menuBar->picked(&menuTable[kMenuLightCameraMarkers]);
  EXPECT_FALSE(drawState().showLightCameraMarkers);
  app.menuBar->picked(&menuTable[kMenuNormalMarkers]);
  EXPECT_FALSE(drawState().showNormalMarkers);
}

TEST_F(ApplicationGLTest, ReloadAndExitCommands) {
  Application app;
  app.setModel(new TestModel("Model"));
  app.show();
  // The first frame loads the model; on a busy machine it may take a while.
  auto start = std::chrono::steady_clock::now();
  while (app.view->isLoadPending() &&
         std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
    Fl::wait(0.01);
  EXPECT_FALSE(app.view->isLoadPending());
  app.menuBar->picked(&menuTable[4]);
  EXPECT_TRUE(app.view->isLoadPending());
  app.menuBar->picked(&menuTable[5]);
  EXPECT_FALSE(app.window->visible());
}

namespace {
// A left click on a tree item, delivered through the window as the X server
// would deliver it.
void click(Application& app, Fl_Tree_Item* item) {
  Fl::e_x = item->label_x() + 2;
  Fl::e_y = item->y() + item->h() / 2;
  Fl::e_x_root = app.window->x() + Fl::e_x;
  Fl::e_y_root = app.window->y() + Fl::e_y;
  Fl::e_keysym = FL_Button + FL_LEFT_MOUSE;
  Fl::e_state = FL_BUTTON1;
  Fl::e_clicks = 0;
  Fl::handle(FL_PUSH, app.window);
  Fl::e_state = 0;
  Fl::handle(FL_RELEASE, app.window);
  pumpEvents(0.05);
}
}  // namespace

TEST_F(ApplicationGLTest, ClickingATreeItemFillsThePanelWithItsControlsOnce) {
  Application app;
  auto* model = new TestModel("Model");
  app.setModel(model);
  app.show();
  pumpEvents(0.3);
  Fl_Tree_Item* light = app.tree->find_item("Model/Light");
  ASSERT_NE(light, nullptr);

  click(app, light);
  EXPECT_TRUE(light->is_selected());
  EXPECT_FALSE(app.tree->root()->is_selected());
  EXPECT_EQ(app.panel->shownGroup(), &model->light);

  click(app, app.tree->root());
  EXPECT_EQ(app.panel->shownGroup(), model->getProperties());
  ASSERT_GT(app.pack->children(), 0);
  // The selected item again: the panel keeps its very widgets.
  Fl_Widget* first = app.pack->child(0);
  click(app, app.tree->root());
  EXPECT_EQ(app.panel->shownGroup(), model->getProperties());
  EXPECT_EQ(app.pack->child(0), first);
}

namespace {
// The real scene, counting the frames the view draws and showing its clock.
class CountingScene : public Scene {
 public:
  void draw() override {
    ++draws;
    Scene::draw();
  }
  float clock() const { return time; }
  void choose(int choice) { shaderChoice.setValue(choice); }
  int draws = 0;
};
}  // namespace

TEST_F(ApplicationGLTest, TheTimerRedrawsThePerlinChoicesAlsoWithTheAnimationOff) {
  // Shader files and the checkers image come from the shipped run folder.
  std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(VEXEL_RUN_DIR);
  {
    Application app;
    auto* scene = new CountingScene;
    app.setModel(scene);
    app.show();
    pumpEvents(0.5);
    struct Case {
      int choice;  // "Shader To Use:" row
      bool animates;
    };
    // Solution Shader, Perlin Cloud, Perlin Animated Effect, None.
    for (Case c : {Case{2, false}, Case{16, true}, Case{17, true}, Case{0, false}}) {
      scene->choose(c.choice);
      // The frame the choice itself asked for, and any still under way (a
      // Perlin frame is slow under the sanitizers on a busy machine, and a
      // loaded X server may expose the new window late): until no frame
      // has come for a second, or ten seconds.
      {
        auto settled = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        int seen = -1;
        while (scene->draws != seen && std::chrono::steady_clock::now() < settled) {
          seen = scene->draws;
          pumpEvents(1.0);
        }
      }
      int before = scene->draws;
      // Perlin frames are slow under the sanitizers: wait for three of them
      // (or ten seconds); the other choices get a second to draw none.
      Fl::add_timeout(0, Application::onTimer, &app);
      auto start = std::chrono::steady_clock::now();
      auto limit = std::chrono::seconds(c.animates ? 10 : 1);
      while (std::chrono::steady_clock::now() - start < limit && scene->draws - before < 3)
        Fl::wait(0.01);
      Fl::remove_timeout(Application::onTimer, &app);
      if (c.animates)
        EXPECT_GE(scene->draws - before, 3) << c.choice;
      else
        EXPECT_EQ(scene->draws, before) << c.choice;
    }
    // Only "Enable" moves the scene's own clock.
    EXPECT_EQ(scene->clock(), 0.0f);
  }
  std::filesystem::current_path(previous);
  EXPECT_TRUE(dialogs.alerts.empty());
}

namespace {
// The real scene with its checkers texture in view.
class TextureScene : public Scene {
 public:
  GLuint textureName() const { return texture.getTextureName(); }
  void choose(int choice) { shaderChoice.setValue(choice); }
};

// The view's picture as drawn now, bottom row first.
std::vector<unsigned char> viewPixels(Application& app) {
  const int w = app.view->w(), h = app.view->h();
  app.view->make_current();
  app.view->draw();
  std::vector<unsigned char> rgb(static_cast<size_t>(w) * h * 3);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  return rgb;
}

double meanLevel(const std::vector<unsigned char>& rgb) {
  double sum = 0;
  for (unsigned char c : rgb) sum += c;
  return sum / static_cast<double>(rgb.size());
}

void waitForLoad(Application& app) {
  auto start = std::chrono::steady_clock::now();
  while (app.view->isLoadPending() &&
         std::chrono::steady_clock::now() - start < std::chrono::seconds(20))
    Fl::wait(0.01);
  pumpEvents(0.2);
}
}  // namespace

// Started in the run folder with "Solution Shader with texture", then
// checkers.png is moved away and File > Reload Textures and Shaders is
// chosen: the reload deletes the old texture before it looks for the file,
// so the texture stays empty and the shape is drawn without the checkers;
// the texture's alert is the only word of it.
TEST_F(ApplicationGLTest, AReloadWithoutTheCheckersImageDrawsTheShapeWithoutIt) {
  namespace fs = std::filesystem;
  char folderName[] = "/tmp/vexel-reload-XXXXXX";
  ASSERT_NE(mkdtemp(folderName), nullptr);
  // A copy of the run folder, left and removed also when an assertion
  // ends the test early.
  struct RunCopy {
    fs::path previous = fs::current_path(), folder;
    ~RunCopy() {
      fs::current_path(previous);
      fs::remove_all(folder);
    }
  } copy{fs::current_path(), folderName};
  fs::copy(VEXEL_RUN_DIR, copy.folder, fs::copy_options::recursive);
  fs::current_path(copy.folder);
  {
    Application app;
    auto* scene = new TextureScene;
    scene->choose(4);  // "Solution Shader with texture"
    app.setModel(scene);
    app.show();
    waitForLoad(app);
    ASSERT_FALSE(app.view->isLoadPending());
    ASSERT_TRUE(dialogs.alerts.empty());
    const GLuint checkers = scene->textureName();
    ASSERT_NE(checkers, 0u);
    const std::vector<unsigned char> before = viewPixels(app);

    fs::rename("checkers.png", "checkers-away.png");
    testing::internal::CaptureStdout();
    app.menuBar->picked(&menuTable[4]);  // File > Reload Textures and Shaders
    EXPECT_TRUE(app.view->isLoadPending());
    waitForLoad(app);
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(app.view->isLoadPending());
    ASSERT_EQ(dialogs.alerts.size(), 1u);
    EXPECT_EQ(dialogs.alerts[0], "Failed to load texture checkers.png.");
    EXPECT_EQ(said, "") << "the alert is all the reload says";
    EXPECT_EQ(scene->textureName(), 0u);
    app.view->make_current();
    EXPECT_FALSE(glIsTexture(checkers));

    // The light squares are gone from the shape and the floor: what is left
    // is the highlights over the texture's empty default.
    const std::vector<unsigned char> after = viewPixels(app);
    EXPECT_TRUE(after != before) << "the picture did not change";
    EXPECT_LT(meanLevel(after), 0.8 * meanLevel(before))
        << meanLevel(after) << " against " << meanLevel(before);
  }
}
