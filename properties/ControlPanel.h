#pragma once

class Fl_Pack;
class Fl_Scroll;
class Fl_Tree;
class Fl_Tree_Item;
class GroupProperty;

// The generated control panel: one control per property of the shown group.
// Each control writes its property and asks for a redraw; each property
// moves its control when it changes from anywhere.
class ControlPanel {
 public:
  ControlPanel(Fl_Scroll* scroll, Fl_Pack* pack, void (*requestRedraw)())
      : scroll(scroll), pack(pack), requestRedraw(requestRedraw) {}

  // Tears the current panel down (listeners first, then widgets) and builds
  // the controls of `group`; null leaves the panel empty.
  void build(GroupProperty* group);
  GroupProperty* shownGroup() const { return panelGroup; }

 private:
  Fl_Scroll* scroll;
  Fl_Pack* pack;
  void (*requestRedraw)();
  GroupProperty* panelGroup = nullptr;
};

// Adds the item for `group` under `parent` (null: the tree's root item) and,
// recursively, one item per nested group. Each item's user data is its group.
void buildModelTree(Fl_Tree* tree, GroupProperty* group, Fl_Tree_Item* parent);
