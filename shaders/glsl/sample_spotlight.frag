#version 110
// The spot light (fixed-function light 2) alone, evaluated per pixel with the
// fixed pipeline's spot model (OpenGL 2.1, section 2.14.1):
//   c     = -L . normalize(spot direction)       (cosine off the cone axis)
//   spot  = c^exponent  if c >= cos(cutoff),  0 outside the cone
//   colour = emission + ambient_m * scene_ambient
//          + spot * attenuation * (ambient_m * ambient_l + diffuse_m * diffuse_l * max(N.L, 0)
//                                  + specular_m * specular_l * max(N.H, 0)^shininess)
// "Cutoff" is the cone's half angle in degrees and "Angular Falloff" the
// exponent; attenuation = 1 / (k_c + k_l d + k_q d^2). The point and
// directional lights are left out so the cone reads clearly on the shape.
varying vec3 eyePosition;
varying vec3 eyeNormal;

void main() {
  vec3 N = normalize(eyeNormal);
  vec3 V = normalize(-eyePosition);
  vec3 colour = gl_FrontLightModelProduct.sceneColor.rgb;

  vec4 position = gl_LightSource[2].position;
  vec3 L;
  float reach = 1.0;
  if (position.w == 0.0) {
    L = normalize(position.xyz);
  } else {
    vec3 toLight = position.xyz / position.w - eyePosition;
    float d = length(toLight);
    L = toLight / d;
    reach = 1.0 / (gl_LightSource[2].constantAttenuation + gl_LightSource[2].linearAttenuation * d +
                   gl_LightSource[2].quadraticAttenuation * d * d);
  }
  if (gl_LightSource[2].spotCutoff != 180.0) {
    float c = dot(-L, normalize(gl_LightSource[2].spotDirection));
    reach *= c >= gl_LightSource[2].spotCosCutoff ? pow(max(c, 0.0), gl_LightSource[2].spotExponent)
                                                  : 0.0;
  }

  float NdotL = dot(N, L);
  vec3 lit = gl_FrontLightProduct[2].ambient.rgb + max(NdotL, 0.0) * gl_FrontLightProduct[2].diffuse.rgb;
  if (NdotL > 0.0) {
    float NdotH = max(dot(N, normalize(L + V)), 0.0);
    lit += pow(NdotH, gl_FrontMaterial.shininess) * gl_FrontLightProduct[2].specular.rgb;
  }
  gl_FragColor = vec4(colour + reach * lit, gl_FrontMaterial.diffuse.a);
}
