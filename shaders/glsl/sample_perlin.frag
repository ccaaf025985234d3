#version 120
// Perlin's improved noise, Perlin, "Improving Noise", SIGGRAPH 2002, ported
// from his reference implementation: the same permutation, fade curve
// 6t^5 - 15t^4 + 10t^3 and twelve gradient directions picked by hash & 15.
// GLSL 1.20 has no bitwise operators, so "& 255" is mod(., 256) and the
// gradient's bit tests are mod(h, 2) and mod(floor(h / 2), 2). The noise is
// evaluated at the object-space position p, so it sticks to the shape.
//   "mode" 0, clouds: fbm(q) = sum over octaves k = 0..4 of noise(2^k q) / 2^k
//       with q = 2 p + programTime * (0.15, 0, 0.05) (the clouds drift);
//       pattern = mix(sky blue, white, clamp(0.5 + 0.5 fbm, 0, 1)).
//   "mode" 1, flowing marble: turbulence(q) = sum over k = 0..3 of
//       |noise(2^k q)| / 2^k with q = 1.5 p + (0, 0.3 programTime, 0);
//       pattern = mix(vein, stone, 0.5 + 0.5 sin(4 (p.x + p.y)
//                                                + 6 turbulence(q) - 2 programTime)).
// "programTime" is the scene's elapsed time in seconds. The pattern is a
// white surface's colour under the fixed-function lights:
//   colour = emission + pattern * (scene_ambient
//                                  + sum of reach * (ambient_l + max(N.L, 0) diffuse_l))
// with reach the fixed pipeline's attenuation times spot factor.
uniform float programTime;
uniform int mode;
varying vec3 eyePosition;
varying vec3 eyeNormal;
varying vec3 objectPosition;

const float kPermutation[256] = float[256](
    151.0, 160.0, 137.0, 91.0, 90.0, 15.0, 131.0, 13.0, 201.0, 95.0, 96.0, 53.0, 194.0, 233.0, 7.0, 225.0,
    140.0, 36.0, 103.0, 30.0, 69.0, 142.0, 8.0, 99.0, 37.0, 240.0, 21.0, 10.0, 23.0, 190.0, 6.0, 148.0,
    247.0, 120.0, 234.0, 75.0, 0.0, 26.0, 197.0, 62.0, 94.0, 252.0, 219.0, 203.0, 117.0, 35.0, 11.0, 32.0,
    57.0, 177.0, 33.0, 88.0, 237.0, 149.0, 56.0, 87.0, 174.0, 20.0, 125.0, 136.0, 171.0, 168.0, 68.0, 175.0,
    74.0, 165.0, 71.0, 134.0, 139.0, 48.0, 27.0, 166.0, 77.0, 146.0, 158.0, 231.0, 83.0, 111.0, 229.0, 122.0,
    60.0, 211.0, 133.0, 230.0, 220.0, 105.0, 92.0, 41.0, 55.0, 46.0, 245.0, 40.0, 244.0, 102.0, 143.0, 54.0,
    65.0, 25.0, 63.0, 161.0, 1.0, 216.0, 80.0, 73.0, 209.0, 76.0, 132.0, 187.0, 208.0, 89.0, 18.0, 169.0,
    200.0, 196.0, 135.0, 130.0, 116.0, 188.0, 159.0, 86.0, 164.0, 100.0, 109.0, 198.0, 173.0, 186.0, 3.0, 64.0,
    52.0, 217.0, 226.0, 250.0, 124.0, 123.0, 5.0, 202.0, 38.0, 147.0, 118.0, 126.0, 255.0, 82.0, 85.0, 212.0,
    207.0, 206.0, 59.0, 227.0, 47.0, 16.0, 58.0, 17.0, 182.0, 189.0, 28.0, 42.0, 223.0, 183.0, 170.0, 213.0,
    119.0, 248.0, 152.0, 2.0, 44.0, 154.0, 163.0, 70.0, 221.0, 153.0, 101.0, 155.0, 167.0, 43.0, 172.0, 9.0,
    129.0, 22.0, 39.0, 253.0, 19.0, 98.0, 108.0, 110.0, 79.0, 113.0, 224.0, 232.0, 178.0, 185.0, 112.0, 104.0,
    218.0, 246.0, 97.0, 228.0, 251.0, 34.0, 242.0, 193.0, 238.0, 210.0, 144.0, 12.0, 191.0, 179.0, 162.0, 241.0,
    81.0, 51.0, 145.0, 235.0, 249.0, 14.0, 239.0, 107.0, 49.0, 192.0, 214.0, 31.0, 181.0, 199.0, 106.0, 157.0,
    184.0, 84.0, 204.0, 176.0, 115.0, 121.0, 50.0, 45.0, 127.0, 4.0, 150.0, 254.0, 138.0, 236.0, 205.0, 93.0,
    222.0, 114.0, 67.0, 29.0, 24.0, 72.0, 243.0, 141.0, 128.0, 195.0, 78.0, 66.0, 215.0, 61.0, 156.0, 180.0);

