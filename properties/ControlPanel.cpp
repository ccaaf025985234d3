#include "ControlPanel.h"

#include <FL/Fl_Box.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Color_Chooser.H>
#include <FL/Fl_Pack.H>
#include <FL/Fl_Round_Button.H>
#include <FL/Fl_Scroll.H>
#include <FL/Fl_Tree.H>
#include <FL/Fl_Value_Slider.H>

#include <cmath>
#include <cstdint>
#include <string>

#include "Property.h"

namespace {
constexpr int kRowHeight = 20;
constexpr int kChooserHeight = 100;
constexpr int kLabelSize = 14;

// Decimals shown by a slider: -ln(step) truncated toward zero, with the log
// rounded to float first. The toolkit then rounds the slider to 10^-p rather
// than to the step itself, so a step of 0.1 shows two decimals and moves by
// 0.01. (The toolkit takes a negative count, from a step of e or more, as
// none.)
void setSliderPrecision(Fl_Valuator* slider, float step) {
  if (step <= 0) return;  // keep the step the slider was given
  float log = static_cast<float>(std::log(static_cast<double>(step)));
  slider->precision(static_cast<int>(-log));
}

Fl_Box* addLabel(Fl_Pack* pack, int width, const char* text) {
  auto* label = new Fl_Box(0, 0, width, kRowHeight, text);
  label->labelsize(kLabelSize);
  label->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT);
  label->box(FL_FLAT_BOX);
  pack->add(label);
  return label;
}

void* indexData(int index) { return reinterpret_cast<void*>(static_cast<std::intptr_t>(index)); }
int dataIndex(void* data) { return static_cast<int>(reinterpret_cast<std::intptr_t>(data)); }
}  // namespace

ControlPanel::ControlPanel(Fl_Scroll* scroll, Fl_Pack* pack, void (*requestRedraw)())
    : scroll(scroll), pack(pack), requestRedraw(requestRedraw) {
  // The controls' user data is their property, so their callbacks reach the
  // panel (and its redraw hook) through the column that holds them.
  pack->user_data(this);
}

ControlPanel* ControlPanel::panelOf(Fl_Widget* control) {
  return static_cast<ControlPanel*>(control->parent()->user_data());
}

void ControlPanel::onSliderChanged(Fl_Widget* slider, void* property) {
  auto* range = static_cast<RangeProperty*>(property);
  range->setValue(static_cast<float>(static_cast<Fl_Valuator*>(slider)->value()));
  panelOf(slider)->requestRedraw();
}

void ControlPanel::onColorChanged(Fl_Widget* chooser, void* property) {
  auto* color = static_cast<RGBProperty*>(property);
  auto* c = static_cast<Fl_Color_Chooser*>(chooser);
  color->setColor(static_cast<float>(c->r()), static_cast<float>(c->g()),
                  static_cast<float>(c->b()));
  panelOf(chooser)->requestRedraw();
}

void ControlPanel::onCheckChanged(Fl_Widget* button, void* property) {
  static_cast<BooleanProperty*>(property)->setValue(static_cast<Fl_Button*>(button)->value() != 0);
  panelOf(button)->requestRedraw();
}

void ControlPanel::onChoicePicked(Fl_Widget* radio, void* index) {
  // The radio button sits in its choice column, which carries the property
  // and itself sits in the panel column.
  Fl_Group* column = radio->parent();
  static_cast<ChoiceProperty*>(column->user_data())->setValue(dataIndex(index));
  panelOf(column)->requestRedraw();
}

// The refresh listeners use the toolkit's value setters only, which never
// call widget callbacks: a user change ends at the property instead of
// bouncing back and forth between widget and property.
void ControlPanel::refreshSlider(SignalDispatcher* property, void* slider) {
  static_cast<Fl_Valuator*>(slider)->value(static_cast<RangeProperty*>(property)->getValue());
}

void ControlPanel::refreshColorChooser(SignalDispatcher* property, void* chooser) {
  auto* color = static_cast<RGBProperty*>(property);
  static_cast<Fl_Color_Chooser*>(chooser)->rgb(color->getRed(), color->getGreen(),
                                               color->getBlue());
}

void ControlPanel::refreshCheckButton(SignalDispatcher* property, void* button) {
  static_cast<Fl_Button*>(button)->value(static_cast<BooleanProperty*>(property)->getValue());
}

