#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Int_Input.H>
#include <FL/Fl_Native_File_Chooser.H>
#include <FL/Fl_Window.H>
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#define cimg_display 0
#define cimg_use_png
#define cimg_use_jpeg
#include <CImg.h>
#include <jpeglib.h>

#include "Application.h"
#include "Dialog2.h"
#include "GlTestWindow.h"
#include "Model.h"
#include "ScriptedDialogs.h"
#include "VexelView.h"

namespace fs = std::filesystem;
using cimg_library::CImg;

namespace {
// Red above, blue below, and a green square in the top-left corner, so a
// flipped or mirrored image shows.
class QuadrantModel : public Model {
 public:
  QuadrantModel() : Model("Quadrants") {}
  void draw() override {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    auto quad = [](float x0, float y0, float x1, float y1) {
      glBegin(GL_QUADS);
      glVertex2f(x0, y0);
      glVertex2f(x1, y0);
      glVertex2f(x1, y1);
      glVertex2f(x0, y1);
      glEnd();
    };
    glColor3ub(200, 0, 0);
    quad(-1, 0, 1, 1);
    glColor3ub(0, 0, 200);
    quad(-1, -1, 1, 0);
    glColor3ub(0, 200, 0);
    quad(-1, 0.5f, -0.5f, 1);
  }
};

FILE* openFile(const std::string& path) { return fopen(path.c_str(), "rb"); }

CImg<unsigned char> loadPng(const std::string& path) {
  FILE* f = openFile(path);
  CImg<unsigned char> image;
  image.load_png(f);
  fclose(f);
  return image;
}
CImg<unsigned char> loadJpeg(const std::string& path) {
  FILE* f = openFile(path);
  CImg<unsigned char> image;
  image.load_jpeg(f);
  fclose(f);
  return image;
}

class ImageExportGLTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("vexel-image-" + std::to_string(getpid()));
    fs::create_directories(dir);
    app.setModel(new QuadrantModel);
    app.show();
    pumpEvents(0.3);
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string path(const char* name) { return (dir / name).string(); }
  void answer(const std::string& file, int filter) {
    dialogs.fileAnswers.push_back({0, file, filter});
  }

  ScriptedDialogs dialogs;
  Application app;
  fs::path dir;
};
}  // namespace

TEST_F(ImageExportGLTest, PngIsTheFreshViewTopRowFirstAtItsSize) {
  answer(path("shot"), 0);
  app.saveImage();
  ASSERT_TRUE(fs::exists(path("shot.png")));
  EXPECT_EQ(dialogs.qualityPrompts, 0);
  ASSERT_EQ(dialogs.choosers.size(), 1u);
  EXPECT_EQ(dialogs.choosers[0].type, Fl_Native_File_Chooser::BROWSE_SAVE_FILE);
  EXPECT_EQ(dialogs.choosers[0].title, "Save Screenshot");
  EXPECT_EQ(dialogs.choosers[0].filter,
            "PNG Image File (*.png)\t*.png\nJPEG Image File (*.jpg)\t*.jpg");

  CImg<unsigned char> image = loadPng(path("shot.png"));
  int w = app.view->w(), h = app.view->h();
  ASSERT_EQ(image.width(), w);
  ASSERT_EQ(image.height(), h);
  ASSERT_EQ(image.spectrum(), 3);

  // Every pixel equals a read-back of the same frame, flipped to top-first.
  app.view->make_current();
  app.view->draw();
  std::vector<unsigned char> rgb(static_cast<size_t>(w) * h * 3);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  int mismatches = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c)
        mismatches += image(x, y, 0, c) != rgb[(static_cast<size_t>(h - 1 - y) * w + x) * 3 + c];
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(image(5, 5, 0, 1), 200);          // green corner at the top left
  EXPECT_EQ(image(w - 5, h - 5, 0, 2), 200);  // blue at the bottom
}

TEST_F(ImageExportGLTest, JpegWithAPngNameAsksAndFixesTheExtensionThenPromptsForQuality) {
  answer(path("shot.png"), 1);
  dialogs.choiceAnswers = {1};
  dialogs.qualityAnswers = {90};
  app.saveImage();
  ASSERT_EQ(dialogs.questions.size(), 1u);
  EXPECT_EQ(dialogs.questions[0],
            "You selected the file type jpg, but your file name's extension is png.\n\nDo you want "
            "to fix the extension, or save with a different name?");
  EXPECT_EQ(dialogs.qualityPrompts, 1);
  EXPECT_FALSE(fs::exists(path("shot.png")));
  ASSERT_TRUE(fs::exists(path("shot.jpg")));
  CImg<unsigned char> image = loadJpeg(path("shot.jpg"));
  EXPECT_EQ(image.width(), app.view->w());
  EXPECT_EQ(image.height(), app.view->h());
  EXPECT_GT(image(app.view->w() / 2, 5, 0, 0), 170);  // red top, within JPEG's error
  EXPECT_LT(image(app.view->w() / 2, 5, 0, 2), 40);
}

