#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <vector>

// The frames of "Shader Difference" and the picture made from them. The
// first pass is drawn in the back buffer, over whatever the view drew there
// before. The second pass goes, where the driver can, to a framebuffer
// object drawn upside down (clip origin at the upper left), which the
// driver rasterises exactly as it does the window's own framebuffer: the
// two passes then need no wait between them, and the second is read as the
// plain copy of memory it is. Elsewhere the second pass is drawn in the back
// buffer too, once the first has been read.
// Buffers and OpenGL objects are kept from frame to frame and change only
// when the view's size does. Makes no OpenGL call before the first frame;
// its objects belong to the context current then, which must be current
// when it is destroyed.
class DifferenceImage {
 public:
  DifferenceImage();
  ~DifferenceImage();
  DifferenceImage(const DifferenceImage&) = delete;
  DifferenceImage& operator=(const DifferenceImage&) = delete;

  // Sizes everything to w × h pixels (both above 0). False, with nothing
  // kept, when memory runs out.
  bool resize(int w, int h);
  // Ends the first pass and makes ready for the second a draw buffer of the
  // view's size with its colour and depth cleared, as the view clears the
  // back buffer for a frame.
  void beginSecondPass();
  // Ends the second pass and reads both frames: w × h pixels from window
  // position (0, 0). Leaves the pack alignment at 1 and the pack row length
  // at w.
  void endSecondPass();
  // Puts the picture at window position (0, 0) of the draw buffer, per
  // colour channel 255 where the two frames differ and 0 where they agree,
  // and clears the draw buffer's colour around it. Leaves the unpack
  // alignment at 1 and the unpack row length at w.
  void draw();

 private:
  bool canDrawOffScreen() const;
  bool makeFrame();
  void readInto(std::vector<std::uint8_t>& frame);
  void drawByBlit();
  void clearAround();
  void drawByPixels();

  int width;
  int height;
  // The first frame as read, bottom row first.
  std::vector<std::uint8_t> first;
  // The second frame as read; after draw(), the picture. Top row first when
  // the second pass was drawn off the screen, else bottom row first.
  std::vector<std::uint8_t> second;
  bool secondOffScreen;
  // The framebuffer object of the second pass. Its colour texture carries
  // the picture back to the screen.
  GLuint framebuffer;
  GLuint colour;
  GLuint depth;
  int frameWidth;
  int frameHeight;
  // Whether the object passed the completeness check at that size.
  bool frameComplete;
  // What the second pass borrows and gives back.
  GLint savedDrawFramebuffer;
  GLint savedClipOrigin;
  GLint savedClipDepth;
};
