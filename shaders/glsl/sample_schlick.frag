#version 110
// Blinn-Phong whose highlight is weighted by Schlick's Fresnel approximation,
// Schlick, "An Inexpensive BRDF Model for Physically-based Rendering" (1994):
//   F(c) = F0 + (1 - F0) (1 - c)^5,   F0 = ((n1 - n2) / (n1 + n2))^2
// with c = V.H, the cosine of the incidence angle on the microfacet that
// mirrors L into V. n1 = "indexOfRefraction1" (the medium the light comes
// from) and n2 = "indexOfRefraction2" (the surface); both run 1 to 10. Equal
// indices give F0 = 0: only the grazing-angle sheen is left, as for an
// index-matched surface. Per light:
//   reach * (ambient_m ambient_l + diffuse_m diffuse_l max(N.L, 0)
//            + F(V.H) specular_m specular_l max(N.H, 0)^shininess  [N.L > 0])
// plus emission and ambient_m * scene ambient; reach is the fixed pipeline's
// attenuation times spot factor.
uniform float indexOfRefraction1;
uniform float indexOfRefraction2;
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

float schlickFresnel(float cosine) {
  float r = (indexOfRefraction1 - indexOfRefraction2) / (indexOfRefraction1 + indexOfRefraction2);
  float f0 = r * r;
  float m = 1.0 - clamp(cosine, 0.0, 1.0);
  return f0 + (1.0 - f0) * m * m * m * m * m;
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
      float lobe = pow(max(dot(N, H), 0.0), gl_FrontMaterial.shininess);
      lit += schlickFresnel(dot(V, H)) * lobe * gl_FrontLightProduct[i].specular.rgb;
    }
    colour += reach * lit;
  }
  gl_FragColor = vec4(colour, gl_FrontMaterial.diffuse.a);
}
