/*
 * Builds a fixed table of techniques and answers lookups into it. Each entry pairs a solution
 * program's name with its vocabulary of words, the controls and control pairs that map onto those
 * words, renames of generic words, a hint text per word and the text of what is ruled out. The
 * table is built once, on the first call to all(), and lives until the program ends, so the
 * references it hands out stay valid. Every lookup is a linear search that returns the first
 * match, and of() falls back to the table's first entry, which names no program.
 */
#include "Technique.h"

namespace {

// Ward's specular hint. Ashikhmin replaces the copied hints as a whole, so this text is not among
// its hints.
const std::string kWardLobe =
    "the anisotropic lobe: its exponent -((H.T / anisoX)^2 + (H.B / anisoY)^2) / (H.N)^2, its "
    "normalisation 1 / (4 pi anisoX anisoY) and the geometric term sqrt(N.L N.V), times the "
    "light's and the material's specular colours";
// The specular hint of the Ashikhmin entry, set beside its own hints for the same words.
const std::string kAshikhminLobe =
    "the anisotropic lobe: its normalisation sqrt((nu + 1)(nv + 1)) / (8 pi), its exponent "
    "(nu (H.T)^2 + nv (H.B)^2) / (1 - (N.H)^2) with nu = 2 / anisoX^2 and nv = 2 / anisoY^2, the "
    "factor 1 / ((H.L) max(N.L, N.V)) and the Fresnel factor Rs + (1 - Rs)(1 - H.L)^5";

// The order matters: of() returns the first entry whose program matches, and falls back to the
// very first entry.
std::vector<Technique> makeAll() {
  std::vector<Technique> list;
  // Its program stays empty, and of() never matches an empty program, so this entry is reached
  // only through the fallback. It has no words, controls or hints, so its lookups give the generic
  // word or empty text.
  Technique lighting;
  lighting.ruledOut = "the material colours";
  list.push_back(lighting);

  Technique ward;
  ward.program = "sample_ward";
  ward.words = {"anisotropic axes", "anisotropic exponent", "anisotropic normalisation",
                "geometric term"};
  // Both sliders map to the same word, so controlWord gives "anisotropic exponent" for either
  // label.
  ward.controls = {{"Anisotropic X", "anisotropic exponent"},
                   {"Anisotropic Y", "anisotropic exponent"}};
  ward.pairs = {{"Anisotropic X", "Anisotropic Y"}};
  ward.pairWord = "anisotropic axes";
  ward.hints = {
      {"specular", kWardLobe},
      {"diffuse",
       "the diffuse term rho_d / pi, which Ward's model keeps Lambertian (N.L times "
       "the light's and the material's diffuse colours)"},
      {"anisotropic exponent",
       "the anisotropic exponent -((H.T / anisoX)^2 + (H.B / anisoY)^2) / (H.N)^2, and which "
       "slope divides which axis"},
      {"anisotropic axes",
       "which axis uses Anisotropic X: the tangent T runs around the object's "
       "z axis, the bitangent B = N x T across it"}};
  ward.ruledOut = "the material colours, the anisotropic slopes";
  list.push_back(ward);

  // A copy of the Ward entry: it keeps the controls, the pair, pairWord, ruledOut and the four
  // words, then gets "Fresnel" as a fifth word. Its hints are replaced as a whole, so none of
  // Ward's hint texts carry over.
  Technique ashikhmin = ward;
  ashikhmin.program = "sample_ashikhmin";
  ashikhmin.words.push_back("Fresnel");
  // whiteSpecular is set only on this entry.
  ashikhmin.whiteSpecular = "Fresnel";
  ashikhmin.hints = {{"specular", kAshikhminLobe},
                     {"diffuse",
                      "the diffuse substrate 28 Rd / (23 pi) (1 - Rs)(1 - (1 - N.L/2)^5)(1 - (1 - "
                      "N.V/2)^5)"},
                     {"anisotropic exponent",
                      "the anisotropic exponent (nu (H.T)^2 + nv (H.B)^2) / (1 - "
                      "(N.H)^2), with nu = 2 / anisoX^2 and nv = 2 / anisoY^2"},
                     {"anisotropic axes",
                      "which axis uses Anisotropic X: the tangent T runs around the object's "
                      "z axis, the bitangent B = N x T across it"},
                     {"Fresnel",
                      "the Fresnel factor Rs + (1 - Rs)(1 - H.L)^5 on the lobe, Rs the material's "
                      "specular colour"}};
  list.push_back(ashikhmin);

  Technique schlick;
  schlick.program = "sample_schlick";
  schlick.words = {"Fresnel", "distribution", "geometric term", "normalisation"};
  schlick.controls = {{"Schlick N1", "Fresnel"}, {"Schlick N2", "Fresnel"}};
  schlick.hints = {
      {"specular",
       "the highlight (N.H)^shininess weighted by Schlick's Fresnel F(V.H) = F0 + (1 - "
       "F0)(1 - V.H)^5, only where N.L > 0"},
      {"Fresnel",
       "Schlick's Fresnel F(V.H) = F0 + (1 - F0)(1 - V.H)^5 with F0 = ((n1 - n2) / (n1 "
       "+ n2))^2 from Schlick N1 and N2"}};
  schlick.ruledOut = "the material colours, the indices of refraction";
  list.push_back(schlick);

  Technique cook;
  cook.program = "sample_cook_torrance";
  cook.words = {"Fresnel", "distribution", "geometric term", "normalisation"};
  cook.controls = {{"Cook-Torrance Glossiness", "distribution"},
                   {"Schlick N1", "Fresnel"},
                   {"Schlick N2", "Fresnel"}};
  cook.hints = {{"specular",
                 "the microfacet term F D G / (4 N.L N.V): the Fresnel term F, the Beckmann "
                 "distribution D and the geometric term G"},
                {"distribution",
                 "the Beckmann distribution D = exp(-tan^2(a) / m^2) / (pi m^2 cos^4(a)), "
                 "m the Cook-Torrance Glossiness"},
                {"Fresnel", "the Fresnel term F(V.H) and the indices of refraction it reads"}};
  cook.ruledOut = "the material colours, the glossiness";
  list.push_back(cook);

  Technique cartoon;
  cartoon.program = "sample_cartoon";
  cartoon.words = {"bands", "border"};
  cartoon.controls = {{"Cartoon Border Thickness", "border"}};
  // With this rename, word("diffuse") gives "bands" for the cartoon entry, and any other word
  // comes back unchanged.
  cartoon.renames = {{"diffuse", "bands"}};
  cartoon.hints = {
      {"bands",
       "the bands: N.L rounded up to quarters, ceil(4 N.L) / 4, times the light's and "
       "the material's diffuse colours"},
      {"specular",
       "the highlight, all or nothing: the light's specular colour times the "
       "material's where the Blinn-Phong lobe exceeds 0.5 and N.L > 0"},
      {"border", "the border: black where N.V falls below the Cartoon Border Thickness"}};
  cartoon.ruledOut = "the material colours, the border's thickness";
  list.push_back(cartoon);

  Technique environment;
  environment.program = "sample_environment_mapping";
  environment.words = {"reflection vector", "mix"};
  environment.controls = {{"Environment Mapped Interpolation", "mix"}};
  // The same label as in controls, but a different word: controlWord gives "mix" for it while
  // blackWord gives "reflection vector".
  environment.blackControls = {{"Environment Mapped Interpolation", "reflection vector"}};
  environment.hints = {
      {"reflection vector",
       "the mirrored view ray R = reflect(-V, N), in eye space, that reads the cube map"},
      {"mix",
       "how the lit colour and the cube map's are mixed: mix(lit, mirrored, "
       "interpolation)"}};
  environment.ruledOut = "the material colours, the mix";
  list.push_back(environment);

  Technique mipmap;
  mipmap.program = "sample_texture_mipmap";
  mipmap.words = {"mip level", "texture size"};
  mipmap.renames = {{"texture", "mip level"}};
  mipmap.hints = {{"mip level",
                   "the mip level: log2 of a pixel's footprint in texels (the texture's size "
                   "times the coordinates' screen derivatives, the larger of x and y), rounded, "
                   "and the texel it tints (with the texture off there are neither texels nor "
                   "levels)"}};
  mipmap.ruledOut = "the material colours, the checkered texture's texels";
  list.push_back(mipmap);

  Technique stencil;
  stencil.program = "sample_stencil";
  stencil.words = {"pattern cell", "pattern space", "discard"};
  stencil.ruledOut = "the material colours";
  // drawsInHoles and holesElsewhere are set only on this entry.
  stencil.drawsInHoles = "discard";
  stencil.holesElsewhere = "pattern cell";
  stencil.hints = {{"discard",
                    "the test that discards a fragment inside a ball (length(cell) < 0.35 cells), "
                    "and that it discards the fragment rather than paint it"},
                   {"pattern cell",
                    "the lattice of balls: cell = fract(p * 3) - 1/2 at the object-space "
                    "position, three cells per unit, holes of radius 0.35 cells"},
                   {"pattern space",
                    "the position the pattern reads: the object-space one, so that the holes "
                    "stay on the shape as it turns"}};
  list.push_back(stencil);

  Technique diffraction;
  diffraction.program = "sample_diffraction";
  diffraction.words = {"groove direction", "diffraction orders", "wavelength", "tint"};
  diffraction.controls = {{"Diffraction Color", "tint"}};
  diffraction.blackControls = {{"Diffraction Color", "diffraction orders"}};
  diffraction.hints = {
      {"specular",
       "the zero order's highlight exp(-(u / (r w))^2) times the light's and the "
       "material's specular colours"},
      {"diffraction orders",
       "the diffracted colour: the spectrum summed over the orders n = 1..7, at wavelength "
       "d |u| / n with u = B.(L + V) across the grooves, times the tint"},
      {"tint", "how the Diffraction Color tints the diffracted light"}};
  diffraction.ruledOut = "the material colours, the diffracted colour";
  list.push_back(diffraction);

  Technique perlin;
  perlin.program = "sample_perlin";
  perlin.words = {"noise fade", "octaves", "noise domain", "drift", "noise range"};
  // The clock flag is set only here. This entry has no controls, so controlWord and blackWord
  // return empty text for any label.
  perlin.clock = true;
  perlin.hints = {{"drift", "how the pattern drifts with the clock (programTime)"},
                  {"diffuse",
                   "the light the pattern is lit by (each light's ambient and N.L "
                   "times its diffuse colour)"}};
  perlin.ruledOut = "the material colours, the clock";
  list.push_back(perlin);
  return list;
}

}  // namespace

