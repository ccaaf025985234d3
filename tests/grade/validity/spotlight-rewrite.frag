#version 120
// The spot light alone, written the way the lecture notes put it: the
// angle off the axis compared with the cutoff, then the cosine raised to
// the falloff.
varying vec3 eyePosition;
varying vec3 eyeNormal;

void main() {
  gl_LightSourceParameters s = gl_LightSource[2];
  vec3 N = normalize(eyeNormal);
  vec3 V = normalize(-eyePosition);
  vec3 toLight = s.position.xyz / s.position.w - eyePosition;
  float d = length(toLight);
  vec3 L = toLight / d;
  float attenuation = 1.0 / (s.constantAttenuation + d * (s.linearAttenuation + d * s.quadraticAttenuation));
  float cosine = dot(normalize(s.spotDirection), -L);
  float spot = cosine < s.spotCosCutoff ? 0.0 : pow(max(cosine, 0.0), s.spotExponent);
  float NdotL = dot(N, L);
  vec3 lit = gl_FrontLightProduct[2].ambient.rgb + gl_FrontLightProduct[2].diffuse.rgb * clamp(NdotL, 0.0, 1.0);
  if (NdotL > 0.0) {
    vec3 H = normalize(L + V);
    lit += gl_FrontLightProduct[2].specular.rgb * pow(clamp(dot(N, H), 0.0, 1.0), gl_FrontMaterial.shininess);
  }
  gl_FragColor = vec4(gl_FrontLightModelProduct.sceneColor.rgb + (spot * attenuation) * lit,
                      gl_FrontMaterial.diffuse.a);
}
