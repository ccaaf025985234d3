#pragma once

#include <FL/Fl.H>
#include <FL/Fl_Pack.H>
#include <FL/Fl_Scroll.H>
#include <FL/Fl_Tree.H>
#include <FL/Fl_Window.H>
#include <gtest/gtest.h>

#include <memory>

#include "ControlPanel.h"
#include "Property.h"

// A small scene: its own controls of every kind, with a nested light group
// in the middle of them (which the panel skips and the tree shows).
struct SampleScene {
  RangeProperty shininess{"Shininess", 0, 128, 32, 1};
  RGBProperty diffuse{"Diffuse Color", 0.8f, 0.5f, 0.25f};
  BooleanProperty floor{"Show Floor", true};
  ChoiceProperty shape{"Shape:", "Sphere|Cube||Torus", 1};
  GroupProperty light{"Point Light"};
  RangeProperty lightX{"X", -10, 10, 2, 0.1f};
  BooleanProperty lightOn{"Enabled", false};
  GroupProperty inner{"Inner"};
  GroupProperty spot{"Spot Light"};
  GroupProperty root{"Scene"};

  SampleScene() {
    light.add(&lightX).add(&lightOn).add(&inner);
    root.add(&shininess).add(&diffuse).add(&light).add(&floor).add(&shape).add(&spot);
  }
};

// The main window's left column, laid out as in the application: the tree
// on top, the scrolling panel column below it, shown on the X server so the
// columns lay their children out when drawn.
class PanelTest : public ::testing::Test {
 protected:
  PanelTest() {
    window = new Fl_Window(250, 625, "panel");
    tree = new Fl_Tree(0, 25, 250, 100);
    tree->end();
    scroll = new Fl_Scroll(0, 125, 250, 500);
    scroll->type(Fl_Scroll::VERTICAL);
    pack = new Fl_Pack(10, 125, 215, 500);
    pack->spacing(2);
    Fl_Group::current()->resizable(pack);
    pack->end();
    scroll->end();
    window->end();
    redraws = 0;
    panel = std::make_unique<ControlPanel>(scroll, pack, [] { ++redraws; });
    window->show();
    window->wait_for_expose();
  }
  ~PanelTest() override {
    // The panel's listeners must leave the properties before they die.
    panel->build(nullptr);
    delete window;
  }

  // Draws the window so the columns place their children.
  void layOut() {
    window->redraw();
    Fl::flush();
  }

  template <class W>
  W* control(int index) {
    return dynamic_cast<W*>(pack->child(index));
  }

  static inline int redraws = 0;
  SampleScene scene;  // outlives the panel: declared first, destroyed last
  Fl_Window* window;
  Fl_Tree* tree;
  Fl_Scroll* scroll;
  Fl_Pack* pack;
  std::unique_ptr<ControlPanel> panel;
};
