/*
 * Tests how ControlPanel fills the fixture's pack column from a GroupProperty: which widgets each
 * property kind gets, how the column lays them out, how slider decimals follow the step, how
 * choice strings split into radio buttons, and how values travel both ways between property and
 * control. Each test calls panel->build with a group and reads the pack's children by index.
 * Redraw requests are counted through the fixture's static counter. Tests that show properties
 * local to the test build with nullptr before those properties leave scope, so no listener
 * outlives them.
 */
#include <FL/Fl_Box.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Color_Chooser.H>
#include <FL/Fl_Round_Button.H>
#include <FL/Fl_Value_Slider.H>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ControlPanel.h"
#include "ControlPanelFixture.h"

namespace {
// A widget with no label reads as the empty string, so empty choice entries compare equal to "".
std::string labelOf(Fl_Widget* w) { return w->label() ? w->label() : ""; }

std::vector<std::string> radioLabels(Fl_Group* column) {
  std::vector<std::string> labels;
  for (int i = 0; i < column->children(); ++i) labels.push_back(labelOf(column->child(i)));
  return labels;
}

// The static_cast relies on every child of a choice column being a button, which the first test
// checks with dynamic_cast.
std::vector<int> radioValues(Fl_Group* column) {
  std::vector<int> values;
  for (int i = 0; i < column->children(); ++i) {
    values.push_back(static_cast<Fl_Button*>(column->child(i))->value());
  }
  return values;
}

// Matches the listener signature addListener takes; `count` is the int passed as user data, so
// each dispatch of the property adds one.
void countCall(SignalDispatcher*, void* count) { ++*static_cast<int*>(count); }
}  // namespace

TEST_F(PanelTest, BuildsOneControlPerPropertyInGroupOrderAndSkipsNestedGroups) {
  panel->build(&scene.root);
  EXPECT_EQ(panel->shownGroup(), &scene.root);
  // Shininess: label + slider; colour: label + chooser; the nested light
  // group: nothing; boolean: check button only; choice: label + column.
  ASSERT_EQ(pack->children(), 7);

  // Indices 0, 2 and 5 are the label boxes in front of the slider, the chooser and the choice
  // column; the boolean has none because its check button carries its own label.
  for (int i : {0, 2, 5}) {
    auto* label = control<Fl_Box>(i);
    ASSERT_NE(label, nullptr) << i;
    EXPECT_EQ(label->labelsize(), 14);
    EXPECT_EQ(label->align(), FL_ALIGN_INSIDE | FL_ALIGN_LEFT);
    EXPECT_EQ(label->box(), FL_FLAT_BOX);
  }
  EXPECT_EQ(labelOf(pack->child(0)), "Shininess");
  EXPECT_EQ(labelOf(pack->child(2)), "Diffuse Color");
  EXPECT_EQ(labelOf(pack->child(5)), "Shape:");

  auto* slider = control<Fl_Value_Slider>(1);
  ASSERT_NE(slider, nullptr);
  EXPECT_EQ(labelOf(slider), "");
  EXPECT_EQ(slider->type(), FL_HOR_SLIDER);
  EXPECT_EQ(slider->minimum(), 0);
  EXPECT_EQ(slider->maximum(), 128);
  EXPECT_EQ(slider->value(), 32);

  auto* chooser = control<Fl_Color_Chooser>(3);
  ASSERT_NE(chooser, nullptr);
  // The float is promoted to double, so the match is exact only if the chooser was given the
  // stored float unchanged.
  EXPECT_EQ(chooser->r(), 0.8f);
  EXPECT_EQ(chooser->g(), 0.5f);
  EXPECT_EQ(chooser->b(), 0.25f);

  auto* check = control<Fl_Check_Button>(4);
  ASSERT_NE(check, nullptr);
  EXPECT_EQ(labelOf(check), "Show Floor");
  EXPECT_EQ(check->labelsize(), 14);
  EXPECT_EQ(check->type(), FL_TOGGLE_BUTTON);
  EXPECT_EQ(check->value(), 1);

  auto* column = control<Fl_Pack>(6);
  ASSERT_NE(column, nullptr);
  EXPECT_EQ(column->type(), Fl_Pack::VERTICAL);
  EXPECT_EQ(column->box(), FL_THIN_DOWN_FRAME);
  // The column's user data is the choice property itself.
  EXPECT_EQ(column->user_data(), &scene.shape);
  for (int i = 0; i < column->children(); ++i) {
    auto* radio = dynamic_cast<Fl_Round_Button*>(column->child(i));
    ASSERT_NE(radio, nullptr);
    EXPECT_EQ(radio->type(), FL_RADIO_BUTTON);
  }
  EXPECT_EQ(radioLabels(column), (std::vector<std::string>{"Sphere", "Cube", "", "Torus"}));
  // The shape was built with value 1, so only the second button, "Cube", is on.
  EXPECT_EQ(radioValues(column), (std::vector<int>{0, 1, 0, 0}));
}

