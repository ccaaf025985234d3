#pragma once

#include <GL/glew.h>

#include <string>
#include <vector>

// The mistakes students make with a solution's technique, each a small
// change to the solution's own source: the tangent and the bitangent
// swapped in Ward's lobe, the fade curve of Perlin's noise left linear...
// Written from each technique's published model, not from any one
// student's work. A failing submission whose picture matches one of them,
// drawn on its failing case, is told that mistake by name.
//
// An entry whose text is not in the solution's source (a teacher's own
// solution file, say) is left out rather than drawn as the solution
// itself. The variants are compiled once, the first time they are asked
// for, in the context current then, and deleted with the catalog.
class MistakeCatalog {
 public:
  struct Edit {
    char stage;  // 'v' for the vertex stage, 'f' for the fragment stage
    std::string from, to;
  };
  struct Mistake {
    std::string name;        // "the tangent and the bitangent swapped"
    std::string ingredient;  // a word of the vocabulary: "anisotropic axes"
    std::string check;       // "which axis uses Anisotropic X"
    std::vector<Edit> edits;
  };

  // The catalog's entries for the solution `program` ("sample_ward"), the
  // technique's own first; empty for a program it does not know.
  static std::vector<Mistake> of(const std::string& program);
  // The solution's source of one stage, as the scene reads it: the file in
  // the working directory, else the program's own copy. Empty when there
  // is none.
  static std::string source(const std::string& program, char stage);
  // `text` with every edit of `stage` made; false when a text to replace
  // is not there.
  static bool apply(const Mistake& m, char stage, std::string& text);

  explicit MistakeCatalog(const std::string& program);
  ~MistakeCatalog();
  MistakeCatalog(const MistakeCatalog&) = delete;
  MistakeCatalog& operator=(const MistakeCatalog&) = delete;

  // Compiles every entry that applies, once. Entries that do not apply or
  // do not compile are left out.
  void compile();
  // The compiled entries and their linked programs, in the catalog's order.
  const std::vector<Mistake>& mistakes() const { return compiled; }
  GLuint program(size_t i) const { return programs[i]; }

 private:
  std::string programName;
  bool done = false;
  std::vector<Mistake> compiled;
  std::vector<GLuint> programs;
};
