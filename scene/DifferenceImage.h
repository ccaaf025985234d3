#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <vector>

// The frames of "Shader Difference" and the picture made from them. Both
// passes are drawn in the back buffer, the first over whatever the view drew
// there before, so both are rasterised exactly as the view draws a frame.
// Both are read in the framebuffer's own layout (four bytes a pixel: blue, green, red, alpha in
// memory), which the driver copies rather than converts where it can.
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
  // Reads the first pass from the back buffer and clears it (colour and
  // depth) for the second, as the view clears it for a frame.
  void beginSecondPass();
  // Reads the second pass: the back buffer's w × h pixels from window
  // position (0, 0). Leaves the pack alignment at 1 and the
  // pack row length at w.
  void read();
  // Puts the picture at window position (0, 0) of the draw buffer, per
  // colour channel 255 where the two frames differ and 0 where they agree,
  // and clears the draw buffer's colour around it. Leaves the unpack
  // alignment at 1 and the unpack row length at w.
  void draw();

 private:
  bool offScreen() const;
  void makePictureFrame();
  void readInto(std::vector<std::uint8_t>& frame);
  void drawByBlit();
  void clearAround();
  void drawByPixels();

  int width;
  int height;
  std::vector<std::uint8_t> first;
  // The second frame as read; after draw(), the picture, top row first.
  std::vector<std::uint8_t> second;
  // A framebuffer object whose colour texture carries the picture back to
  // the screen.
  GLuint framebuffer;
  GLuint colour;
  int frameWidth;
  int frameHeight;
};