TEST_F(PanelTest, ColumnStacksControlsAtFullWidthWithTwoPixelsBetween) {
  panel->build(&scene.root);
  layOut();
  // Label, slider, label, chooser, check button, label; the choice column at index 6 is left out
  // because it grows to fit its buttons.
  const int heights[] = {20, 20, 20, 100, 20, 20};
  int y = pack->y();
  for (int i = 0; i < pack->children(); ++i) {
    Fl_Widget* w = pack->child(i);
    EXPECT_EQ(w->x(), 10) << i;
    EXPECT_EQ(w->w(), 215) << i;
    EXPECT_EQ(w->y(), y) << i;
    if (i < 6) {
      EXPECT_EQ(w->h(), heights[i]) << i;
    }
    // Each control starts below the previous one plus the pack's spacing of 2 set in the fixture.
    y += w->h() + 2;
  }
  // The choice column grew to hold its four buttons, one above the other.
  auto* column = control<Fl_Pack>(6);
  EXPECT_GE(column->h(), 4 * 20);
  for (int i = 1; i < column->children(); ++i) {
    EXPECT_EQ(column->child(i)->y(), column->child(i - 1)->y() + 20);
  }
}

TEST_F(PanelTest, SliderDecimalsAndRoundingFollowTheNaturalLogOfTheStep) {
  struct Case {
    float step;
    double roundingStep;
    const char* shown;  // 1.23456789 as the slider prints it
    double rounded;     // 1.23456789 rounded as by a drag
    double nudged;      // the property after one press of the Right key
  };
  // The slider moves by 10^-p, not by the step: 0.1 and 0.05 both move by
  // 0.01. Steps of e and more would ask for negative decimals: they show
  // whole numbers, like steps just below e.
  const Case cases[] = {
      {1, 1, "1", 1, 2},
      {0.1f, 0.01, "1.23", 1.23, 1.24},
      {0.05f, 0.01, "1.23", 1.23, 1.24},
      {0.01f, 1e-4, "1.2346", 1.2346, 1.2347},
      {2.7f, 1, "1", 1, 2},
      {2.7182817f, 1, "1", 1, 2},
      {2.72f, 1, "1", 1, 2},
      {10, 1, "1", 1, 2},
      {1000, 1, "1", 1, 2},
  };
  for (const Case& c : cases) {
    // The range of -5000 to 5000 keeps a one-key nudge away from either bound for every step in
    // the table.
    RangeProperty range("Value", -5000, 5000, 1.23456789f, c.step);
    GroupProperty group("Group");
    group.add(&range);
    panel->build(&group);
    auto* slider = control<Fl_Value_Slider>(1);
    ASSERT_NE(slider, nullptr);
    EXPECT_DOUBLE_EQ(slider->step(), c.roundingStep) << c.step;
    // The value is set on the slider directly, so format and round are checked apart from the
    // property.
    slider->value(1.23456789);
    char shown[128];
    slider->format(shown);
    EXPECT_STREQ(shown, c.shown) << c.step;
    EXPECT_DOUBLE_EQ(slider->round(1.23456789), c.rounded) << c.step;
    // A nudge from the keyboard goes through the slider's own handling and
    // its callback into the property.
    const int before = redraws;
    // The slider reads the key from Fl::e_keysym; with step 0.1 the rounded 1.23 moves by 0.01 to
    // 1.24, and with step 1 the value 1 moves to 2.
    Fl::e_keysym = FL_Right;
    EXPECT_EQ(slider->handle(FL_KEYBOARD), 1) << c.step;
    EXPECT_FLOAT_EQ(range.getValue(), static_cast<float>(c.nudged)) << c.step;
    EXPECT_GT(redraws, before) << c.step;
    // Clears the panel before `range` and `group` go out of scope at the end of this iteration.
    panel->build(nullptr);
  }
}

