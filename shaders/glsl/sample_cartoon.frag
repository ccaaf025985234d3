#version 110
// Toon (cel) shading with a silhouette border, in the manner of Lake et al.,
// "Stylized Rendering Techniques for Scalable Real-Time 3D Animation" (2000):
// the diffuse term of each light uses N.L rounded up to the next quarter, so
// the shape shows flat bands whose edges lie at N.L = 0.25, 0.5 and 0.75; the
// highlight is either fully on (where the Blinn-Phong lobe max(N.H, 0)^shininess
// exceeds one half) or off:
//   band     = ceil(4 * clamp(N.L, 0, 1)) / 4
//   colour   = emission + ambient_m * scene_ambient
//            + sum of reach * (ambient_m * ambient_l + band * diffuse_m * diffuse_l
//                              + [lobe > 0.5 and N.L > 0] * specular_m * specular_l)
// reach is the fixed pipeline's attenuation times spot factor. Pixels where
// the surface turns away from the eye, N.V < "border_thickness", are drawn
// black: on a sphere seen head-on the border covers the outer
// 1 - sqrt(1 - border_thickness^2) of the radius, so the slider (0.05 to 0.6)
// widens it from a hairline to a thick outline.
uniform float border_thickness;
varying vec3 eyePosition;
varying vec3 eyeNormal;

const float kBands = 4.0;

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
  if (dot(N, V) < border_thickness) {
    gl_FragColor = vec4(0.0, 0.0, 0.0, gl_FrontMaterial.diffuse.a);
    return;
  }
  vec3 colour = gl_FrontLightModelProduct.sceneColor.rgb;
  for (int i = 0; i < 3; ++i) {
    vec3 L;
    float reach = lightReach(i, eyePosition, L);
    float NdotL = dot(N, L);
    float band = ceil(kBands * clamp(NdotL, 0.0, 1.0)) / kBands;
    vec3 lit = gl_FrontLightProduct[i].ambient.rgb + band * gl_FrontLightProduct[i].diffuse.rgb;
    float lobe = pow(max(dot(N, normalize(L + V)), 0.0), gl_FrontMaterial.shininess);
    if (NdotL > 0.0 && lobe > 0.5) lit += gl_FrontLightProduct[i].specular.rgb;
    colour += reach * lit;
  }
  gl_FragColor = vec4(colour, gl_FrontMaterial.diffuse.a);
}
