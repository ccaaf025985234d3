#version 110
// Ward's anisotropic Gaussian BRDF, Ward, "Measuring and Modeling Anisotropic
// Reflection", SIGGRAPH 1992, eq. 5a:
//   rho(L, V) = rho_d / pi
//             + rho_s * exp(-tan^2(delta) (cos^2(phi) / ax^2 + sin^2(phi) / ay^2))
//                     / (4 pi ax ay sqrt((N.L)(N.V)))
// delta is the angle between H and N, phi the azimuth of H around N from the
// tangent; the exponent is computed as -((H.T/ax)^2 + (H.B/ay)^2) / (H.N)^2.
// rho_d is the material's diffuse colour, rho_s its specular colour;
// ax = "anisoX" is the rms surface slope along the tangent T (the direction
// around the object's z axis), ay = "anisoY" across it. Each light of colour
// I gives radiance pi * rho * I * N.L, the pi making a Lambertian surface
// show rho_d * I * N.L just as under the fixed pipeline (the light's diffuse
// colour lights rho_d, its specular colour rho_s). Ambient, emission,
// attenuation and spot cone are the fixed pipeline's.
uniform float anisoX;
uniform float anisoY;
varying vec3 eyePosition;
varying vec3 eyeNormal;
varying vec3 objectNormal;

const float kPi = 3.14159265;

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

// The unit normal, used as given like the fixed pipeline does, and the
// tangent frame around it. The scene sends no tangents: the surface is taken
// as brushed around the object's z axis (the pole axis of the scene's sphere,
// the axis of its torus), so T is z x n for the object-space normal n. It is
// built here from the interpolated normal, not interpolated from the
// corners: around a pole the corners' tangents point every way round and
// their average is meaningless, however fine the tessellation. Only where n
// lies along the axis, and the direction around it vanishes, does a fixed
// direction across the normal stand in.
void surfaceFrame(out vec3 N, out vec3 T, out vec3 B) {
  N = normalize(eyeNormal);
  vec3 t = cross(vec3(0.0, 0.0, 1.0), objectNormal);
  if (dot(t, t) <= 1.0e-8 * dot(objectNormal, objectNormal)) t = vec3(1.0, 0.0, 0.0);
  vec3 eyeTangent = vec3(gl_ModelViewMatrix * vec4(t, 0.0));
  T = normalize(eyeTangent - dot(eyeTangent, N) * N);
  B = cross(N, T);
}

void main() {
  vec3 N, T, B;
  surfaceFrame(N, T, B);
  vec3 V = normalize(-eyePosition);
  float NdotV = dot(N, V);
  vec3 colour = gl_FrontLightModelProduct.sceneColor.rgb;
  for (int i = 0; i < 3; ++i) {
    vec3 L;
    float reach = lightReach(i, eyePosition, L);
    float NdotL = dot(N, L);
    vec3 lit = gl_FrontLightProduct[i].ambient.rgb;
    if (NdotL > 0.0 && NdotV > 0.0) {
      vec3 H = normalize(L + V);
      float x = dot(H, T) / anisoX, y = dot(H, B) / anisoY, n = dot(H, N);
      float lobe = exp(-(x * x + y * y) / (n * n)) / (4.0 * kPi * anisoX * anisoY * sqrt(NdotL * NdotV));
      lit += kPi * NdotL * (gl_FrontLightProduct[i].diffuse.rgb / kPi + lobe * gl_FrontLightProduct[i].specular.rgb);
    }
    colour += reach * lit;
  }
  gl_FragColor = vec4(colour, gl_FrontMaterial.diffuse.a);
}
