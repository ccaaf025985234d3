// The scene without OpenGL: what the panel shows for it, and its clock.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Scene.h"

namespace {

// Reaches the clock, which is no property and so not in the panel.
class ClockProbe : public Scene {
 public:
  // Returns a writable reference to the inherited time member, so a test can read the clock and
  // also set it to a chosen value before the next tick.
  float& clock() { return time; }
};

// Picks which property type a row must have and which of the checks in the panel test apply to it.
enum class Kind { Boolean, Choice, Range, Color };

// One expected row of the panel; min, max and step are compared only for Range rows, choices only
// for Choice rows, and a Color row uses all three entries of value but ignores its own min, max
// and step.
struct Control {
  const char* label;
  Kind kind;
  float min, max, step;
  float value[3];  // a boolean or choice index in [0]; red, green, blue of a colour
  const char* choices;
};

// Compared as a whole string with EXPECT_STREQ, so renaming, adding or reordering any entry fails
// the test, and the choice index 0 in the table means the first name here.
const char* kShapes = "Sphere|Cube|Cylinder|Torus|Icosahedron|Teapot|Revolution";
const char* kShaders =
    "None|Student Shader|Solution Shader (textureless)|Shader Difference|Solution Shader with "
    "texture|Spotlight Shader|Cartoon Shader|Ashikhmin Anisotropic Shader|Ward Anisotropic "
    "Shader|Schlick Shader|Diffraction Shader|Cook-Torrance Shader|Cook-Torrance Shader w/ "
    "Schlick|Environment Mapped Shader|MipMapped Texture Shader|Stencil Shader|Perlin Cloud "
    "Shader|Perlin Animated Effect Shader";

// The panel of "Scene", after its three light groups, top to bottom.
const std::vector<Control> kPanel = {
    {"Use Checkered Texture", Kind::Boolean, 0, 0, 0, {1}, nullptr},
    {"Show Reference Unit Sphere", Kind::Boolean, 0, 0, 0, {0}, nullptr},
    {"Model Shape:", Kind::Choice, 0, 0, 0, {0}, kShapes},
    {"Shader To Use:", Kind::Choice, 0, 0, 0, {0}, kShaders},
    {"Rotate Basic Shape X", Kind::Range, -180, 180, 1, {0}, nullptr},
    {"Rotate Basic Shape Y", Kind::Range, -180, 180, 1, {0}, nullptr},
    {"Brightness", Kind::Range, 0, 1, 0.1f, {1}, nullptr},
    {"Diffuse Color", Kind::Color, 0, 1, 0.1f, {1, 0.7f, 0.4f}, nullptr},
    {"Specular Color", Kind::Color, 0, 1, 0.1f, {1, 1, 1}, nullptr},
    {"Ambient Color", Kind::Color, 0, 1, 0.1f, {1, 0.7f, 0.4f}, nullptr},
    {"Emissive Color", Kind::Color, 0, 1, 0.1f, {0.01f, 0.01f, 0.01f}, nullptr},
    {"ln(Specular Exponent)", Kind::Range, 0, 5, 0.1f, {3.5f}, nullptr},
    {"Scene Ambient Light", Kind::Color, 0, 1, 0.1f, {0.01f, 0.01f, 0.01f}, nullptr},
    {"Anisotropic X", Kind::Range, 0.1f, 2, 0.1f, {2}, nullptr},
    {"Anisotropic Y", Kind::Range, 0.1f, 2, 0.1f, {0.1f}, nullptr},
    {"Ashikhmin Light Scale", Kind::Range, 1, 3, 0.1f, {1}, nullptr},
    {"Schlick N1", Kind::Range, 1, 10, 0.01f, {10}, nullptr},
    {"Schlick N2", Kind::Range, 1, 10, 0.01f, {10}, nullptr},
    {"Cartoon Border Thickness", Kind::Range, 0.05f, 0.6f, 0.05f, {0.3f}, nullptr},
    {"Cook-Torrance Glossiness", Kind::Range, 0.01f, 2, 0.01f, {0.3f}, nullptr},
    {"Environment Mapped Interpolation", Kind::Range, 0, 1, 0.1f, {0.5f}, nullptr},
    {"Diffraction Color", Kind::Color, 0, 1, 0.1f, {1, 1, 1}, nullptr},
};

// The ASSERT returns only from this helper when the property is no RangeProperty, so the caller
// goes on with the next row; what labels every failure it reports.
void expectRange(Property* p, float min, float max, float step, float value, const char* what) {
  auto* range = dynamic_cast<RangeProperty*>(p);
  ASSERT_NE(range, nullptr) << what;
  EXPECT_FLOAT_EQ(range->getMin(), min) << what;
  EXPECT_FLOAT_EQ(range->getMax(), max) << what;
  EXPECT_FLOAT_EQ(range->getStep(), step) << what;
  EXPECT_FLOAT_EQ(range->getValue(), value) << what;
}

}  // namespace

