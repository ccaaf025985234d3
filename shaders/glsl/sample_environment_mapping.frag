#version 110
// Environment mapping with a cube map (Greene, "Environment Mapping and Other
// Applications of World Projections", 1986) over per-pixel Blinn-Phong:
//   R      = reflect(-V, N)                        (the mirrored view ray)
//   colour = mix(blinn_phong, textureCube(cubeTex, R), interpolation)
// blinn_phong is exactly sample_shader's lighting (fixed-function lights 0 to
// 2, material, scene ambient), with its alpha, the material's diffuse alpha.
// "cubeTex" is the cube map's texture unit (0);
// "interpolation" (0 to 1) goes from the plain lit surface at 0 to a perfect
// mirror at 1. R is looked up in eye space: the scene passes no camera
// rotation, so the surroundings turn with the camera, as with a sphere map.
uniform samplerCube cubeTex;
uniform float interpolation;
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
      float NdotH = max(dot(N, normalize(L + V)), 0.0);
      lit += pow(NdotH, gl_FrontMaterial.shininess) * gl_FrontLightProduct[i].specular.rgb;
    }
    colour += reach * lit;
  }
  vec3 mirrored = textureCube(cubeTex, reflect(-V, N)).rgb;
  gl_FragColor = vec4(mix(min(colour, 1.0), mirrored, interpolation), gl_FrontMaterial.diffuse.a);
}