// The typed extension against the chosen type's, exactly and with case:
// upper case and the long JPEG form ask too; a dot in a folder's name is no
// extension.
TEST_F(ImageExportGLTest, ExtensionCheckCases) {
  struct Case {
    const char* typed;
    int filter;
    std::vector<int> answers;  // to the extension question
    const char* written;       // null: nothing written
    const char* asked;         // the extension the question names; null: not asked
  };
  const Case cases[] = {
      {"plain", 0, {}, "plain.png", nullptr},
      {"same.png", 0, {}, "same.png", nullptr},
      {"same.jpg", 1, {}, "same.jpg", nullptr},
      {"upper.PNG", 0, {1}, "upper.png", "PNG"},  // "Fix Extension"
      {"upper.JPG", 1, {1}, "upper.jpg", "JPG"},
      {"long.jpeg", 1, {1}, "long.jpg", "jpeg"},
      {"kept.jpeg", 1, {0}, nullptr, "jpeg"},  // "Cancel"
      {"mixed.JPG", 0, {1}, "mixed.png", "JPG"},
      {"in.folder/name", 0, {}, "in.folder/name.png", nullptr},
      {"two.dots.jpg", 0, {1}, "two.dots.png", "jpg"},
      {"not.png", 1, {1}, "not.jpg", "png"},
      {"other.txt", 2, {}, "other.txt", nullptr},  // a filter the toolkit added: JPEG, no check
  };
  fs::create_directories(dir / "in.folder");
  for (const Case& c : cases) {
    ScriptedDialogs local;
    local.fileAnswers.push_back({0, path(c.typed), c.filter});
    local.choiceAnswers = c.answers;
    app.saveImage();
    if (c.asked) {
      ASSERT_EQ(local.questions.size(), 1u) << c.typed;
      EXPECT_EQ(local.questions[0], std::string("You selected the file type ") +
                                        (c.filter == 0 ? "png" : "jpg") +
                                        ", but your file name's extension is " + c.asked +
                                        ".\n\nDo you want to fix the extension, or save with a "
                                        "different name?");
    } else {
      EXPECT_TRUE(local.questions.empty()) << c.typed;
    }
    EXPECT_EQ(local.qualityPrompts, c.filter == 1 && c.written ? 1 : 0) << c.typed;
    if (c.written) EXPECT_TRUE(fs::exists(path(c.written))) << c.typed;
  }
  for (const char* name : {"upper.PNG", "upper.JPG", "long.jpeg", "kept.jpeg", "kept.jpg",
                           "mixed.JPG", "two.dots.jpg", "not.png"})
    EXPECT_FALSE(fs::exists(path(name))) << name;
  // The added filter's file is a JPEG whatever its name says.
  EXPECT_EQ(loadJpeg(path("other.txt")).width(), app.view->w());
}

TEST_F(ImageExportGLTest, ANameChangedAfterTheChooserIsConfirmedBeforeReplacingAFile) {
  auto write = [this](const char* name) { std::ofstream(path(name)) << "keep me"; };
  auto kept = [this](const char* name) { return fs::file_size(path(name)) == 7; };
  write("shot.png");
  write("photo.jpg");
  const std::string question =
      "A file named \"shot.png\" already exists. Do you want to replace "
      "it?\n\nThe file already exists in \"" +
      dir.string() + "\". Replacing it will overwrite its contents.";

  // An extension added: "Cancel" goes back to the chooser, which is cancelled.
  answer(path("shot"), 0);
  dialogs.choiceAnswers = {0};
  app.saveImage();
  ASSERT_EQ(dialogs.questions.size(), 1u);
  EXPECT_EQ(dialogs.questions[0], question);
  EXPECT_EQ(dialogs.choosers.size(), 2u);
  EXPECT_TRUE(kept("shot.png"));

  // ... and "Replace" writes the image.
  answer(path("shot"), 0);
  dialogs.choiceAnswers = {1};
  app.saveImage();
  EXPECT_EQ(dialogs.questions.size(), 2u);
  EXPECT_EQ(loadPng(path("shot.png")).width(), app.view->w());

  // An extension fixed onto an existing name asks too; back in the chooser a
  // fresh name is written without a question.
  answer(path("photo.png"), 1);
  answer(path("fresh"), 1);
  dialogs.choiceAnswers = {1, 0};  // "Fix Extension", then "Cancel"
  app.saveImage();
  ASSERT_EQ(dialogs.questions.size(), 4u);
  EXPECT_EQ(dialogs.questions[3].rfind("A file named \"photo.jpg\" already exists.", 0), 0u);
  EXPECT_TRUE(kept("photo.jpg"));
  EXPECT_TRUE(fs::exists(path("fresh.jpg")));

  // A name the chooser returned as it is was confirmed there.
  answer(path("shot.png"), 0);
  app.saveImage();
  EXPECT_EQ(dialogs.questions.size(), 4u);
  for (const auto& seen : dialogs.choosers)
    EXPECT_EQ(seen.options, Fl_Native_File_Chooser::SAVEAS_CONFIRM);
}

