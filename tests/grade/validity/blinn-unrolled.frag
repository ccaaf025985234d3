#version 120
// Blinn-Phong written out light by light, with inversesqrt for the
// normalising and the products of material and light by hand.
varying vec3 eyePosition;
varying vec3 eyeNormal;

vec3 unit(vec3 v) { return v * inversesqrt(dot(v, v)); }

vec3 light(gl_LightSourceParameters s, vec3 P, vec3 N, vec3 V) {
  vec3 L;
  float reach = 1.0;
  if (s.position.w == 0.0) {
    L = unit(s.position.xyz);
  } else {
    vec3 toLight = s.position.xyz / s.position.w - P;
    float d = length(toLight);
    L = toLight / d;
    reach = 1.0 / (s.constantAttenuation + s.linearAttenuation * d + s.quadraticAttenuation * d * d);
  }
  if (s.spotCutoff != 180.0) {
    float c = dot(-L, unit(s.spotDirection));
    reach *= c >= s.spotCosCutoff ? pow(max(c, 0.0), s.spotExponent) : 0.0;
  }
  float NdotL = dot(N, L);
  vec3 lit = gl_FrontMaterial.ambient.rgb * s.ambient.rgb +
             gl_FrontMaterial.diffuse.rgb * s.diffuse.rgb * clamp(NdotL, 0.0, 1.0);
  if (NdotL > 0.0) {
    vec3 H = unit(L + V);
    lit += gl_FrontMaterial.specular.rgb * s.specular.rgb *
           pow(max(dot(N, H), 0.0), gl_FrontMaterial.shininess);
  }
  return reach * lit;
}

void main() {
  vec3 N = unit(eyeNormal);
  vec3 V = unit(-eyePosition);
  vec3 colour = gl_FrontMaterial.emission.rgb + gl_FrontMaterial.ambient.rgb * gl_LightModel.ambient.rgb;
  colour += light(gl_LightSource[0], eyePosition, N, V);
  colour += light(gl_LightSource[1], eyePosition, N, V);
  colour += light(gl_LightSource[2], eyePosition, N, V);
  gl_FragColor = vec4(colour, gl_FrontMaterial.diffuse.a);
}
