#version 110
// Per-pixel Blinn-Phong (Blinn 1977) over fixed-function lights 0 to 2, with
// the fixed pipeline's own terms (OpenGL 2.1, section 2.14.1):
//   colour = emission + ambient_material * scene_ambient
//          + sum over lights of  attenuation * spot *
//            (ambient_m * ambient_l + diffuse_m * diffuse_l * max(N.L, 0)
//             + specular_m * specular_l * max(N.H, 0)^shininess  [only if N.L > 0])
//   attenuation = 1 / (k_c + k_l d + k_q d^2) for a positional light, 1 for a
//   directional one; spot = max(-L.S, 0)^exponent inside the cutoff cone, 0
//   outside it, 1 when the cutoff is 180.
// H = normalize(L + V) with V towards the eye (a local viewer). Material,
// lights and scene ambient all come from the fixed-function state; this
// program has no uniforms of its own. The normal is used as given, on back
// faces too, as the fixed pipeline's one-sided lighting does: a surface wound
// the other way round (the scene's floor, the teapot) is lit as its normals
// say, and a student shader written the usual way matches this one.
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
  vec3 colour = gl_FrontLightModelProduct.sceneColor.rgb;
  for (int i = 0; i < 3; ++i) {
    vec3 L;
    float reach = lightReach(i, eyePosition, L);
    float NdotL = dot(N, L);
    vec3 lit = gl_FrontLightProduct[i].ambient.rgb + max(NdotL, 0.0) * gl_FrontLightProduct[i].diffuse.rgb;
    if (NdotL > 0.0) {
      vec3 H = normalize(L + V);
      lit += pow(max(dot(N, H), 0.0), gl_FrontMaterial.shininess) * gl_FrontLightProduct[i].specular.rgb;
    }
    colour += reach * lit;
  }
  gl_FragColor = vec4(colour, gl_FrontMaterial.diffuse.a);
}
