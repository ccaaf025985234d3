/*
 * Lists, for each of thirteen named sample programs, shading mistakes written as text edits on the
 * program's vertex and fragment source, then builds one GL program per mistake. of() assembles the
 * list from the technique's own entries followed by shared Blinn-Phong, light and geometry
 * entries; source() reads a stage from a .vert or .frag file in the working directory, or else
 * from the entry findEntry finds under that file name; apply() replaces the first occurrence of
 * each edit's text. compile() runs once, on a current GL context, and keeps in compiled and
 * programs, index for index, only the mistakes whose edits all match and whose sources compile and
 * link.
 */
#include "MistakeCatalog.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "vault.h"

namespace {

using Mistake = MistakeCatalog::Mistake;

// Mistakes in the parts every solution shares: where the normal, the
// position and the view vector come from.
std::vector<Mistake> geometry() {
  // Each entry holds a name, the ingredient it touches (of() filters on it), a phrase saying what
  // the correct code does, and its edits, each a stage ('v' or 'f'), the text to find and the text
  // that replaces it.
  return {
      {"the normal left in object space",
       "normals",
       "that the normal is turned into eye space with gl_NormalMatrix",
       {{'v', "eyeNormal = gl_NormalMatrix * gl_Normal;", "eyeNormal = gl_Normal;"}}},
      {"the interpolated normal not normalised",
       "normals",
       "that the normal is normalised again in the fragment stage, after interpolation",
       {{'f', "N = normalize(eyeNormal);", "N = eyeNormal;"}}},
      {"the view vector fixed along the z axis",
       "view vector",
       "that V points from the surface towards the eye, normalize(-P) in eye space",
       {{'f', "vec3 V = normalize(-eyePosition);", "vec3 V = vec3(0.0, 0.0, 1.0);"}}},
      {"the view vector pointing away from the eye",
       "view vector",
       "that V points from the surface towards the eye, normalize(-P), not normalize(P)",
       {{'f', "vec3 V = normalize(-eyePosition);", "vec3 V = normalize(eyePosition);"}}},
      {"the position left in object space",
       "positions",
       "that the position is turned into eye space with gl_ModelViewMatrix before the lights "
       "and the view vector use it",
       {{'v', "eyePosition = vec3(gl_ModelViewMatrix * gl_Vertex);",
         "eyePosition = gl_Vertex.xyz;"}}},
  };
}

// Mistakes in the fixed pipeline's lights, which every solution reproduces.
std::vector<Mistake> lights(const std::string& i) {
  // `i` is spliced in as the light's index text, so with "i" the needles read gl_LightSource[i];
  // they match only sources that index their lights with that very text.
  const std::string light = "gl_LightSource[" + i + "]";
  // The no-attenuation entry appends * 0.0 + 1.0 after the needle's closing parenthesis, so a
  // quotient ending there, 1.0 / (k + l d + q d d), becomes 1.0 / (...) * 0.0 + 1.0, which is 1.0
  // for any finite sum. The directional-light entry needs two edits: w == 0.5 is false for w = 0,
  // so the direction branch never runs, and the point path drops its division by w, which with w =
  // 0 would divide by zero.
  return {
      {"no attenuation",
       "attenuation",
       "that the point and spot lights dim with distance, 1 / (constant + linear d + quadratic "
       "d^2)",
       {{'f', light + ".quadraticAttenuation * d * d);",
         light + ".quadraticAttenuation * d * d) * 0.0 + 1.0;"}}},
      {"the quadratic attenuation times d, not d squared",
       "attenuation",
       "the attenuation's quadratic part: quadratic times d squared",
       {{'f', light + ".quadraticAttenuation * d * d);", light + ".quadraticAttenuation * d);"}}},
      {"the spot light's cone ignored",
       "spot cone",
       "the test that keeps the spot light inside its cone (spotCosCutoff)",
       {{'f', "c >= " + light + ".spotCosCutoff ?", "c >= -1.0 ?"}}},
      {"the cone's angle in degrees taken as radians",
       "spot cone",
       "the cone's cutoff: spotCosCutoff is already its cosine, spotCutoff is in degrees",
       {{'f', "c >= " + light + ".spotCosCutoff ?", "c >= cos(" + light + ".spotCutoff) ?"}}},
      {"no spot exponent (a hard-edged spot)",
       "spot falloff",
       "how the spot light dims towards its cone's edge, (cos angle)^spotExponent",
       {{'f', "pow(max(c, 0.0), " + light + ".spotExponent)", "1.0"}}},
      {"the directional light treated as a point light",
       "Directional Light",
       "the light's position w: 0 makes it a direction, with no attenuation",
       {{'f', "if (position.w == 0.0) {", "if (position.w == 0.5) {"},
        {'f', "vec3 toLight = position.xyz / position.w - P;",
         "vec3 toLight = position.xyz - P;"}}},
  };
}

// Mistakes in per-pixel Blinn-Phong, under the solutions built on it.
std::vector<Mistake> blinnPhong(const std::string& i, const std::string& specularTerm) {
  // `i` indexes gl_FrontLightProduct in the diffuse and specular needles; `specularTerm` is the
  // needle the Phong entry swaps for the reflection-vector lobe, as of() passes each technique's
  // own spelling of N.H. The Phong entry must stay last, since of() edits it through back() for
  // sample_schlick. The first entry's if (true) makes the highlight block run for every fragment.
  return {
      {"the highlight where N.L <= 0",
       "specular",
       "that the highlight is added only where the light reaches the surface, N.L > 0",
       {{'f', "if (NdotL > 0.0) {", "if (true) {"}}},
      {"N.L not clamped at 0 in the diffuse term",
       "diffuse",
       "the diffuse term: max(N.L, 0), so the dark side takes no light away",
       {{'f', "max(NdotL, 0.0) * gl_FrontLightProduct[" + i + "].diffuse",
         "NdotL * gl_FrontLightProduct[" + i + "].diffuse"}}},
      {"the light's specular colour without the material's",
       "specular",
       "that the highlight is the light's specular colour times the material's "
       "(gl_FrontLightProduct)",
       {{'f', "* gl_FrontLightProduct[" + i + "].specular.rgb",
         "* gl_LightSource[" + i + "].specular.rgb"}}},
      {"Phong's reflection vector in place of the half vector",
       "specular",
       "the highlight: Blinn-Phong raises N.H, with H = normalize(L + V), to the shininess",
       {{'f', specularTerm, "max(dot(V, reflect(-L, N)), 0.0)"}}},
  };
}

// Copies `from`'s entries onto the end of `to`, keeping their order.
void append(std::vector<Mistake>& to, const std::vector<Mistake>& from) {
  to.insert(to.end(), from.begin(), from.end());
}

// Returns the technique's own mistakes by exact program name, or an empty list for any other name.
// Each edit's `from` must occur verbatim in the program's source; any difference, even in spacing,
// makes apply() fail and compile() drop that mistake.
std::vector<Mistake> own(const std::string& program) {
  // The normalisation and sqrt entries share one needle and each deletes a different factor: one
  // leaves / sqrt(NdotL * NdotV), the other / (4.0 * kPi * anisoX * anisoY).
  if (program == "sample_ward")
    return {
        {"the tangent and the bitangent swapped",
         "anisotropic axes",
         "which axis uses Anisotropic X",
         {{'f', "float x = dot(H, T) / anisoX, y = dot(H, B) / anisoY",
           "float x = dot(H, B) / anisoX, y = dot(H, T) / anisoY"}}},
        {"the tangent built in eye space",
         "anisotropic axes",
         "that the tangent runs around the object's z axis: built from the object-space normal, "
         "then turned into eye space",
         {{'f', "vec3 eyeTangent = vec3(gl_ModelViewMatrix * vec4(t, 0.0));",
           "vec3 eyeTangent = cross(vec3(0.0, 0.0, 1.0), N);"}}},
        {"no 1 / (4 pi anisoX anisoY)",
         "anisotropic normalisation",
         "the lobe's normalisation 1 / (4 pi anisoX anisoY)",
         {{'f', "/ (4.0 * kPi * anisoX * anisoY * sqrt(NdotL * NdotV))", "/ sqrt(NdotL * NdotV)"}}},
        {"no sqrt(N.L N.V) under the lobe",
         "geometric term",
         "the lobe's denominator: 4 pi anisoX anisoY times sqrt(N.L N.V)",
         {{'f', "/ (4.0 * kPi * anisoX * anisoY * sqrt(NdotL * NdotV))",
           "/ (4.0 * kPi * anisoX * anisoY)"}}},
        {"the exponent not divided by (H.N)^2",
         "anisotropic exponent",
         "the exponent: -((H.T / anisoX)^2 + (H.B / anisoY)^2) / (H.N)^2, that is -tan^2 of the "
         "half vector's angle weighted by direction",
         {{'f', "exp(-(x * x + y * y) / (n * n))", "exp(-(x * x + y * y))"}}},
        {"the slopes multiplying instead of dividing",
         "anisotropic exponent",
         "the exponent: H.T divided by anisoX and H.B divided by anisoY",
         {{'f', "float x = dot(H, T) / anisoX, y = dot(H, B) / anisoY",
           "float x = dot(H, T) * anisoX, y = dot(H, B) * anisoY"}}},
        {"the diffuse term not divided by pi",
         "diffuse",
         "the diffuse term rho_d / pi, which the radiance's pi then cancels",
         {{'f', "(gl_FrontLightProduct[i].diffuse.rgb / kPi + ",
           "(gl_FrontLightProduct[i].diffuse.rgb + "}}},
    };
  // The normalisation entry's empty replacement deletes the factor together with its trailing "*
  // ", so the rest of the product still parses. The exponent entry halves nu and nv: anisoX = 0.5
  // gives nu = 4 in place of 8.
  if (program == "sample_ashikhmin")
    return {
        {"the tangent and the bitangent swapped",
         "anisotropic axes",
         "which axis uses Anisotropic X",
         {{'f', "float HdotT = dot(H, T), HdotB = dot(H, B)",
           "float HdotT = dot(H, B), HdotB = dot(H, T)"}}},
        {"no sqrt((nu + 1)(nv + 1)) / (8 pi)",
         "anisotropic normalisation",
         "the lobe's normalisation sqrt((nu + 1)(nv + 1)) / (8 pi)",
         {{'f', "sqrt((nu + 1.0) * (nv + 1.0)) / (8.0 * kPi) * ", ""}}},
        {"the exponents 1 / anisoX^2, not 2 / anisoX^2",
         "anisotropic exponent",
         "the exponents nu = 2 / anisoX^2 and nv = 2 / anisoY^2",
         {{'f', "float nu = 2.0 / (anisoX * anisoX), nv = 2.0 / (anisoY * anisoY);",
           "float nu = 1.0 / (anisoX * anisoX), nv = 1.0 / (anisoY * anisoY);"}}},
        {"no Fresnel factor (the specular colour alone)",
         "Fresnel",
         "the Fresnel factor Rs + (1 - Rs)(1 - H.L)^5 on the lobe",
         {{'f', "(HdotL * max(NdotL, NdotV)) * fresnel;", "(HdotL * max(NdotL, NdotV)) * Rs;"}}},
        {"Fresnel of N.V in place of H.L",
         "Fresnel",
         "the cosine the Fresnel factor takes: H.L, the angle on the microfacet",
         {{'f', "fifthPower(1.0 - HdotL)", "fifthPower(1.0 - NdotV)"}}},
        {"(N.L)(N.V) in place of max(N.L, N.V)",
         "geometric term",
         "the lobe's denominator: (H.L) max(N.L, N.V)",
         {{'f', "(HdotL * max(NdotL, NdotV))", "(HdotL * NdotL * NdotV)"}}},
        {"the diffuse substrate without (1 - Rs)",
         "diffuse",
         "the diffuse substrate's energy, which loses what the specular layer reflects: (1 - Rs)",
         {{'f', "(23.0 * kPi) * (1.0 - Rs) *", "(23.0 * kPi) *"}}},
    };
  // The F0 entry swaps r * r for abs(r): with r = -0.2 the true 0.04 becomes 0.2. The fifth-power
  // entry turns m * m * m * m * m into m * m, so with m = 0.5 the factor grows from 0.03125 to
  // 0.25.
  if (program == "sample_schlick")
    return {
        {"Fresnel of N.V in place of V.H",
         "Fresnel",
         "the cosine Schlick's Fresnel takes: V.H, the angle on the microfacet",
         {{'f', "schlickFresnel(dot(V, H))", "schlickFresnel(dot(N, V))"}}},
        {"F0 without the square",
         "Fresnel",
         "F0 = ((n1 - n2) / (n1 + n2))^2, squared",
         {{'f', "float f0 = r * r;", "float f0 = abs(r);"}}},
        {"(1 - cos)^2 in place of (1 - cos)^5",
         "Fresnel",
         "the fifth power in F0 + (1 - F0)(1 - cos)^5",
         {{'f', "m * m * m * m * m", "m * m"}}},
        {"no Fresnel on the highlight",
         "Fresnel",
         "that the highlight is weighted by F(V.H)",
         {{'f', "schlickFresnel(dot(V, H)) * lobe", "lobe"}}},
        {"F0 from the surface's index alone (n1 taken as air)",
         "Fresnel",
         "that F0 takes both indices, Schlick N1 and Schlick N2",
         {{'f',
           "(indexOfRefraction1 - indexOfRefraction2) / (indexOfRefraction1 + "
           "indexOfRefraction2)",
           "(1.0 - indexOfRefraction2) / (1.0 + indexOfRefraction2)"}}},
        {"Fresnel weighting the diffuse term too",
         "Fresnel",
         "that the Fresnel factor weights the highlight only",
         {{'f', "+ max(NdotL, 0.0) * gl_FrontLightProduct[i].diffuse.rgb;",
           "+ schlickFresnel(dot(N, V)) * max(NdotL, 0.0) * "
           "gl_FrontLightProduct[i].diffuse.rgb;"}}},
    };
  // The pi and N.L entries share the needle / (4.0 * NdotL * NdotV); with N.L = N.V = 0.5 the
  // denominator 1.0 becomes about 0.785 under one and 2.0 under the other.
  if (program == "sample_cook_torrance")
    return {
        {"no geometric term G",
         "geometric term",
         "the geometric attenuation G = min(1, 2 (N.H)(N.V) / (V.H), 2 (N.H)(N.L) / (V.H))",
         {{'f', "vec3 rhoS = fresnel(VdotH) * D * G /", "vec3 rhoS = fresnel(VdotH) * D /"}}},
        {"G from the view side only",
         "geometric term",
         "that G takes the smaller of its view and light sides, min(N.V, N.L)",
         {{'f', "2.0 * NdotH * min(NdotV, NdotL) / VdotH", "2.0 * NdotH * NdotV / VdotH"}}},
        {"pi in place of 4 under F D G",
         "normalisation",
         "the microfacet term's denominator, 4 (N.L)(N.V)",
         {{'f', "/ (4.0 * NdotL * NdotV)", "/ (kPi * NdotL * NdotV)"}}},
        {"no N.L under F D G",
         "normalisation",
         "the microfacet term's denominator, 4 (N.L)(N.V)",
         {{'f', "/ (4.0 * NdotL * NdotV)", "/ (4.0 * NdotV)"}}},
        {"the Beckmann distribution without its 1 / pi",
         "distribution",
         "the distribution's normalisation, 1 / (pi m^2 cos^4)",
         {{'f', "/ (kPi * m2 * cos2 * cos2)", "/ (m2 * cos2 * cos2)"}}},
        {"the glossiness not squared",
         "distribution",
         "that the distribution takes m^2, the glossiness squared",
         {{'f', "float m2 = beckmann_m * beckmann_m;", "float m2 = beckmann_m;"}}},
        {"Fresnel of N.V in place of V.H",
         "Fresnel",
         "the cosine the Fresnel term takes: V.H, the angle on the microfacet",
         {{'f', "fresnel(VdotH) * D", "fresnel(NdotV) * D"}}},
    };
  // ceil(4 x) / 4 maps N.L = 0.3 to 0.5; the floor entry gives 0.25, and three bands give
  // ceil(0.9) / 3 = 1/3. The fixed-thickness entry puts the literal 0.3 in place of
  // border_thickness.
  if (program == "sample_cartoon")
    return {
        {"the bands rounded down, not up",
         "bands",
         "how N.L is rounded to bands: ceil(4 N.L) / 4",
         {{'f', "ceil(kBands * clamp(NdotL, 0.0, 1.0))",
           "floor(kBands * clamp(NdotL, 0.0, 1.0))"}}},
        {"three bands in place of four",
         "bands",
         "the number of bands: 4",
         {{'f', "const float kBands = 4.0;", "const float kBands = 3.0;"}}},
        {"smooth diffuse, no bands",
         "bands",
         "that N.L is rounded to bands before it lights",
         {{'f', "float band = ceil(kBands * clamp(NdotL, 0.0, 1.0)) / kBands;",
           "float band = clamp(NdotL, 0.0, 1.0);"}}},
        {"the border drawn where N.L, not N.V, is small",
         "border",
         "that the border follows the silhouette seen from the eye: N.V below the thickness",
         {{'f', "if (dot(N, V) < border_thickness) {",
           "if (dot(N, normalize(gl_LightSource[0].position.xyz)) < border_thickness) {"}}},
        {"a border of fixed thickness",
         "border",
         "that the border's width follows the Cartoon Border Thickness",
         {{'f', "if (dot(N, V) < border_thickness) {", "if (dot(N, V) < 0.3) {"}}},
        {"a smooth highlight, not all or nothing",
         "specular",
         "the highlight: the full specular colour where the lobe exceeds 0.5, none elsewhere",
         {{'f', "if (NdotL > 0.0 && lobe > 0.5) lit += gl_FrontLightProduct[i].specular.rgb;",
           "if (NdotL > 0.0) lit += lobe * gl_FrontLightProduct[i].specular.rgb;"}}},
    };
  // Three entries share the needle reflect(-V, N); apply() edits only its first occurrence, so any
  // later one in the source stays as it was. With the mix turned round, an interpolation of 0.25
  // shows 75% mirror in place of 25%.
  if (program == "sample_environment_mapping")
    return {
        {"the cube map read along the normal",
         "reflection vector",
         "the ray the cube map is read along: R = reflect(-V, N)",
         {{'f', "textureCube(cubeTex, reflect(-V, N))", "textureCube(cubeTex, N)"}}},
        {"V reflected in place of -V",
         "reflection vector",
         "the reflected ray: reflect(-V, N) mirrors the ray from the eye",
         {{'f', "reflect(-V, N)", "reflect(V, N)"}}},
        {"a refracted ray in place of the reflected one",
         "reflection vector",
         "that the mirror reflects, R = reflect(-V, N), and does not refract",
         {{'f', "reflect(-V, N)", "refract(-V, N, 0.66)"}}},
        {"the mix the other way round",
         "mix",
         "mix(lit, mirrored, interpolation): 0 is the lit surface, 1 the mirror",
         {{'f', "mix(min(colour, 1.0), mirrored, interpolation)",
           "mix(mirrored, min(colour, 1.0), interpolation)"}}},
        {"the mirror added, not mixed",
         "mix",
         "that the lit colour gives way to the mirror as the interpolation grows",
         {{'f', "mix(min(colour, 1.0), mirrored, interpolation)",
           "min(colour, 1.0) + interpolation * mirrored"}}},
        {"the lit colour not clamped before the mix",
         "mix",
         "that the lit colour is clamped to 1 before it is mixed",
         {{'f', "mix(min(colour, 1.0),", "mix(colour,"}}},
    };
  // For a footprint rho = 4 the correct level is ceil(2 + 0.5) - 1 = 2 and floor(log2 4) agrees,
  // but rho = 3 gives floor 1 against ceil(1.585 + 0.5) - 1 = 2, and log(4) is about 1.39 in place
  // of 2.
  if (program == "sample_texture_mipmap")
    return {
        {"the mip level from the x derivatives alone",
         "mip level",
         "the footprint: the larger of the texel derivatives along x and along y",
         {{'f', "max(length(dFdx(texels)), length(dFdy(texels)))", "length(dFdx(texels))"}}},
        {"the derivatives of the coordinates, not of texels",
         "texture size",
         "that the coordinates are scaled by the texture's size before they are differentiated",
         {{'f', "vec2 texels = uv * textureWidth();", "vec2 texels = uv;"}}},
        {"a texture size of 512 texels",
         "texture size",
         "the texture's width: the shipped checkers are 256 texels wide",
         {{'f', "vec2 texels = uv * textureWidth();", "vec2 texels = uv * 512.0;"}}},
        {"the level rounded down",
         "mip level",
         "how log2 of the footprint is rounded to a level",
         {{'f', "ceil(log2(rho) + 0.5) - 1.0", "floor(log2(rho))"}}},
        {"the natural logarithm in place of log2",
         "mip level",
         "that a level halves the texture: the level is log2 of the footprint",
         {{'f', "log2(rho)", "log(rho)"}}},
        {"the level's tint in place of the texel",
         "texture",
         "that the shown colour averages the texel and the level's tint",
         {{'f', "0.5 * (texel + levelTint(mipLevel(uv)))", "levelTint(mipLevel(uv))"}}},
    };
  // The eye-space entry is the only vertex-stage edit here; apply() leaves the fragment stage
  // untouched for it, since it skips edits of the other stage. Dividing by kCellsPerUnit in place
  // of multiplying makes cells 3 units wide in place of 1/3 when that constant is 3.
  if (program == "sample_stencil")
    return {
        {"the pattern in eye space",
         "pattern space",
         "that the pattern is fixed in object space, so the holes stay on the shape as it turns",
         {{'v', "objectPosition = gl_Vertex.xyz / gl_Vertex.w;",
           "objectPosition = vec3(gl_ModelViewMatrix * gl_Vertex);"}}},
        {"the cell not centred",
         "pattern cell",
         "the position in the cell: fract(p * 3) - 1/2, from the cell's centre",
         {{'f', "fract(objectPosition * kCellsPerUnit) - 0.5",
           "fract(objectPosition * kCellsPerUnit)"}}},
        {"the cells a third as many, not three per unit",
         "pattern cell",
         "the cells' size: three cells per unit",
         {{'f', "fract(objectPosition * kCellsPerUnit)", "fract(objectPosition / kCellsPerUnit)"}}},
        {"the discard test the wrong way round",
         "discard",
         "that fragments inside the balls are discarded, and the rest kept",
         {{'f', "if (length(cell) < kHoleRadius) discard;",
           "if (length(cell) >= kHoleRadius) discard;"}}},
        {"holes painted black, not discarded",
         "discard",
         "that a hole is discarded, so the background shows through it",
         {{'f', "if (length(cell) < kHoleRadius) discard;",
           "if (length(cell) < kHoleRadius) { gl_FragColor = vec4(0.0, 0.0, 0.0, 1.0); return; "
           "}"}}},
        {"cubes in place of balls",
         "pattern cell",
         "the holes' shape: the length of the position in the cell",
         {{'f', "if (length(cell) < kHoleRadius)",
           "if (max(max(abs(cell.x), abs(cell.y)), abs(cell.z)) < kHoleRadius)"}}},
    };
  // With spacing d, u = 0.8 and order n = 2 the grating gives 0.4 d, the d |u| n entry 1.6 d. The
  // humps entry moves 550 nm from (550 - 400) / 300 = 0.5 to 550 / 700, about 0.79.
  if (program == "sample_diffraction")
    return {
        {"the grooves across the tangent, not along it",
         "groove direction",
         "the direction across the grooves: u = B.(L + V), B = N x T",
         {{'f', "abs(dot(B, L + V))", "abs(dot(T, L + V))"}}},
        {"u without abs()",
         "wavelength",
         "that u is taken as |B.(L + V)|, so both sides of the grooves diffract",
         {{'f', "float u = abs(dot(B, L + V))", "float u = dot(B, L + V)"}}},
        {"the first order alone",
         "diffraction orders",
         "the orders: n = 1 to 7, each a wavelength d |u| / n",
         {{'f', "for (int n = 1; n <= 7; ++n)", "for (int n = 1; n <= 1; ++n)"}}},
        {"the wavelength d |u| n in place of d |u| / n",
         "wavelength",
         "the grating equation: wavelength = d |u| / n",
         {{'f', "kSpacing * u / float(n)", "kSpacing * u * float(n)"}}},
        {"L + V normalised",
         "wavelength",
         "that u and w take L + V as it is, not normalised",
         {{'f', "float u = abs(dot(B, L + V)), w = dot(N, L + V);",
           "float u = abs(dot(B, normalize(L + V))), w = dot(N, normalize(L + V));"}}},
        {"the tint left out",
         "tint",
         "that the Diffraction Color tints the spectrum",
         {{'f', "(tint * spectrum +", "(spectrum +"}}},
        {"the spectrum's humps from 0 nm, not 400 nm",
         "wavelength",
         "where the visible spectrum starts: (wavelength - 400 nm) / 300 nm",
         {{'f', "(kSpacing * u / float(n) - 400.0) / 300.0", "(kSpacing * u / float(n)) / 700.0"}}},
    };
  // The three fade curves agree at t = 0.5, but at t = 0.25 the quintic gives about 0.104, the
  // cubic 0.156 and the linear one 0.25. The turbulence entry's needle contains abs(, so it does
  // not match the clouds' plain octave sum.
  if (program == "sample_perlin")
    return {
        {"a linear fade",
         "noise fade",
         "the fade curve: 6t^5 - 15t^4 + 10t^3, whose slope and curvature vanish at the cell's "
         "edges",
         {{'f', "float fade(float t) { return t * t * t * (t * (t * 6.0 - 15.0) + 10.0); }",
           "float fade(float t) { return t; }"}}},
        {"the old cubic fade 3t^2 - 2t^3",
         "noise fade",
         "the fade curve: the improved noise's quintic 6t^5 - 15t^4 + 10t^3",
         {{'f', "float fade(float t) { return t * t * t * (t * (t * 6.0 - 15.0) + 10.0); }",
           "float fade(float t) { return t * t * (3.0 - 2.0 * t); }"}}},
        {"octaves at full amplitude",
         "octaves",
         "that each octave's amplitude halves as its frequency doubles",
         {{'f', "sum += noise(q * scale) / scale;", "sum += noise(q * scale);"}}},
        {"octaves at one frequency",
         "octaves",
         "that each octave doubles the frequency it reads the noise at",
         {{'f', "sum += noise(q * scale) / scale;", "sum += noise(q) / scale;"}}},
        {"the noise taken as 0..1, not -1..1",
         "noise range",
         "that the noise runs from -1 to 1 and is mapped to 0..1 before the colours mix",
         {{'f', "clamp(0.5 + 0.5 * sum, 0.0, 1.0)", "clamp(sum, 0.0, 1.0)"}}},
        {"the clouds not drifting",
         "drift",
         "that the clouds drift with the clock: programTime times the drift velocity",
         {{'f', "2.0 * p + programTime * vec3(0.15, 0.0, 0.05)", "2.0 * p"}}},
        {"the marble not flowing",
         "drift",
         "that the marble's veins move with the clock",
         {{'f', "vec3(0.0, 0.3 * programTime, 0.0)", "vec3(0.0)"}}},
        {"the noise read in eye space",
         "noise domain",
         "that the noise is read at the object-space position, so the pattern stays on the shape",
         {{'v', "objectPosition = gl_Vertex.xyz / gl_Vertex.w;",
           "objectPosition = vec3(gl_ModelViewMatrix * gl_Vertex);"}}},
        {"the marble's turbulence without abs()",
         "noise range",
         "that the turbulence sums |noise| over the octaves",
         {{'f', "sum += abs(noise(q * scale)) / scale;", "sum += noise(q * scale) / scale;"}}},
    };
  // With diffuse 0.8, specular 0.5 and texel 0.5 the correct colour is 0.4 + 0.5 = 0.9; the texel
  // over the highlight gives (0.8 + 0.5) * 0.5 = 0.65.
  if (program == "sample_texture")
    return {
        {"the texture over the highlight too",
         "texture",
         "that the texel multiplies the diffuse and ambient light only, the highlight added after",
         {{'f', "min(diffuse, 1.0) * texel.rgb + specular",
           "(min(diffuse, 1.0) + specular) * texel.rgb"}}},
        {"the light not clamped before the texel",
         "texture",
         "that the diffuse and ambient light is clamped to 1 before it meets the texel",
         {{'f', "min(diffuse, 1.0) * texel.rgb", "diffuse * texel.rgb"}}},
        {"s and t swapped",
         "texture",
         "the texture coordinates: s across, t up",
         {{'f', "texture2D(checkers, gl_TexCoord[0].st)",
           "texture2D(checkers, gl_TexCoord[0].ts)"}}},
        {"t flipped",
         "texture",
         "the texture coordinates: t runs up the texture, as given",
         {{'f', "texture2D(checkers, gl_TexCoord[0].st)",
           "texture2D(checkers, vec2(gl_TexCoord[0].s, 1.0 - gl_TexCoord[0].t))"}}},
        {"the texel added to the light",
         "texture",
         "that the texel multiplies the light",
         {{'f', "min(diffuse, 1.0) * texel.rgb", "min(diffuse, 1.0) + texel.rgb"}}},
    };
  // Light 2 is written into every needle, so these match only a source that reads its spot from
  // gl_LightSource[2]. Taking cos of spotCutoff as radians turns a 30 degree cutoff's 0.866 into
  // cos(30 rad), about 0.154, a much wider cone.
  if (program == "sample_spotlight")
    return {
        {"the spot light's cone ignored",
         "spot cone",
         "the test that keeps the light inside its cone (spotCosCutoff)",
         {{'f', "c >= gl_LightSource[2].spotCosCutoff ?", "c >= -1.0 ?"}}},
        {"the cone's angle in degrees taken as radians",
         "spot cone",
         "the cone's cutoff: spotCosCutoff is already its cosine, spotCutoff is in degrees",
         {{'f', "c >= gl_LightSource[2].spotCosCutoff ?",
           "c >= cos(gl_LightSource[2].spotCutoff) ?"}}},
        {"no spot exponent (a hard-edged spot)",
         "spot falloff",
         "how the light dims towards its cone's edge, (cos angle)^spotExponent",
         {{'f', "pow(max(c, 0.0), gl_LightSource[2].spotExponent)", "1.0"}}},
        {"the falloff raised on the angle, not its cosine",
         "spot falloff",
         "that the falloff raises the cosine of the angle to the spot exponent",
         {{'f', "pow(max(c, 0.0), gl_LightSource[2].spotExponent)",
           "pow(acos(clamp(c, -1.0, 1.0)), gl_LightSource[2].spotExponent)"}}},
        {"the spot direction not normalised",
         "spot cone",
         "that the spot direction is normalised before the angle is measured",
         {{'f', "dot(-L, normalize(gl_LightSource[2].spotDirection))",
           "dot(-L, gl_LightSource[2].spotDirection)"}}},
        {"the angle measured from L, not -L",
         "spot cone",
         "the angle between the spot's direction and the ray from the light, -L",
         {{'f', "dot(-L, normalize(gl_LightSource[2].spotDirection))",
           "dot(L, normalize(gl_LightSource[2].spotDirection))"}}},
        {"no attenuation",
         "attenuation",
         "that the light dims with distance, 1 / (constant + linear d + quadratic d^2)",
         {{'f', "gl_LightSource[2].quadraticAttenuation * d * d);",
           "gl_LightSource[2].quadraticAttenuation * d * d) * 0.0 + 1.0;"}}},
    };
  // The shininess entry puts 0.5 * before the exponent, so a shininess of 40 lights as 20 and the
  // highlight spreads.
  if (program == "sample_shader")
    return {
        {"the half vector not normalised",
         "specular",
         "the half vector: H = normalize(L + V)",
         {{'f', "vec3 H = normalize(L + V);", "vec3 H = L + V;"}}},
        {"the light's diffuse colour without the material's",
         "diffuse",
         "that the diffuse term is the light's diffuse colour times the material's "
         "(gl_FrontLightProduct)",
         {{'f', "max(NdotL, 0.0) * gl_FrontLightProduct[i].diffuse.rgb",
           "max(NdotL, 0.0) * gl_LightSource[i].diffuse.rgb"}}},
        {"no scene ambient or emission",
         "scene ambient",
         "the colour every pixel starts from: the emission plus the scene ambient light times "
         "the material's ambient colour",
         {{'f', "vec3 colour = gl_FrontLightModelProduct.sceneColor.rgb;",
           "vec3 colour = vec3(0.0);"}}},
        {"the ambient term left out of the lights",
         "ambient",
         "each light's ambient term, the light's ambient colour times the material's",
         {{'f', "vec3 lit = gl_FrontLightProduct[i].ambient.rgb + ", "vec3 lit = "}}},
        {"the shininess halved",
         "shininess",
         "the highlight's exponent: the material's shininess as given",
         {{'f', "gl_FrontMaterial.shininess) * gl_FrontLightProduct[i].specular",
           "0.5 * gl_FrontMaterial.shininess) * gl_FrontLightProduct[i].specular"}}},
    };
  // of() never reaches this for an unknown name, since known() is checked first.
  return {};
}

// Exact, case-sensitive match against the thirteen program names; of() returns an empty catalog
// for any other.
bool known(const std::string& program) {
  static const char* const programs[] = {"sample_shader",         "sample_texture",
                                         "sample_spotlight",      "sample_cartoon",
                                         "sample_ashikhmin",      "sample_ward",
                                         "sample_schlick",        "sample_diffraction",
                                         "sample_cook_torrance",  "sample_environment_mapping",
                                         "sample_texture_mipmap", "sample_stencil",
                                         "sample_perlin"};
  for (const char* p : programs)
    if (program == p) return true;
  return false;
}

// Returns the compiled shader's name, or 0 when it cannot be created or fails to compile; a failed
// shader is deleted without reading its log, so an edit that breaks the source just drops its
// mistake.
GLuint compileStage(GLenum type, const std::string& text) {
  GLuint shader = glCreateShader(type);
  if (shader == 0) return 0;
  const char* source = text.c_str();
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint status = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
  if (status != GL_TRUE) {
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

}  // namespace

// sample_shader gets its own 5 entries, the 4 Blinn-Phong ones, the 6 light ones and the 5
// geometry ones, 20 in all; sample_perlin gets 9 + 6 + 3 = 18, as both view-vector entries are
// left out.
std::vector<MistakeCatalog::Mistake> MistakeCatalog::of(const std::string& program) {
  if (!known(program)) return {};
  std::vector<Mistake> list = own(program);
  // The shared parts after the technique's own: where two entries draw
  // the same picture, the technique's names it.
  if (program == "sample_shader" || program == "sample_texture" ||
      program == "sample_environment_mapping" || program == "sample_stencil" ||
      program == "sample_texture_mipmap" || program == "sample_schlick") {
    // sample_shader writes the lobe with a named H; the other four spell out normalize(L + V)
    // inline.
    const std::string term = program == "sample_shader"    ? "max(dot(N, H), 0.0)"
                             : program == "sample_schlick" ? "pow(max(dot(N, H), 0.0)"
                                                           : "max(dot(N, normalize(L + V)), 0.0)";
    std::vector<Mistake> shared = blinnPhong("i", term);
    // Schlick's lobe reads pow(max(N.H, 0), shininess): the reflection
    // vector goes inside the same pow.
    if (program == "sample_schlick")
      shared.back().edits[0].to = "pow(max(dot(V, reflect(-L, N)), 0.0)";
    append(list, shared);
  }
  // The spotlight program indexes its light as 2, so it gets its own Blinn-Phong needles, and its
  // own list already holds the cone and attenuation entries lights() would add.
  if (program == "sample_spotlight")
    append(list, blinnPhong("2", "max(dot(N, normalize(L + V)), 0.0)"));
  if (program != "sample_spotlight") append(list, lights("i"));
  // The Perlin programs light with no view vector.
  for (const Mistake& m : geometry())
    if (program != "sample_perlin" || m.ingredient != "view vector") list.push_back(m);
  return list;
}

// Stage 'v' reads program.vert, any other stage program.frag, relative to the working directory;
// an empty result from a failed read, a missing entry or any exception makes compile() give up.
std::string MistakeCatalog::source(const std::string& program, char stage) {
  const std::string file = program + (stage == 'v' ? ".vert" : ".frag");
  struct stat status;
  if (stat(file.c_str(), &status) == 0) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // A file that exists but cannot be read yields an empty string; the entry lookup is not tried
    // then.
    return in ? text.str() : std::string();
  }
  const int entry = findEntry(file.c_str());
  if (entry < 0) return "";
  try {
    // The buffer decryptEntry returns is released with delete[] once copied; anything thrown on
    // the way becomes an empty string.
    char* text = decryptEntry(SHADER_DATA[entry], SHADER_KEY);
    std::string copy = text;
    delete[] text;
    return copy;
  } catch (...) {
    return "";
  }
}

// Only edits of `stage` are applied, each to the first match of its text; a mistake with no edit
// for this stage succeeds with `text` unchanged. On a miss it returns false with earlier edits
// already made, so callers pass a copy.
bool MistakeCatalog::apply(const Mistake& m, char stage, std::string& text) {
  for (const Edit& e : m.edits) {
    if (e.stage != stage) continue;
    const size_t at = text.find(e.from);
    if (at == std::string::npos) return false;
    text.replace(at, e.from.size(), e.to);
  }
  return true;
}

// Only the name is stored; compile() does the GL work later.
MistakeCatalog::MistakeCatalog(const std::string& program) : programName(program) {}

// glDeleteProgram acts on the current context, so the one that compiled these programs must still
// be current when the catalog is destroyed.
MistakeCatalog::~MistakeCatalog() {
  for (GLuint p : programs) glDeleteProgram(p);
}

void MistakeCatalog::compile() {
  // The flag is set before any work, so a failed or partial build is never retried and later calls
  // return at once.
  if (done) return;
  done = true;
  const std::string vert = source(programName, 'v'), frag = source(programName, 'f');
  if (vert.empty() || frag.empty()) return;
  for (const Mistake& m : of(programName)) {
    // Each mistake edits fresh copies of both sources, so entries that share a needle never see
    // each other's edits.
    std::string v = vert, f = frag;
    if (!apply(m, 'v', v) || !apply(m, 'f', f)) continue;
    GLuint vs = compileStage(GL_VERTEX_SHADER, v),
           fs = vs ? compileStage(GL_FRAGMENT_SHADER, f) : 0;
    GLuint program = vs && fs ? glCreateProgram() : 0;
    if (program != 0) {
      glAttachShader(program, vs);
      glAttachShader(program, fs);
      glLinkProgram(program);
      GLint status = GL_FALSE;
      glGetProgramiv(program, GL_LINK_STATUS, &status);
      // Detached and then deleted, the shaders are freed while the linked program keeps working.
      glDetachShader(program, vs);
      glDetachShader(program, fs);
      if (status != GL_TRUE) {
        glDeleteProgram(program);
        program = 0;
      }
    }
    if (vs) glDeleteShader(vs);
    if (fs) glDeleteShader(fs);
    if (program == 0) continue;
    // compiled and programs grow together, so compiled[k] is the mistake that programs[k] draws.
    compiled.push_back(m);
    programs.push_back(program);
  }
}
