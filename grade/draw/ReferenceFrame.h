#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// One case's reference frame as the workers of a run share it: a file
// holding the frame's four-byte pixels, then its depths, exactly as they
// were read back, then a byte per pixel that is 1 where the floor is the
// nearest surface. Drawn once before the batch and mapped read-only by
// every worker, which then draws only the student's frame.
class ReferenceFrame {
 public:
  ReferenceFrame() = default;
  ~ReferenceFrame();
  ReferenceFrame(const ReferenceFrame&) = delete;
  ReferenceFrame& operator=(const ReferenceFrame&) = delete;

  // Writes a frame of `width` x `height` to `path` (under a temporary name,
  // then renamed, and read-only). Returns false with a message in `error`.
  static bool write(const std::string& path, int width, int height, const std::uint8_t* pixels,
                    const std::uint32_t* depth, const std::uint8_t* onFloor, std::string& error);

  // Maps the frame at `path` read-only, replacing the one mapped before.
  // False (and nothing mapped) when the file is missing or not a frame of
  // that size: the caller then draws the frame itself.
  bool map(const std::string& path, int width, int height);
  void unmap();

  bool mapped() const { return data != nullptr; }
  const std::uint8_t* pixels() const;
  const std::uint32_t* depth() const;
  const std::uint8_t* onFloor() const;

 private:
  void* data = nullptr;
  std::size_t bytes = 0;
  std::size_t count = 0;  // pixels
};