TEST_F(PanelTest, SliderWithoutAPositiveStepKeepsTheStepItWasGiven) {
  RangeProperty range("Value", 0, 1, 0.5f, 0);
  GroupProperty group("Group");
  group.add(&range);
  panel->build(&group);
  // A step of 0 is passed to the slider as it is, with no decimals worked out from it.
  EXPECT_EQ(control<Fl_Value_Slider>(1)->step(), 0);
  panel->build(nullptr);
}

// A string with n bars gives n + 1 entries, so the empty string gives one empty entry and "||"
// gives three.
TEST_F(PanelTest, ChoicesSplitAtEveryBarIncludingEmptyEntries) {
  struct Case {
    const char* choices;
    std::vector<std::string> labels;
  };
  const Case cases[] = {
      {"Sphere|Cube", {"Sphere", "Cube"}},
      {"A||B", {"A", "", "B"}},
      {"", {""}},
      {"|", {"", ""}},
      {"||", {"", "", ""}},
      {"A|", {"A", ""}},
      {"|A", {"", "A"}},
  };
  for (const Case& c : cases) {
    ChoiceProperty choice("Choice", c.choices, 0);
    GroupProperty group("Group");
    group.add(&choice);
    panel->build(&group);
    auto* column = control<Fl_Pack>(1);
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(radioLabels(column), c.labels) << '"' << c.choices << '"';
    // Each button carries its own index: picking the last selects the last.
    const int last = column->children() - 1;
    // Simulates a click on the last button; for "||" that is index 2, which the property must then
    // hold.
    column->child(last)->do_callback();
    EXPECT_EQ(choice.getValue(), last) << '"' << c.choices << '"';
    panel->build(nullptr);
  }
}

TEST_F(PanelTest, ChoiceValueThatIsNoEntryShowsNoButtonOn) {
  // "A|B||D" has four entries, so -1, 4 and 100 each fall outside indices 0 to 3.
  for (int value : {-1, 4, 100}) {
    ChoiceProperty choice("Choice", "A|B||D", value);
    GroupProperty group("Group");
    group.add(&choice);
    panel->build(&group);
    auto* column = control<Fl_Pack>(1);
    EXPECT_EQ(radioValues(column), (std::vector<int>{0, 0, 0, 0})) << value;
    choice.setValue(2);
    // Index 2 is the empty third entry, which still has its own button.
    EXPECT_EQ(radioValues(column), (std::vector<int>{0, 0, 1, 0}));
    choice.setValue(value);
    EXPECT_EQ(radioValues(column), (std::vector<int>{0, 0, 0, 0})) << value;
    panel->build(nullptr);
  }
}

