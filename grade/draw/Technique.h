#pragma once

#include <string>
#include <utility>
#include <vector>

// The words a teacher of one technique names its parts by, and how the
// diagnosis' probes map onto them. The lighting's own words (the lights,
// "diffuse", "specular", "attenuation"...) serve every reference; a
// technique adds its own ("anisotropic axes", "bands", "mip level"...),
// says which of its controls stand for which word, and words the generic
// hints the way its published model writes its terms, so that a sentence
// about Ward's lobe never speaks of a Blinn-Phong half-vector highlight.
struct Technique {
  std::string program;  // "sample_ward"; empty for the lighting alone
  // The technique's own words, for the documentation and the vocabulary.
  std::vector<std::string> words;
  // Own controls and the word a probe of each implicates: "Anisotropic X"
  // -> "anisotropic exponent". A control not listed keys "own control: ".
  std::vector<std::pair<std::string, std::string>> controls;
  // An own colour control turned black: the word a cleared difference
  // implicates ("Diffraction Color" -> "diffraction orders").
  std::vector<std::pair<std::string, std::string>> blackControls;
  // Controls that come in pairs, swapped by a probe, and the word a
  // student who confuses the two is told ("anisotropic axes").
  std::vector<std::pair<std::string, std::string>> pairs;
  std::string pairWord;
  // Whether the picture moves with the clock: the clock is then set back
  // to 0 by a probe, which implicates "drift".
  bool clock = false;
  // A word that the material's specular colour at white clears, where the
  // technique reads that colour as the reflectance at normal incidence (a
  // white one reflects everything at every angle, so "Fresnel" then has
  // nothing to add); empty where it has no such reading.
  std::string whiteSpecular;
  // Generic ingredients this technique calls by a word of its own: the
  // cartoon's diffuse is its "bands", the mipmap's texture probe (which
  // takes the texels and their levels away at once) its "mip level".
  std::vector<std::pair<std::string, std::string>> renames;
  // Where the student's frame covers other pixels than the reference's
  // (its depth differs): the word for drawing where the reference has
  // holes alone, and for holes elsewhere. Empty: not asked.
  std::string drawsInHoles, holesElsewhere;
  // The word of a generic ingredient here.
  std::string word(const std::string& generic) const;
  // Generic ingredients worded for this technique: ingredient, then the
  // "look at" text. Those not given keep the lighting's.
  std::vector<std::pair<std::string, std::string>> hints;
  // What the technique calls the material colours and the texture, in the
  // sentence that says what was ruled out.
  std::string ruledOut;

  // The technique of a reference program, or the lighting's for any other.
  static const Technique& of(const std::string& program);
  // Every technique, for the vocabulary and the documentation.
  static const std::vector<Technique>& all();
  // The word for an own control's probe; empty when the control has none.
  std::string controlWord(const std::string& label) const;
  std::string blackWord(const std::string& label) const;
  // The technique's wording of an ingredient's hint; empty for the
  // lighting's own.
  std::string hint(const std::string& ingredient) const;
};
