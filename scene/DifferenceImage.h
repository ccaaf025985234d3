#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <vector>

// The frames of "Shader Difference" and the picture made from them. The
// first pass is drawn in the back buffer, over whatever the view drew there
// before; the second in a frame of the view's size off the screen, so that
// neither has to be read before both are drawn. Both are read in the
// framebuffer's own layout (four bytes a pixel: blue, green, red, alpha in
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
  // Between these two, drawing goes to the second frame, which begin
  // clears (colour and depth) as the view clears the back buffer. Without
  // framebuffer objects it goes to the back buffer, which begin reads and
  // clears.
  void beginSecondPass();
  void endSecondPass();
  // Reads both frames: the back buffer's w × h pixels from window position
  // (0, 0), and the second frame. Leaves the pack alignment at 1 and the
  // pack row length at w.
  void read();
  // Puts the picture at window position (0, 0) of the draw buffer, per
  // colour channel 255 where the two frames differ and 0 where they agree,
  // and clears the draw buffer's colour around it. Leaves the unpack
  // alignment at 1 and the unpack row length at w.
  void draw();

 private:
  bool offScreen() const;
  void makeSecondFrame();
  void readInto(std::vector<std::uint8_t>& frame);
  void drawByBlit();
  void clearAround();
  void drawByPixels();

  int width;
  int height;
  std::vector<std::uint8_t> first;
  // The second frame as read; after draw(), the picture, top row first.
  std::vector<std::uint8_t> second;
  // The second frame off the screen; its colour texture also carries the
  // picture back to the screen.
  GLuint framebuffer;
  GLuint colour;
  GLuint depth;
  int frameWidth;
  int frameHeight;
  GLint savedDrawFramebuffer;
};