TEST_F(PanelTest, PropertySetFromCodeMovesItsControlWithoutCallingItBack) {
  panel->build(&scene.root);
  auto* slider = control<Fl_Value_Slider>(1);
  auto* chooser = control<Fl_Color_Chooser>(3);
  auto* check = control<Fl_Check_Button>(4);
  auto* column = control<Fl_Pack>(6);

  // These setters run from code, not from the widgets, so only the listeners the panel added can
  // move the controls.
  scene.shininess.setValue(100);
  scene.diffuse.setColor(0.1f, 0.2f, 0.3f);
  scene.floor.setValue(false);
  scene.shape.setValue(3);

  EXPECT_EQ(slider->value(), 100);
  EXPECT_EQ(chooser->r(), 0.1f);
  EXPECT_EQ(chooser->g(), 0.2f);
  EXPECT_EQ(chooser->b(), 0.3f);
  EXPECT_EQ(check->value(), 0);
  EXPECT_EQ(radioValues(column), (std::vector<int>{0, 0, 0, 1}));
  // Refreshing a control never runs its callback, so nothing asked for a
  // redraw and no property was written back.
  EXPECT_EQ(redraws, 0);
  EXPECT_EQ(scene.shininess.getValue(), 100);
}

TEST_F(PanelTest, EveryControlChangeWritesItsPropertyAndRequestsARedraw) {
  panel->build(&scene.root);
  int colorDispatches = 0;
  scene.diffuse.addListener(countCall, &colorDispatches);

  auto* slider = control<Fl_Value_Slider>(1);
  // The property stores a float, so it holds 64.123456789f, not the double the slider was given.
  slider->value(64.123456789);
  slider->do_callback();
  EXPECT_EQ(scene.shininess.getValue(), 64.123456789f);
  // The slider was refreshed from the stored float.
  EXPECT_EQ(slider->value(), static_cast<double>(64.123456789f));
  EXPECT_EQ(redraws, 1);

  auto* chooser = control<Fl_Color_Chooser>(3);
  chooser->rgb(0.1, 0.7, 0.9);
  chooser->do_callback();
  EXPECT_EQ(scene.diffuse.getRed(), 0.1f);
  EXPECT_EQ(scene.diffuse.getGreen(), 0.7f);
  EXPECT_EQ(scene.diffuse.getBlue(), 0.9f);
  EXPECT_EQ(colorDispatches, 1);  // one setColor per chooser callback
  EXPECT_EQ(chooser->r(), static_cast<double>(0.1f));
  EXPECT_EQ(redraws, 2);

  auto* check = control<Fl_Check_Button>(4);
  check->value(0);
  check->do_callback();
  EXPECT_FALSE(scene.floor.getValue());
  EXPECT_EQ(redraws, 3);

  auto* column = control<Fl_Pack>(6);
  // The button is turned on first, as a click would, before its callback reads its index.
  static_cast<Fl_Button*>(column->child(2))->value(1);
  column->child(2)->do_callback();
  EXPECT_EQ(scene.shape.getValue(), 2);
  // The refresh turned the previously chosen entry off.
  EXPECT_EQ(radioValues(column), (std::vector<int>{0, 0, 1, 0}));
  EXPECT_EQ(redraws, 4);

  // An unchanged value still writes the property and redraws.
  for (Fl_Widget* w : {pack->child(1), pack->child(3), pack->child(4), column->child(2)}) {
    w->do_callback();
  }
  EXPECT_EQ(redraws, 8);
  EXPECT_EQ(colorDispatches, 2);
  // colorDispatches lives on this stack frame while the listener sits on the fixture's scene, so
  // it is removed before the test returns.
  scene.diffuse.removeListener(countCall);
}

