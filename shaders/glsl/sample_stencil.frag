#version 110
// A cut-out ("stencil") shader: fragments inside a pattern are discarded, so
// the shape shows holes through which the background and the shape's own
// inside are seen. The pattern is a lattice of balls in object space:
//   cell = fract(p * 3) - 1/2     (three cells per unit)
//   discard where |cell| < 0.35
// so every surface is punched wherever it passes through a ball. What is left
// is lit with per-pixel Blinn-Phong exactly as sample_shader (fixed-function
// lights 0 to 2, material and scene ambient, the normal used as given, so the
// inside seen through a hole is lit like the outside facing the same way).
// No uniforms.
varying vec3 eyePosition;
varying vec3 eyeNormal;
varying vec3 objectPosition;

const float kCellsPerUnit = 3.0;
const float kHoleRadius = 0.35;  // in cells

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

void main() {
  vec3 cell = fract(objectPosition * kCellsPerUnit) - 0.5;
  if (length(cell) < kHoleRadius) discard;

  vec3 N = normalize(eyeNormal);
  vec3 V = normalize(-eyePosition);
  vec3 colour = gl_FrontLightModelProduct.sceneColor.rgb;
  for (int i = 0; i < 3; ++i) {
    vec3 L;
    float reach = lightReach(i, eyePosition, L);
    float NdotL = dot(N, L);
    vec3 lit = gl_FrontLightProduct[i].ambient.rgb + max(NdotL, 0.0) * gl_FrontLightProduct[i].diffuse.rgb;
    if (NdotL > 0.0) {
      float NdotH = max(dot(N, normalize(L + V)), 0.0);
      lit += pow(NdotH, gl_FrontMaterial.shininess) * gl_FrontLightProduct[i].specular.rgb;
    }
    colour += reach * lit;
  }
  gl_FragColor = vec4(colour, gl_FrontMaterial.diffuse.a);
}
