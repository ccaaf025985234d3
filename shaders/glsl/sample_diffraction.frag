#version 110
// Diffraction from a grating of parallel grooves, after Stam, "Diffraction
// Shaders", SIGGRAPH 1999 (section 5, periodic surfaces), in the real-time
// form of Stam, "Simulating Diffraction", GPU Gems (2004), chapter 8:
//   u = B.(L + V),  w = N.(L + V)   (B the direction across the grooves)
//   light of wavelength lambda is reflected where |u| d = n lambda, n = 1, 2, ...
//   spectrum = sum over n = 1..7 of rainbow((d |u| / n - 400 nm) / 300 nm)
//   rainbow(y) = (bump(4 (y - 0.75)), bump(4 (y - 0.5)), bump(4 (y - 0.25))),
//                bump(x) = max(1 - x^2, 0): red, green and blue humps over
//                400..700 nm
//   highlight = exp(-(u / (r w))^2)   (the zero order, widened by roughness r)
// with groove spacing d = 1600 nm (a compact disc's track pitch). Per light:
//   reach * (ambient_m ambient_l + N.L * (diffuse_m diffuse_l
//            + specular_l * (tint * spectrum + specular_m * highlight)))
// The grooves run along the tangent T, around the object's z axis like the
// tracks of a disc (on the scene's sphere they follow the lines of latitude);
// B = N x T crosses them, from pole to pole. r = "anisoX" is the roughness; tint = ("diffRed", "diffGreen", "diffBlue")
// colours the diffracted light. reach is the fixed pipeline's attenuation
// times spot factor.
uniform float anisoX;
uniform float diffRed;
uniform float diffGreen;
uniform float diffBlue;
varying vec3 eyePosition;
varying vec3 eyeNormal;
varying vec3 objectNormal;

const float kSpacing = 1600.0;  // nanometres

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

vec3 bump(vec3 x) { return max(1.0 - x * x, 0.0); }

vec3 rainbow(float y) { return bump(4.0 * (vec3(y) - vec3(0.75, 0.5, 0.25))); }

void main() {
  vec3 N, T, B;
  surfaceFrame(N, T, B);
  vec3 V = normalize(-eyePosition);
  vec3 tint = vec3(diffRed, diffGreen, diffBlue);
  vec3 colour = gl_FrontLightModelProduct.sceneColor.rgb;
  for (int i = 0; i < 3; ++i) {
    vec3 L;
    float reach = lightReach(i, eyePosition, L);
    float NdotL = dot(N, L);
    vec3 lit = gl_FrontLightProduct[i].ambient.rgb;
    if (NdotL > 0.0) {
      float u = abs(dot(B, L + V)), w = dot(N, L + V);
      vec3 spectrum = vec3(0.0);
      for (int n = 1; n <= 7; ++n) spectrum += rainbow((kSpacing * u / float(n) - 400.0) / 300.0);
      float e = u / (anisoX * w);
      float highlight = w > 0.0 ? exp(-e * e) : 0.0;
      lit += NdotL * (gl_FrontLightProduct[i].diffuse.rgb +
                      gl_LightSource[i].specular.rgb *
                          (tint * spectrum + gl_FrontMaterial.specular.rgb * highlight));
    }
    colour += reach * lit;
  }
  gl_FragColor = vec4(colour, gl_FrontMaterial.diffuse.a);
}
