#version 110
// Blinn-Phong computed at the corners and interpolated (Gouraud): the
// usual first attempt at per-pixel lighting.
varying vec3 colour;

void main() {
  vec3 P = vec3(gl_ModelViewMatrix * gl_Vertex);
  vec3 N = normalize(gl_NormalMatrix * gl_Normal);
  vec3 V = normalize(-P);
  colour = gl_FrontLightModelProduct.sceneColor.rgb;
  for (int i = 0; i < 3; ++i) {
    vec4 position = gl_LightSource[i].position;
    vec3 L;
    float reach = 1.0;
    if (position.w == 0.0) {
      L = normalize(position.xyz);
    } else {
      vec3 toLight = position.xyz / position.w - P;
      float d = length(toLight);
      L = toLight / d;
      reach = 1.0 / (gl_LightSource[i].constantAttenuation + gl_LightSource[i].linearAttenuation * d +
                     gl_LightSource[i].quadraticAttenuation * d * d);
    }
    if (gl_LightSource[i].spotCutoff != 180.0) {
      float c = dot(-L, normalize(gl_LightSource[i].spotDirection));
      reach *= c >= gl_LightSource[i].spotCosCutoff ? pow(max(c, 0.0), gl_LightSource[i].spotExponent) : 0.0;
    }
    float NdotL = dot(N, L);
    vec3 lit = gl_FrontLightProduct[i].ambient.rgb + max(NdotL, 0.0) * gl_FrontLightProduct[i].diffuse.rgb;
    if (NdotL > 0.0)
      lit += pow(max(dot(N, normalize(L + V)), 0.0), gl_FrontMaterial.shininess) * gl_FrontLightProduct[i].specular.rgb;
    colour += reach * lit;
  }
  gl_Position = ftransform();
}