TEST_F(ImageExportGLTest, DifferentNameAsksAgainAndCancelWritesNothing) {
  answer(path("first.jpg"), 0);
  answer(path("second.png"), 0);
  dialogs.choiceAnswers = {2};
  app.saveImage();
  EXPECT_EQ(dialogs.choosers.size(), 2u);
  EXPECT_TRUE(fs::exists(path("second.png")));
  EXPECT_FALSE(fs::exists(path("first.jpg")));

  // Cancel in the chooser, an error from it, and cancel in the second one.
  dialogs.fileAnswers = {{1, "", 0}, {-1, "", 0}, {0, path("third.jpg"), 0}, {1, "", 0}};
  dialogs.choiceAnswers = {2};
  app.saveImage();
  app.saveImage();
  app.saveImage();
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(ImageExportGLTest, ClosingTheQualityPromptWritesNothing) {
  answer(path("closed.jpg"), 1);
  dialogs.qualityAnswers = {-1000};
  app.saveImage();
  EXPECT_FALSE(fs::exists(path("closed.jpg")));
}

namespace {
// The first entry of the luminance quantisation table the file was encoded
// with: the quality setting decides it.
int firstLuminanceQuantiser(const std::string& file) {
  FILE* f = fopen(file.c_str(), "rb");
  if (!f) return -1;
  jpeg_decompress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, f);
  jpeg_read_header(&info, TRUE);
  int value = info.quant_tbl_ptrs[0] ? info.quant_tbl_ptrs[0]->quantval[0] : -1;
  jpeg_destroy_decompress(&info);
  fclose(f);
  return value;
}
// The same entry as the encoder scales it for a quality (its base is 16).
int expectedQuantiser(int quality) {
  int scale = quality < 50 ? 5000 / quality : 200 - quality * 2;
  int value = (16 * scale + 50) / 100;
  return value < 1 ? 1 : value > 255 ? 255 : value;
}
}  // namespace

TEST_F(ImageExportGLTest, TheTypedQualityReachesTheEncoderAndOtherValuesAreAskedAgain) {
  for (int quality : {1, 10, 50, 90, 100}) {
    std::string name = "q" + std::to_string(quality) + ".jpg";
    answer(path(name.c_str()), 1);
    dialogs.qualityAnswers = {quality};
    app.saveImage();
    EXPECT_EQ(firstLuminanceQuantiser(path(name.c_str())), expectedQuantiser(quality)) << quality;
  }
  EXPECT_LT(fs::file_size(path("q10.jpg")), fs::file_size(path("q90.jpg")));
  EXPECT_TRUE(dialogs.alerts.empty());

  // Empty (0), negative and too large: refused with a message, asked again.
  answer(path("asked.jpg"), 1);
  dialogs.qualityAnswers = {0, -5, 101, 20};
  app.saveImage();
  EXPECT_EQ(dialogs.qualityPrompts, 5 + 4);
  ASSERT_EQ(dialogs.alerts.size(), 3u);
  for (const std::string& alert : dialogs.alerts)
    EXPECT_EQ(alert, "The JPEG quality must be a whole number from 1 to 100.");
  EXPECT_EQ(firstLuminanceQuantiser(path("asked.jpg")), expectedQuantiser(20));

  // Closing the prompt after a refusal still saves nothing.
  answer(path("gone.jpg"), 1);
  dialogs.qualityAnswers = {-1, -1000};
  app.saveImage();
  EXPECT_FALSE(fs::exists(path("gone.jpg")));
}

TEST_F(ImageExportGLTest, AnUnwritableFileIsReportedAndLeavesNothing) {
  answer(path("missing-folder/shot.png"), 0);
  app.saveImage();
  ASSERT_EQ(dialogs.alerts.size(), 1u);
  EXPECT_EQ(dialogs.alerts[0], "Could not write " + path("missing-folder/shot.png") + ".");

  // A device that takes no bytes: the library or the close notices.
  std::vector<unsigned char> pixels(16 * 16 * 3, 128);
  EXPECT_FALSE(Application::writeImageFile("/dev/full", pixels.data(), 16, 16, ".png", 95));
  EXPECT_FALSE(Application::writeImageFile("/dev/full", pixels.data(), 16, 16, ".jpg", 95));
  EXPECT_TRUE(
      Application::writeImageFile(path("x.bmp").c_str(), pixels.data(), 16, 16, ".bmp", 95));
  EXPECT_FALSE(fs::exists(path("x.bmp")));
}

