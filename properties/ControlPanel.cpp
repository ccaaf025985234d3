#include "ControlPanel.h"

#include <FL/Fl_Pack.H>
#include <FL/Fl_Scroll.H>
#include <FL/Fl_Tree.H>

#include "Property.h"

void ControlPanel::build(GroupProperty* group) {
  if (panelGroup) {
    pack->clear();
    panelGroup = nullptr;
  }
  scroll->scroll_to(0, 0);
  if (group) panelGroup = group;
  scroll->redraw();
}

void buildModelTree(Fl_Tree* tree, GroupProperty* group, Fl_Tree_Item* parent) {
  Fl_Tree_Item* item;
  if (!parent) {
    // The toolkit makes its root item only when a first item is added, so
    // add a throw-away item to bring the root into being, then relabel it.
    Fl_Tree_Item* temporary = tree->add("You shouldn't see this.");
    tree->remove(temporary);
    item = tree->root();
    item->label(group->getName());
  } else {
    item = tree->add(parent, group->getName());
  }
  item->user_data(group);
  for (Property* child : *group->getChildren()) {
    if (auto* nested = dynamic_cast<GroupProperty*>(child)) buildModelTree(tree, nested, item);
  }
}
