#version 110
// Cook-Torrance microfacet reflection with the Beckmann distribution, Cook and
// Torrance, "A Reflectance Model for Computer Graphics", ACM TOG 1(1), 1982,
// in the normalised form of later microfacet derivations (Walter et al.,
// "Microfacet Models for Refraction through Rough Surfaces", EGSR 2007):
//   rho_s = F D G / (4 (N.L)(N.V))          (the 4, not the paper's pi)
//   D     = exp(-tan^2(a) / m^2) / (pi m^2 cos^4(a)),   cos(a) = N.H
//           (Beckmann, with the pi that makes the facets' projected area 1)
//   G     = min(1, 2 (N.H)(N.V) / (V.H), 2 (N.H)(N.L) / (V.H))   (the paper's
//           geometric attenuation, always applied)
// m = "beckmann_m" (the "Cook-Torrance Glossiness", rms facet slope).
// Fresnel term F, by "useSchlick":
//   1: Schlick (1994), F = F0 + (1 - F0)(1 - V.H)^5 with
//      F0 = ((n1 - n2)/(n1 + n2))^2, n1 = "indexOfRefraction1",
//      n2 = "indexOfRefraction2"; F is tinted by the specular colour.
//   0: the exact unpolarised Fresnel equation the 1982 paper uses,
//      F = 1/2 (g - c)^2/(g + c)^2 (1 + ((c (g + c) - 1)/(c (g - c) + 1))^2),
//      c = V.H, g = sqrt(n^2 + c^2 - 1), per colour channel with n from the
//      specular colour taken as the reflectance at normal incidence, as the
//      paper does for measured metals: n = (1 + sqrt(F0)) / (1 - sqrt(F0)).
//      (The scene sets no indices of refraction in this mode.)
// Each light of colour I gives radiance I * N.L * (rho_d + pi * rho_s) with
// rho_d the material's diffuse colour under the light's diffuse colour, the
// pi matching a Lambertian surface to the fixed pipeline; the specular term
// uses the light's specular colour. Ambient, emission, attenuation and spot
// cone are the fixed pipeline's.
uniform float beckmann_m;
uniform int useSchlick;
uniform float indexOfRefraction1;
uniform float indexOfRefraction2;
varying vec3 eyePosition;
varying vec3 eyeNormal;

const float kPi = 3.14159265;

// Attenuation times spot factor of light i at P; L gets the unit vector
// from P towards the light.
float lightReach(int i, vec3 P, out vec3 L) {
  vec4 position = gl_LightSource[i].position;
  float reach = 1.0;
  if (position.w == 0.0) {
    L = normalize(position.xyz);
  } else {
    vec3 toLight = position.xyz / position.w - P;
    float d = length(toLight);
    L = toLight / d;
    reach = 1.0 / (gl_LightSource[i].constantAttenuation +
                   gl_LightSource[i].linearAttenuation * d +
                   gl_LightSource[i].quadraticAttenuation * d * d);
  }
  if (gl_LightSource[i].spotCutoff != 180.0) {
    float c = dot(-L, normalize(gl_LightSource[i].spotDirection));
    reach *= c >= gl_LightSource[i].spotCosCutoff ? pow(max(c, 0.0), gl_LightSource[i].spotExponent)
                                                  : 0.0;
  }
  return reach;
}

float exactFresnel(float c, float f0) {
  float s = sqrt(clamp(f0, 0.0, 0.998));
  float n = (1.0 + s) / (1.0 - s);
  float g = sqrt(n * n + c * c - 1.0);
  float a = (g - c) / (g + c);
  float b = (c * (g + c) - 1.0) / (c * (g - c) + 1.0);
  return 0.5 * a * a * (1.0 + b * b);
}

// F times the specular colour.
vec3 fresnel(float VdotH) {
  vec3 specular = gl_FrontMaterial.specular.rgb;
  if (useSchlick == 1) {
    float r = (indexOfRefraction1 - indexOfRefraction2) / (indexOfRefraction1 + indexOfRefraction2);
    float f0 = r * r;
    float m = 1.0 - VdotH;
    return (f0 + (1.0 - f0) * m * m * m * m * m) * specular;
  }
  return vec3(exactFresnel(VdotH, specular.r), exactFresnel(VdotH, specular.g),
              exactFresnel(VdotH, specular.b));
}

void main() {
  vec3 N = normalize(eyeNormal);
  vec3 V = normalize(-eyePosition);
  float NdotV = dot(N, V);
  float m2 = beckmann_m * beckmann_m;
  vec3 colour = gl_FrontLightModelProduct.sceneColor.rgb;
  for (int i = 0; i < 3; ++i) {
    vec3 L;
    float reach = lightReach(i, eyePosition, L);
    float NdotL = dot(N, L);
    vec3 lit = gl_FrontLightProduct[i].ambient.rgb;
    if (NdotL > 0.0 && NdotV > 0.0) {
      vec3 H = normalize(L + V);
      float NdotH = dot(N, H), VdotH = dot(V, H);
      float cos2 = NdotH * NdotH;
      float D = exp((cos2 - 1.0) / (m2 * cos2)) / (kPi * m2 * cos2 * cos2);
      float G = min(1.0, 2.0 * NdotH * min(NdotV, NdotL) / VdotH);
      vec3 rhoS = fresnel(VdotH) * D * G / (4.0 * NdotL * NdotV);
      lit += NdotL * (gl_FrontLightProduct[i].diffuse.rgb + kPi * rhoS * gl_LightSource[i].specular.rgb);
    }
    colour += reach * lit;
  }
  gl_FragColor = vec4(colour, gl_FrontMaterial.diffuse.a);
}
