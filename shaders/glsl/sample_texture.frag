#version 110
// Per-pixel Blinn-Phong (Blinn 1977) modulating the checkers texture on unit 0,
// the way the fixed pipeline combines GL_MODULATE with a separate specular
// colour:
//   colour = texel * (emission + ambient_m * scene_ambient
//                     + sum of reach * (ambient_m * ambient_l + diffuse_m * diffuse_l * max(N.L, 0)))
//          + sum of reach * specular_m * specular_l * max(N.H, 0)^shininess  [N.L > 0]
// so highlights stay white on the black squares. reach is the fixed
// pipeline's attenuation times its spot factor (see sample_shader.frag).
// The sampler "checkers" is never set by the scene: it keeps its default, unit 0.
uniform sampler2D checkers;
varying vec3 eyePosition;
varying vec3 eyeNormal;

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
  vec3 N = normalize(eyeNormal);
  vec3 V = normalize(-eyePosition);
  vec3 diffuse = gl_FrontLightModelProduct.sceneColor.rgb;
  vec3 specular = vec3(0.0);
  for (int i = 0; i < 3; ++i) {
    vec3 L;
    float reach = lightReach(i, eyePosition, L);
    float NdotL = dot(N, L);
    diffuse += reach * (gl_FrontLightProduct[i].ambient.rgb +
                        max(NdotL, 0.0) * gl_FrontLightProduct[i].diffuse.rgb);
    if (NdotL > 0.0) {
      float NdotH = max(dot(N, normalize(L + V)), 0.0);
      specular += reach * pow(NdotH, gl_FrontMaterial.shininess) * gl_FrontLightProduct[i].specular.rgb;
    }
  }
  vec4 texel = texture2D(checkers, gl_TexCoord[0].st);
  // The sum is clamped before it meets the texel, as the fixed pipeline
  // clamps the lit colour before the texture environment.
  gl_FragColor = vec4(min(diffuse, 1.0) * texel.rgb + specular, gl_FrontMaterial.diffuse.a);
}
