#include <gtest/gtest.h>

#include "Application.h"

// The toolkit's X11 headers must come after the test framework's.
#include <FL/Fl.H>
#include <FL/Fl_Pack.H>
#include <FL/Fl_Tree.H>
#include <FL/Fl_Value_Slider.H>
#include <FL/fl_draw.H>

#include <map>
#include <string>

#include "Scene.h"
#include "ScriptedDialogs.h"

namespace {
// The value box of a horizontal value slider: the toolkit's fixed 35
// pixels at the slider's left end, less its frame.
int valueBoxInside(const Fl_Value_Slider* slider) { return 35 - Fl::box_dw(slider->box()); }

std::string shown(Fl_Value_Slider* slider, double value) {
  slider->value(value);
  char text[128];
  slider->format(text);
  return text;
}
}  // namespace

// Every number of the scene and its lights shows the decimals of its step
// and fits its box at both ends of its range and at its start value.
TEST(PanelValuesGLTest, EveryValueShowsItsStepsDecimalsAndFitsItsBox) {
  ScriptedDialogs dialogs;
  Application app;
  app.setModel(new Scene);
  const std::map<std::string, const char*> startTexts = {
      {"Schlick N1", "10.00"}, {"Schlick N2", "10.00"},       {"Cook-Torrance Glossiness", "0.30"},
      {"Brightness", "1.0"},   {"Rotate Basic Shape X", "0"}, {"Cartoon Border Thickness", "0.30"}};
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
      fl_font(slider->textfont(), slider->textsize());
      for (double value : {slider->minimum(), slider->maximum(), start}) {
        const std::string text = shown(slider, value);
        EXPECT_LE(fl_width(text.c_str()), valueBoxInside(slider))
            << name << " shows \"" << text << "\" in " << item->label();
      }
      slider->value(start);
      ++checked;
    }
  }
  EXPECT_EQ(named, static_cast<int>(startTexts.size()));
  EXPECT_GT(checked, 20);
}
