#version 110
// Ashikhmin-Shirley anisotropic Phong BRDF, Ashikhmin and Shirley, "An
// Anisotropic Phong BRDF Model", Journal of Graphics Tools 5(2), 2000,
// eqs. 4 and 5 (specular layer over a diffuse substrate):
//   rho_s = sqrt((nu + 1)(nv + 1)) / (8 pi)
//         * (N.H)^((nu (H.T)^2 + nv (H.B)^2) / (1 - (N.H)^2))
//         / ((H.L) max(N.L, N.V)) * F(H.L),   F(c) = Rs + (1 - Rs)(1 - c)^5
//   rho_d = 28 Rd / (23 pi) * (1 - Rs) * (1 - (1 - N.L/2)^5) * (1 - (1 - N.V/2)^5)
// Rd is the material's diffuse colour and Rs its specular colour (the
// reflectance at normal incidence; a white specular colour is a pure metal,
// which has no diffuse layer left). The sliders "anisoX" and "anisoY" (0.1 to
// 2) are rms slopes like Ward's alphas, turned into the Phong-like exponents
// by matching cos^n(t) ~ exp(-n t^2 / 2) with exp(-t^2 / alpha^2):
//   nu = 2 / anisoX^2 along the tangent T (around the object's z axis),
//   nv = 2 / anisoY^2 across it          (0.1 gives 200, 2 gives 0.5).
// "lightScaleFactor" (1 to 3) scales the light that reaches the surface.
// Each light of colour I gives radiance lightScaleFactor * pi * I * N.L *
// rho (diffuse colour on rho_d, specular colour on rho_s), the pi making a
// Lambertian surface show Rd * I * N.L as under the fixed pipeline. Ambient,
// emission, attenuation and spot cone are the fixed pipeline's.
uniform float anisoX;
uniform float anisoY;
uniform float lightScaleFactor;
varying vec3 eyePosition;
varying vec3 eyeNormal;
varying vec3 objectNormal;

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

// The unit normal, used as given like the fixed pipeline does, and the
// tangent frame around it. The scene sends no tangents: the surface is taken
// as brushed around the object's z axis (the pole axis of the scene's sphere,
// the axis of its torus), so T is z x n for the object-space normal n. It is
// built here from the interpolated normal, not interpolated from the
// corners: around a pole the corners' tangents point every way round and
// their average is meaningless, however fine the tessellation. Only where n
// lies along the axis, and the direction around it vanishes, does a fixed
// direction across the normal stand in.
void surfaceFrame(out vec3 N, out vec3 T, out vec3 B) {
  N = normalize(eyeNormal);
  vec3 t = cross(vec3(0.0, 0.0, 1.0), objectNormal);
  if (dot(t, t) <= 1.0e-8 * dot(objectNormal, objectNormal)) t = vec3(1.0, 0.0, 0.0);
  vec3 eyeTangent = vec3(gl_ModelViewMatrix * vec4(t, 0.0));
  T = normalize(eyeTangent - dot(eyeTangent, N) * N);
  B = cross(N, T);
}

float fifthPower(float x) { return x * x * x * x * x; }

void main() {
  vec3 N, T, B;
  surfaceFrame(N, T, B);
  vec3 V = normalize(-eyePosition);
  float NdotV = dot(N, V);
  float nu = 2.0 / (anisoX * anisoX), nv = 2.0 / (anisoY * anisoY);
  vec3 Rd = gl_FrontMaterial.diffuse.rgb, Rs = gl_FrontMaterial.specular.rgb;
  vec3 colour = gl_FrontLightModelProduct.sceneColor.rgb;
  for (int i = 0; i < 3; ++i) {
    vec3 L;
    float reach = lightReach(i, eyePosition, L);
    float NdotL = dot(N, L);
    vec3 lit = gl_FrontLightProduct[i].ambient.rgb;
    if (NdotL > 0.0 && NdotV > 0.0) {
      vec3 H = normalize(L + V);
      float HdotT = dot(H, T), HdotB = dot(H, B), NdotH = dot(N, H), HdotL = dot(H, L);
      // 1 - (N.H)^2 written as (H.T)^2 + (H.B)^2, which stays exact near N.H = 1.
      float across = HdotT * HdotT + HdotB * HdotB;
      float exponent = across > 0.0 ? (nu * HdotT * HdotT + nv * HdotB * HdotB) / across : 0.0;
      vec3 fresnel = Rs + (1.0 - Rs) * fifthPower(1.0 - HdotL);
      vec3 rhoS = sqrt((nu + 1.0) * (nv + 1.0)) / (8.0 * kPi) * pow(NdotH, exponent) /
                  (HdotL * max(NdotL, NdotV)) * fresnel;
      vec3 rhoD = 28.0 * Rd / (23.0 * kPi) * (1.0 - Rs) * (1.0 - fifthPower(1.0 - NdotL / 2.0)) *
                  (1.0 - fifthPower(1.0 - NdotV / 2.0));
      lit += lightScaleFactor * kPi * NdotL *
             (gl_LightSource[i].diffuse.rgb * rhoD + gl_LightSource[i].specular.rgb * rhoS);
    }
    colour += reach * lit;
  }
  gl_FragColor = vec4(colour, gl_FrontMaterial.diffuse.a);
}