TEST_F(ImageExportGLTest, TheSharedChooserShowsEachCommandsOwnTitleAndType) {
  EXPECT_EQ(app.chooseFile(Fl_Native_File_Chooser::BROWSE_FILE, "A\t*.a", "Open A"), nullptr);
  answer(path("x"), 0);
  ASSERT_NE(app.chooseFile(Fl_Native_File_Chooser::BROWSE_SAVE_FILE, "B\t*.b", "Save B"), nullptr);
  EXPECT_EQ(app.chosenPath, path("x"));
  ASSERT_EQ(dialogs.choosers.size(), 2u);
  EXPECT_EQ(dialogs.choosers[0].title, "Open A");
  EXPECT_EQ(dialogs.choosers[0].type, Fl_Native_File_Chooser::BROWSE_FILE);
  EXPECT_EQ(dialogs.choosers[1].title, "Save B");
  EXPECT_EQ(dialogs.choosers[1].filter, "B\t*.b");
  EXPECT_EQ(dialogs.choosers[1].type, Fl_Native_File_Chooser::BROWSE_SAVE_FILE);
}

namespace {
// Plays the person at the real quality prompt: types into the field and
// presses "Ok", or closes the window. It answers a while after the prompt
// has been drawn, once the X server has nothing more to say about it, so
// the answer is the last thing that happens: a prompt that only notices it
// at the next X event then waits for good.
struct PromptPlayer {
  const char* text;
  bool close;
  bool seen = false;
  std::string title, initial;
  bool settling = false;
  std::chrono::steady_clock::time_point answered;
};
void playPrompt(void* data) {
  auto* player = static_cast<PromptPlayer*>(data);
  Fl_Window* prompt = nullptr;
  for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w))
    if (w->label() && std::string(w->label()) == "Enter JPEG quality setting") prompt = w;
  if (!prompt || !prompt->visible() || prompt->damage()) {
    Fl::repeat_timeout(0.02, playPrompt, data);
    return;
  }
  if (!player->settling) {
    player->settling = true;
    Fl::repeat_timeout(0.3, playPrompt, data);
    return;
  }
  player->seen = true;
  player->answered = std::chrono::steady_clock::now();
  player->title = prompt->label();
  for (int i = 0; i < prompt->children(); ++i) {
    if (auto* input = dynamic_cast<Fl_Int_Input*>(prompt->child(i))) {
      player->initial = input->value();
      input->value(player->text);
    }
  }
  if (player->close) {
    prompt->hide();
    return;
  }
  for (int i = 0; i < prompt->children(); ++i)
    if (auto* button = dynamic_cast<Fl_Button*>(prompt->child(i))) button->do_callback();
}
}  // namespace

namespace {
// A prompt still up two seconds after it opened (its scripted answer comes
// after about half a second) is closed, so a prompt that misses the answer
// fails the test instead of hanging it.
bool gaveUp = false;
void giveUp(void*) {
  gaveUp = true;
  for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w))
    if (w->label() && std::string(w->label()) == "Enter JPEG quality setting") w->hide();
}
}  // namespace

TEST(Dialog2GLTest, PromptStartsAt95AndReturnsTheTypedNumberOrACancel) {
  struct Case {
    const char* typed;
    bool close;
    int returned;
    bool cancelled;
  };
  const Case cases[] = {
      {"42x", false, 42, false},  // the leading number
      {"", false, 0, false},      // empty: 0, for the caller to refuse
      {"-7", false, -7, false},  {"99999999999", false, 2147483647, false},
      {"", true, 95, true},  // closed by the window manager
  };
  for (const Case& c : cases) {
    gaveUp = false;
    PromptPlayer player{c.typed, c.close};
    Fl::add_timeout(0.05, playPrompt, &player);
    Fl::add_timeout(2, giveUp);
    Dialog2 dialog;
    int quality = dialog.askQuality();
    // The wait wakes at least every tenth of a second to look; a prompt
    // that sleeps on until some X event arrives takes far longer.
    std::chrono::duration<double> late = std::chrono::steady_clock::now() - player.answered;
    EXPECT_LT(late.count(), 0.75) << c.typed;
    Fl::remove_timeout(giveUp);
    Fl::remove_timeout(playPrompt, &player);
    EXPECT_FALSE(gaveUp) << c.typed;
    EXPECT_TRUE(player.seen) << c.typed;
    EXPECT_EQ(player.initial, "95");
    if (!c.cancelled) EXPECT_EQ(quality, c.returned) << c.typed;
    EXPECT_EQ(dialog.cancelled, c.cancelled) << c.typed;
    EXPECT_EQ(dialog.done, !c.cancelled) << c.typed;
    EXPECT_EQ(Fl_Group::current(), nullptr);
  }
}