void ControlPanel::refreshChoice(SignalDispatcher* property, void* column) {
  int chosen = static_cast<ChoiceProperty*>(property)->getValue();
  auto* group = static_cast<Fl_Group*>(column);
  for (int i = 0; i < group->children(); ++i) {
    auto* radio = static_cast<Fl_Button*>(group->child(i));
    radio->value(dataIndex(radio->user_data()) == chosen);
  }
}

void ControlPanel::teardown() {
  // Listeners go before the widgets they point at.
  for (Property* child : *panelGroup->getChildren()) {
    if (auto* range = dynamic_cast<RangeProperty*>(child)) {
      range->removeListener(refreshSlider);
    } else if (auto* color = dynamic_cast<RGBProperty*>(child)) {
      color->removeListener(refreshColorChooser);
    } else if (auto* flag = dynamic_cast<BooleanProperty*>(child)) {
      flag->removeListener(refreshCheckButton);
    } else if (auto* choice = dynamic_cast<ChoiceProperty*>(child)) {
      choice->removeListener(refreshChoice);
    }
  }
  pack->clear();
  panelGroup = nullptr;
}

void ControlPanel::build(GroupProperty* group) {
  if (panelGroup) teardown();
  // Back to the top, but not sideways: once drawn, the scroll counts its
  // horizontal position from the column's left edge, 10 pixels in, so
  // scrolling to x 0 would move the column (and every later panel) 10
  // pixels to the left.
  scroll->scroll_to(scroll->xposition(), 0);
  if (group) {
    const int width = pack->w();
    panelGroup = group;
    // Controls are made outside any group and added to the column by hand,
    // so a group left open by the caller never adopts them.
    Fl_Group* saved = Fl_Group::current();
    Fl_Group::current(nullptr);
    for (Property* child : *group->getChildren()) {
      if (dynamic_cast<GroupProperty*>(child)) continue;  // reached through the tree
      if (auto* range = dynamic_cast<RangeProperty*>(child)) {
        addLabel(pack, width, range->getName());
        auto* slider = new Fl_Value_Slider(0, 0, width, kRowHeight);
        slider->type(FL_HOR_SLIDER);
        slider->bounds(range->getMin(), range->getMax());
        slider->step(range->getStep());
        slider->value(range->getValue());
        setSliderPrecision(slider, range->getStep());
        pack->add(slider);
        slider->callback(onSliderChanged, range);
        range->addListener(refreshSlider, slider);
      } else if (auto* color = dynamic_cast<RGBProperty*>(child)) {
        addLabel(pack, width, color->getName());
        auto* chooser = new Fl_Color_Chooser(0, 0, width, kChooserHeight);
        chooser->rgb(color->getRed(), color->getGreen(), color->getBlue());
        pack->add(chooser);
        chooser->callback(onColorChanged, color);
        color->removeListener(refreshColorChooser);
        color->addListener(refreshColorChooser, chooser);
      } else if (auto* flag = dynamic_cast<BooleanProperty*>(child)) {
        auto* button = new Fl_Check_Button(0, 0, width, kRowHeight, flag->getName());
        button->labelsize(kLabelSize);
        button->type(FL_TOGGLE_BUTTON);
        button->value(flag->getValue());
        pack->add(button);
        button->callback(onCheckChanged, flag);
        flag->removeListener(refreshCheckButton);
        flag->addListener(refreshCheckButton, button);
      } else if (auto* choice = dynamic_cast<ChoiceProperty*>(child)) {
        addLabel(pack, width, choice->getName());
        // Creating the column opens it, so the radio buttons become its
        // children; end() closes it again.
        auto* column = new Fl_Pack(0, 0, width, kRowHeight);
        column->type(Fl_Pack::VERTICAL);
        column->box(FL_THIN_DOWN_FRAME);
        column->user_data(choice);
        // n separators give n + 1 entries, empty ones included. Labels are
        // copied: an entry is only a slice of the shared string.
        const char* entry = choice->getChoices();
        for (int index = 0;; ++index) {
          const char* end = entry;
          while (*end && *end != '|') ++end;
          auto* radio = new Fl_Round_Button(0, 0, width, kRowHeight);
          radio->type(FL_RADIO_BUTTON);
          radio->copy_label(std::string(entry, end).c_str());
          radio->value(index == choice->getValue());
          radio->callback(onChoicePicked, indexData(index));
          if (!*end) break;
          entry = end + 1;
        }
        column->end();
        pack->add(column);
        choice->removeListener(refreshChoice);
        choice->addListener(refreshChoice, column);
      }
    }
    Fl_Group::current(saved);
  }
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
