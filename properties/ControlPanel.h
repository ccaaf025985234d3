#pragma once

class Fl_Pack;
class Fl_Scroll;
class Fl_Tree;
class Fl_Tree_Item;
class Fl_Widget;
class GroupProperty;
class SignalDispatcher;

// The generated control panel: one control per property of the shown group.
// Each control writes its property and asks for a redraw; each property
// moves its control when it changes from anywhere.
//
// The widget callbacks find the panel through the column's user data, which
// the constructor sets; each control's own user data is the property it edits.
class ControlPanel {
 public:
  ControlPanel(Fl_Scroll* scroll, Fl_Pack* pack, void (*requestRedraw)());

  // Tears the current panel down (listeners first, then widgets) and builds
  // the controls of `group`; null leaves the panel empty. The shown group must
  // still be alive when this runs, because its listeners are removed here:
  // empty the panel before deleting the model that owns the shown group.
  void build(GroupProperty* group);
  GroupProperty* shownGroup() const { return panelGroup; }

 private:
  static ControlPanel* panelOf(Fl_Widget* control);

  static void onSliderChanged(Fl_Widget* slider, void* property);
  static void onColorChanged(Fl_Widget* chooser, void* property);
  static void onCheckChanged(Fl_Widget* button, void* property);
  static void onChoicePicked(Fl_Widget* radio, void* index);

  static void refreshSlider(SignalDispatcher* property, void* slider);
  static void refreshColorChooser(SignalDispatcher* property, void* chooser);
  static void refreshCheckButton(SignalDispatcher* property, void* button);
  static void refreshChoice(SignalDispatcher* property, void* column);

  void teardown();

  Fl_Scroll* scroll;
  Fl_Pack* pack;
  void (*requestRedraw)();
  GroupProperty* panelGroup = nullptr;
};

// Adds the item for `group` under `parent` (null: the tree's root item) and,
// recursively, one item per nested group. Each item's user data is its group.
void buildModelTree(Fl_Tree* tree, GroupProperty* group, Fl_Tree_Item* parent);
