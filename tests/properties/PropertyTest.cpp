/*
 * Checks the property classes by their public behaviour. The range, boolean and choice setters
 * notify listeners even when the value does not change, and values go in unclamped. An RGB
 * property notifies its three channel properties before its own listeners. removeListener matches
 * on the callback alone, and groups keep insertion order and duplicates. The shared Log records
 * the name of each dispatching property, so the order of notifications can be compared as one list
 * of names. The last test checks that a Model exposes a property group named after it and that
 * deleting through the base pointer runs the derived destructor.
 */
#include "Property.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Model.h"

namespace {
// Records which dispatcher called, tagged with the listener's user data.
struct Log {
  std::vector<std::string> calls;
};
void record(SignalDispatcher* sender, void* data) {
  auto* log = static_cast<Log*>(data);
  // dynamic_cast yields null for a dispatcher that is not a Property; the log then gets "?", so a
  // wrong sender shows up in the comparison.
  auto* p = dynamic_cast<Property*>(sender);
  log->calls.push_back(p ? p->getName() : "?");
}
void recordOther(SignalDispatcher* sender, void* data) {
  static_cast<Log*>(data)->calls.push_back("other");
}
}  // namespace

TEST(PropertyTest, EverySetterDispatchesEvenWhenTheValueIsUnchanged) {
  Log log;
  RangeProperty range("Range", 0, 1, 0.5f, 0.1f);
  BooleanProperty flag("Flag", true);
  ChoiceProperty choice("Choice", "A|B", 1);
  range.addListener(record, &log);
  flag.addListener(record, &log);
  choice.addListener(record, &log);

  // Each value equals the one given at construction, so the recorded calls show that dispatch does
  // not depend on a change.
  range.setValue(0.5f);
  flag.setValue(true);
  choice.setValue(1);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"Range", "Flag", "Choice"}));
}

TEST(PropertyTest, ValuesAreStoredWithoutClampingOrChecking) {
  RangeProperty range("Range", 0, 1, 0.5f, 0.1f);
  range.setValue(7.25f);
  EXPECT_EQ(range.getValue(), 7.25f);
  ChoiceProperty choice("Choice", "A|B", 0);
  choice.setValue(9);
  EXPECT_EQ(choice.getValue(), 9);
  RGBProperty color("Color", 0, 0, 0);
  color.setColor(-1, 2, 0.5f);
  EXPECT_EQ(color.getRed(), -1);
  EXPECT_EQ(color.getGreen(), 2);
}

TEST(PropertyTest, SetColorDispatchesRedGreenBlueThenTheColourWithAllChannelsStored) {
  RGBProperty color("Tint", 0.1f, 0.2f, 0.3f);
  Log log;
  // The Red, Green and Blue children log into the same list as the colour's own recording
  // listener, so one list shows the whole order.
  for (Property* channel : *color.getChildren()) channel->addListener(record, &log);
  struct Seen {
    RGBProperty* color;
    float r, g, b;
    int calls = 0;
  } seen{&color, 0, 0, 0};
  // Reads all three channels back when the colour dispatches, which passes only if every channel
  // is stored before the colour's listeners run, not one at a time between dispatches.
  color.addListener(
      [](SignalDispatcher*, void* data) {
        auto* s = static_cast<Seen*>(data);
        s->r = s->color->getRed();
        s->g = s->color->getGreen();
        s->b = s->color->getBlue();
        ++s->calls;
      },
      &seen);
  color.addListener(record, &log);

  color.setColor(0.7f, 0.8f, 0.9f);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"Red", "Green", "Blue", "Tint"}));
  EXPECT_EQ(seen.calls, 1);
  EXPECT_FLOAT_EQ(seen.r, 0.7f);
  EXPECT_FLOAT_EQ(seen.g, 0.8f);
  EXPECT_FLOAT_EQ(seen.b, 0.9f);
}

TEST(PropertyTest, RemoveListenerRemovesOnlyTheFirstMatchByCallback) {
  Log first, second;
  BooleanProperty flag("Flag", false);
  flag.addListener(record, &first);
  flag.addListener(recordOther, &first);
  flag.addListener(record, &second);

  flag.removeListener(record);  // user data is not compared: the first goes
  flag.setValue(true);
  EXPECT_EQ(first.calls, (std::vector<std::string>{"other"}));
  EXPECT_EQ(second.calls, (std::vector<std::string>{"Flag"}));

  void (*unknown)(SignalDispatcher*, void*) = [](SignalDispatcher*, void*) {};
  // A callback that was never registered leaves the list as it was: the two listeners left after
  // the earlier removal.
  flag.removeListener(unknown);
  EXPECT_EQ(flag.listenerCount(), 2u);
}

TEST(PropertyTest, GetChildrenByType) {
  RangeProperty range("Range", 0, 1, 0, 1);
  BooleanProperty flag("Flag", false);
  ChoiceProperty choice("Choice", "", 0);
  EXPECT_EQ(range.getChildren(), nullptr);
  EXPECT_EQ(flag.getChildren(), nullptr);
  EXPECT_EQ(choice.getChildren(), nullptr);

  RGBProperty color("Color", 1, 0, 0);
  PropertyList* channels = color.getChildren();
  // The channels are ranges from 0 to 1 with step 0.1; the colour's first constructor value
  // becomes the red channel's value.
  ASSERT_EQ(channels->size(), 3u);
  EXPECT_STREQ((*channels)[0]->getName(), "Red");
  EXPECT_STREQ((*channels)[1]->getName(), "Green");
  EXPECT_STREQ((*channels)[2]->getName(), "Blue");
  auto* red = dynamic_cast<RangeProperty*>((*channels)[0]);
  ASSERT_NE(red, nullptr);
  EXPECT_EQ(red->getMin(), 0);
  EXPECT_EQ(red->getMax(), 1);
  EXPECT_FLOAT_EQ(red->getStep(), 0.1f);
  EXPECT_EQ(red->getValue(), 1);
}

TEST(PropertyTest, AddChainsAndKeepsOrderAndDuplicates) {
  GroupProperty group("Group");
  RangeProperty a("A", 0, 1, 0, 1);
  BooleanProperty b("B", false);
  // add returns the group itself, so calls chain, and adding a twice keeps both entries.
  GroupProperty& same = group.add(&a).add(&b).add(&a);
  EXPECT_EQ(&same, &group);
  EXPECT_EQ(*group.getChildren(), (PropertyList{&a, &b, &a}));
}

TEST(ModelTest, NameIsThePropertyGroupsNameAndDeletionThroughTheBaseIsComplete) {
  static int destroyed = 0;
  struct Derived : Model {
    Derived() : Model("Derived") {}
    ~Derived() override { ++destroyed; }
  };
  // destroyed is static so the local struct can reach it; the count reaches 1 only if deletion
  // through Model* runs the derived destructor.
  Model* model = new Derived;
  EXPECT_STREQ(model->getProperties()->getName(), "Derived");
  EXPECT_TRUE(model->getProperties()->getChildren()->empty());
  delete model;
  EXPECT_EQ(destroyed, 1);
}