// A function-local static, so the table is built on the first call, and C++11 makes that first
// build happen only once even when threads race to it.
const std::vector<Technique>& Technique::all() {
  static const std::vector<Technique> list = makeAll();
  return list;
}

// For an unknown name, say "sample_phong", the loop finds nothing and the plain lighting entry is
// returned, with ruledOut "the material colours". An empty name takes the same fallback, because
// the check on an empty program skips every entry that could match it.
const Technique& Technique::of(const std::string& program) {
  for (const Technique& t : all())
    if (!t.program.empty() && t.program == program) return t;
  return all().front();
}

// The first matching rename wins. For the cartoon entry, "diffuse" gives "bands", while "specular"
// has no rename and comes back as it was passed.
std::string Technique::word(const std::string& generic) const {
  for (const auto& [from, to] : renames)
    if (from == generic) return to;
  return generic;
}

// Returns empty text when the label is not a control of this technique. For the Cook-Torrance
// entry, "Schlick N1" gives "Fresnel" and "Cook-Torrance Glossiness" gives "distribution".
std::string Technique::controlWord(const std::string& label) const {
  for (const auto& [control, word] : controls)
    if (control == label) return word;
  return "";
}

// Looks the label up in blackControls, a separate list from controls, and returns empty text when
// it is not there. Only the environment and diffraction entries fill that list.
std::string Technique::blackWord(const std::string& label) const {
  for (const auto& [control, word] : blackControls)
    if (control == label) return word;
  return "";
}

// Returns the first hint for the word, or empty text when the technique has none. The Perlin
// entry, for example, has no "specular" hint, so hint("specular") gives "".
std::string Technique::hint(const std::string& ingredient) const {
  for (const auto& [word, text] : hints)
    if (word == ingredient) return text;
  return "";
}
