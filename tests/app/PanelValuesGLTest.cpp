#include <gtest/gtest.h>

#include "Application.h"

// The toolkit's X11 headers must come after the test framework's.
#include <FL/Fl.H>
#include <FL/Fl_Pack.H>
#include <FL/Fl_Tree.H>
#include <FL/Fl_Value_Slider.H>

#include <map>
#include <string>

#include "Scene.h"
#include "ScriptedDialogs.h"

namespace {
std::string shown(Fl_Value_Slider* slider, double value) {
  slider->value(value);
  char text[128];
  slider->format(text);
  return text;
}
}  // namespace

// In the window, a number shows -ln(step) decimals, truncated: steps of 0.1
// and 0.05 show two, 0.01 four. "10.0000" is wider than the slider's value
// box, which the toolkit clips.
TEST(PanelValuesGLTest, EveryValueShowsTheDecimalsOfTheNaturalLogOfItsStep) {
  ScriptedDialogs dialogs;
  Application app;
  app.setModel(new Scene);
  const std::map<std::string, const char*> startTexts = {
      {"Schlick N1", "10.0000"}, {"Schlick N2", "10.0000"},      {"Cook-Torrance Glossiness", "0.3000"},
      {"Brightness", "1.00"},    {"Rotate Basic Shape X", "0"}, {"Cartoon Border Thickness", "0.30"}};
  int checked = 0, named = 0;
  for (Fl_Tree_Item* item = app.tree->first(); item; item = app.tree->next(item)) {
    app.tree->select_only(item, 1);
    for (int i = 1; i < app.pack->children(); ++i) {
      auto* slider = dynamic_cast<Fl_Value_Slider*>(app.pack->child(i));
      if (!slider) continue;
      const std::string name = app.pack->child(i - 1)->label();
      const double start = slider->value();
      if (auto text = startTexts.find(name); text != startTexts.end()) {
        EXPECT_EQ(shown(slider, start), text->second) << name;
        ++named;
      }
      ++checked;
    }
  }
  EXPECT_EQ(named, static_cast<int>(startTexts.size()));
  EXPECT_GT(checked, 20);
}
