#include <FL/Fl.H>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ControlPanel.h"
// Brings in the tree, whose X11 headers must come after the test framework's.
#include "ControlPanelFixture.h"

namespace {
// The shape of the application's tree callback: build the panel for the
// item the tree reports as newly selected, and nothing for other reasons.
ControlPanel* selectedPanel = nullptr;
int panelBuilds = 0;
void onSelect(Fl_Widget* widget, void*) {
  auto* tree = static_cast<Fl_Tree*>(widget);
  if (tree->callback_reason() != FL_TREE_REASON_SELECTED) return;
  ++panelBuilds;
  selectedPanel->build(static_cast<GroupProperty*>(tree->callback_item()->user_data()));
}

// Every item, depth first, as "depth:label".
std::vector<std::string> outline(Fl_Tree* tree) {
  std::vector<std::string> items;
  for (Fl_Tree_Item* item = tree->first(); item; item = tree->next(item)) {
    items.push_back(std::to_string(item->depth()) + ":" + item->label());
  }
  return items;
}
}  // namespace

class ModelTreeTest : public PanelTest {
 protected:
  ModelTreeTest() {
    tree->when(FL_WHEN_CHANGED);
    tree->callback(onSelect);
    selectedPanel = panel.get();
    panelBuilds = 0;
  }

  // A left click on the item, delivered through the window as the X server
  // would deliver it.
  void click(Fl_Tree_Item* item) {
    layOut();
    Fl::e_x = item->label_x() + 2;
    Fl::e_y = item->y() + item->h() / 2;
    Fl::e_x_root = window->x() + Fl::e_x;
    Fl::e_y_root = window->y() + Fl::e_y;
    Fl::e_keysym = FL_Button + FL_LEFT_MOUSE;
    Fl::e_state = FL_BUTTON1;
    Fl::e_clicks = 0;
    Fl::handle(FL_PUSH, window);
    Fl::e_state = 0;
    Fl::handle(FL_RELEASE, window);
  }
};

TEST_F(ModelTreeTest, TreeMirrorsTheNestingOfGroupsOnly) {
  tree->clear();  // as the application does before every build
  buildModelTree(tree, &scene.root, nullptr);
  EXPECT_EQ(outline(tree),
            (std::vector<std::string>{"0:Scene", "1:Point Light", "2:Inner", "1:Spot Light"}));
  EXPECT_EQ(tree->root()->user_data(), &scene.root);
  EXPECT_EQ(tree->find_item("Scene/Point Light")->user_data(), &scene.light);
  EXPECT_EQ(tree->find_item("Scene/Point Light/Inner")->user_data(), &scene.inner);
  EXPECT_EQ(tree->find_item("Scene/Spot Light")->user_data(), &scene.spot);

  // A second model rebuilds from scratch: the root is relabelled again and
  // the throw-away item that brings the root into being is never left over.
  GroupProperty other("Other");
  tree->clear();
  buildModelTree(tree, &other, nullptr);
  EXPECT_EQ(outline(tree), (std::vector<std::string>{"0:Other"}));
  EXPECT_EQ(tree->root()->user_data(), &other);
}

TEST_F(ModelTreeTest, ClickingAnItemShowsItsGroupAndClickingItAgainRebuildsNothing) {
  tree->clear();
  buildModelTree(tree, &scene.root, nullptr);
  tree->select(tree->first(), 1);
  EXPECT_EQ(panel->shownGroup(), &scene.root);
  EXPECT_EQ(panelBuilds, 1);

  Fl_Tree_Item* light = tree->find_item("Scene/Point Light");
  click(light);
  EXPECT_EQ(panelBuilds, 2);
  EXPECT_EQ(panel->shownGroup(), &scene.light);
  ASSERT_EQ(pack->children(), 3);  // X: label + slider; Enabled: check button
  Fl_Widget* shown[] = {pack->child(0), pack->child(1), pack->child(2)};

  click(light);
  tree->select(light, 1);
  EXPECT_EQ(panelBuilds, 2);
  ASSERT_EQ(pack->children(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(pack->child(i), shown[i]);
  EXPECT_EQ(scene.lightX.listenerCount(), 1u);

  click(tree->root());
  EXPECT_EQ(panelBuilds, 3);
  EXPECT_EQ(panel->shownGroup(), &scene.root);
  EXPECT_EQ(scene.lightX.listenerCount(), 0u);
}