TEST_F(PanelTest, EachShownPropertyKeepsExactlyOneListenerAcrossSwitches) {
  // A property listed in two groups must not collect listeners either.
  scene.light.add(&scene.floor).add(&scene.shape).add(&scene.diffuse);
  Property* rootOnly[] = {&scene.shininess};
  Property* lightOnly[] = {&scene.lightX, &scene.lightOn};
  Property* shared[] = {&scene.diffuse, &scene.floor, &scene.shape};
  auto expectCounts = [&](std::size_t root, std::size_t light, std::size_t both) {
    for (Property* p : rootOnly) EXPECT_EQ(p->listenerCount(), root) << p->getName();
    for (Property* p : lightOnly) EXPECT_EQ(p->listenerCount(), light) << p->getName();
    for (Property* p : shared) EXPECT_EQ(p->listenerCount(), both) << p->getName();
  };

  for (int i = 0; i < 50; ++i) {
    // Building the same group twice in a row must not leave a second listener on any of its
    // properties.
    panel->build(&scene.root);
    panel->build(&scene.root);
    expectCounts(1, 0, 1);
    panel->build(&scene.light);
    expectCounts(0, 1, 1);
  }
  // The light panel holds eight controls: label and slider for X, check buttons for Enabled and
  // Show Floor, label and column for the shape, label and chooser for the colour.
  EXPECT_EQ(pack->children(), 2 + 1 + 2 + 1 + 2);
  // The controls that remain are live: a change from code reaches them.
  scene.floor.setValue(false);
  // Index 3 is the Show Floor check button, after X's label and slider and the Enabled button.
  EXPECT_EQ(control<Fl_Check_Button>(3)->value(), 0);

  panel->build(nullptr);
  expectCounts(0, 0, 0);
  EXPECT_EQ(pack->children(), 0);
  EXPECT_EQ(panel->shownGroup(), nullptr);
}

// Once drawn, the scroll counts its horizontal position from the column's
// left edge; a new panel must not take that as a reason to move the column.
TEST_F(PanelTest, APanelBuiltAgainSitsWhereItStartedWhateverCameBetween) {
  panel->build(&scene.root);
  layOut();
  const int left = pack->x(), top = pack->y();
  ASSERT_EQ(left, 10);
  // Switching to the spot group, which holds no properties, leaves the column empty before the
  // root is built again.
  for (GroupProperty* between : {&scene.light, &scene.root, &scene.spot}) {
    panel->build(between);
    layOut();
    panel->build(&scene.root);
    layOut();
    EXPECT_EQ(pack->x(), left) << "after " << between->getName();
    EXPECT_EQ(pack->y(), top) << "after " << between->getName();
    EXPECT_EQ(pack->child(0)->x(), left) << "after " << between->getName();
  }
  panel->build(nullptr);
}

TEST_F(PanelTest, GroupOfOnlyGroupsGivesAnEmptyPanel) {
  GroupProperty lights("Lights");
  lights.add(&scene.light).add(&scene.spot);
  panel->build(&lights);
  EXPECT_EQ(pack->children(), 0);
  EXPECT_EQ(panel->shownGroup(), &lights);
  // Properties of nested groups get no controls and so no listeners.
  EXPECT_EQ(scene.lightX.listenerCount(), 0u);
  panel->build(nullptr);
}

TEST_F(PanelTest, NewPanelStartsScrolledToTheTop) {
  // Enough colours to overflow the 500-pixel scroll area.
  RGBProperty colors[] = {{"A", 0, 0, 0}, {"B", 0, 0, 0}, {"C", 0, 0, 0},
                          {"D", 0, 0, 0}, {"E", 0, 0, 0}, {"F", 0, 0, 0}};
  GroupProperty tall("Tall");
  for (RGBProperty& c : colors) tall.add(&c);
  panel->build(&tall);
  layOut();
  scroll->scroll_to(0, 300);
  layOut();
  ASSERT_EQ(scroll->yposition(), 300);

  panel->build(&scene.root);
  layOut();
  EXPECT_EQ(scroll->xposition(), 0);
  EXPECT_EQ(scroll->yposition(), 0);
  // 125 is the scroll's top edge in the fixture, so the first control sits at the very top.
  EXPECT_EQ(pack->child(0)->y(), 125);
  panel->build(nullptr);
}