float permute(float i) { return kPermutation[int(mod(i, 256.0))]; }

float fade(float t) { return t * t * t * (t * (t * 6.0 - 15.0) + 10.0); }

float grad(float hash, float x, float y, float z) {
  float h = mod(hash, 16.0);
  float u = h < 8.0 ? x : y;
  float v = h < 4.0 ? y : (h == 12.0 || h == 14.0 ? x : z);
  return (mod(h, 2.0) == 0.0 ? u : -u) + (mod(floor(h / 2.0), 2.0) == 0.0 ? v : -v);
}

float noise(vec3 p) {
  vec3 cell = floor(p);
  vec3 I = mod(cell, 256.0);
  vec3 f = p - cell;
  float u = fade(f.x), v = fade(f.y), w = fade(f.z);
  float A = permute(I.x) + I.y, AA = permute(A) + I.z, AB = permute(A + 1.0) + I.z;
  float B = permute(I.x + 1.0) + I.y, BA = permute(B) + I.z, BB = permute(B + 1.0) + I.z;
  float x = f.x, y = f.y, z = f.z;
  return mix(mix(mix(grad(permute(AA), x, y, z), grad(permute(BA), x - 1.0, y, z), u),
                 mix(grad(permute(AB), x, y - 1.0, z), grad(permute(BB), x - 1.0, y - 1.0, z), u), v),
             mix(mix(grad(permute(AA + 1.0), x, y, z - 1.0),
                     grad(permute(BA + 1.0), x - 1.0, y, z - 1.0), u),
                 mix(grad(permute(AB + 1.0), x, y - 1.0, z - 1.0),
                     grad(permute(BB + 1.0), x - 1.0, y - 1.0, z - 1.0), u), v), w);
}

vec3 clouds(vec3 p) {
  vec3 q = 2.0 * p + programTime * vec3(0.15, 0.0, 0.05);
  float sum = 0.0, scale = 1.0;
  for (int k = 0; k < 5; ++k) {
    sum += noise(q * scale) / scale;
    scale *= 2.0;
  }
  return mix(vec3(0.25, 0.45, 0.9), vec3(1.0), clamp(0.5 + 0.5 * sum, 0.0, 1.0));
}

vec3 marble(vec3 p) {
  vec3 q = 1.5 * p + vec3(0.0, 0.3 * programTime, 0.0);
  float sum = 0.0, scale = 1.0;
  for (int k = 0; k < 4; ++k) {
    sum += abs(noise(q * scale)) / scale;
    scale *= 2.0;
  }
  float veins = 0.5 + 0.5 * sin(4.0 * (p.x + p.y) + 6.0 * sum - 2.0 * programTime);
  return mix(vec3(0.2, 0.1, 0.35), vec3(0.95, 0.92, 0.85), veins);
}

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
  vec3 light = gl_LightModel.ambient.rgb;
  for (int i = 0; i < 3; ++i) {
    vec3 L;
    float reach = lightReach(i, eyePosition, L);
    light += reach * (gl_LightSource[i].ambient.rgb + max(dot(N, L), 0.0) * gl_LightSource[i].diffuse.rgb);
  }
  vec3 pattern = mode == 1 ? marble(objectPosition) : clouds(objectPosition);
  gl_FragColor = vec4(gl_FrontMaterial.emission.rgb + pattern * light, 1.0);
}