// Built with no OpenGL context in the process (each test runs on its own),
// as the program builds it before its window exists.
TEST(SceneTest, PanelShowsTheLightsThenEveryControlInOrderWithItsRangeStepAndDefault) {
  // No OpenGL context exists here, so the constructor and getProperties must not need one.
  Scene scene;
  GroupProperty* group = scene.getProperties();
  EXPECT_STREQ(group->getName(), "Scene");
  // The children hold the three light groups first and then one entry per kPanel row, so a control
  // added to the scene needs a row here or the size check fails.
  PropertyList& children = *group->getChildren();
  ASSERT_EQ(children.size(), 3 + kPanel.size());

  const char* lights[] = {"Point Light", "Directional Light", "Spot Light"};
  for (int i = 0; i < 3; ++i) {
    // Only the type and name of each light group are checked, not what the groups hold.
    EXPECT_NE(dynamic_cast<GroupProperty*>(children[i]), nullptr) << lights[i];
    EXPECT_STREQ(children[i]->getName(), lights[i]);
  }

  // Row i of kPanel is compared with child 3 + i, so the order of the table is part of what is
  // tested.
  for (size_t i = 0; i < kPanel.size(); ++i) {
    const Control& c = kPanel[i];
    Property* p = children[3 + i];
    SCOPED_TRACE(c.label);
    EXPECT_STREQ(p->getName(), c.label);
    switch (c.kind) {
      case Kind::Boolean: {
        auto* b = dynamic_cast<BooleanProperty*>(p);
        ASSERT_NE(b, nullptr);
        // The default is stored as a float and read as true when nonzero; for example the {1} of
        // "Use Checkered Texture" expects true.
        EXPECT_EQ(b->getValue(), c.value[0] != 0);
        break;
      }
      case Kind::Choice: {
        auto* choice = dynamic_cast<ChoiceProperty*>(p);
        ASSERT_NE(choice, nullptr);
        EXPECT_STREQ(choice->getChoices(), c.choices);
        // The index is stored as a float in value[0] and cast to int, so {0} expects the first
        // choice of the string.
        EXPECT_EQ(choice->getValue(), static_cast<int>(c.value[0]));
        break;
      }
      case Kind::Range:
        expectRange(p, c.min, c.max, c.step, c.value[0], c.label);
        break;
      case Kind::Color: {
        // A colour is an RGBProperty whose three children are ranges; each channel is checked
        // against [0, 1] with step 0.1 and its own default, for example 1, 0.7 and 0.4 for
        // "Diffuse Color".
        ASSERT_NE(dynamic_cast<RGBProperty*>(p), nullptr);
        PropertyList& channels = *p->getChildren();
        ASSERT_EQ(channels.size(), 3u);
        for (int k = 0; k < 3; ++k) expectRange(channels[k], 0, 1, 0.1f, c.value[k], "channel");
        break;
      }
    }
  }
}

TEST(SceneTest, ClockAdvancesByOneTenthAndWrapsJustPastTwoPi) {
  const double twoPi = 6.283185307179586;
  ClockProbe scene;
  // A new scene's clock starts at exactly zero.
  EXPECT_EQ(scene.clock(), 0.0f);

  // From 0 the 63rd tick is the first past 2π.
  for (int i = 1; i <= 62; ++i) {
    scene.tick();
    // After i ticks the clock should be about 0.1 × i; the 0.001 margin absorbs float rounding
    // built up over the sums. 62 ticks reach about 6.2, still below 2π ≈ 6.2832.
    ASSERT_GT(scene.clock(), 0.1f * i - 0.001f) << "tick " << i;
  }
  EXPECT_GT(scene.clock(), 6.1f);
  // The 63rd tick takes the clock to about 6.3, past 2π, so it wraps to about 0.0168, which lies
  // inside the (0, 0.1) bounds checked next.
  scene.tick();
  EXPECT_GT(scene.clock(), 0.0f);
  EXPECT_LT(scene.clock(), 0.1f);

  // 6.25 + 0.1 is past 2π: the clock keeps the excess, not 6.35.
  scene.clock() = 6.25f;
  scene.tick();
  // Exact equality: the clock must match the float sum 6.25f + 0.1f widened to double, reduced by
  // 2π in double and narrowed back to float, about 0.0668; a wrap that reset to zero or kept 6.35
  // would fail.
  EXPECT_EQ(scene.clock(), static_cast<float>(static_cast<double>(6.25f + 0.1f) - twoPi));
  EXPECT_NEAR(scene.clock(), 6.35 - twoPi, 1e-6);
}
