#version 110
#extension GL_EXT_gpu_shader4 : enable
// Mipmapped texturing (Williams, "Pyramidal Parametrics", SIGGRAPH 1983)
// with the level in use made visible. The texture is sampled as usual, so the
// hardware picks the mip level; the shader works out the same level itself,
// as OpenGL 2.1 defines it (section 3.8.8), and tints the texel with that
// level's colour:
//   rho    = max(|d(uv * size)/dx|, |d(uv * size)/dy|)   (texels per pixel)
//   lambda = log2(rho)
//   level  = ceil(lambda + 1/2) - 1, clamped to 0..8     (GL_*_MIPMAP_NEAREST)
//   colour = lit * (texel + tint(level)) / 2 + highlight
// size is the texture's width in texels at level 0, so the tint is right for
// any square image in place of "checkers.png" (the levels past 8 of an image
// above 256 texels share level 8's white). GLSL 1.10 cannot ask a sampler
// for its size; the program asks through EXT_gpu_shader4, which desktop
// drivers offer, and without it assumes the shipped 256 texels, right for a
// 256 x 256 image only. Tints: 0 red, 1 orange, 2 yellow, 3 green, 4 cyan,
// 5 blue, 6 violet, 7 magenta, 8 white. lit and highlight are
// sample_texture's Blinn-Phong terms (fixed-function lights, material and
// scene ambient); this program has no uniforms of its own.
uniform sampler2D checkers;
varying vec3 eyePosition;
varying vec3 eyeNormal;

// Width of level 0 in texels.
float textureWidth() {
#ifdef GL_EXT_gpu_shader4
  return float(textureSize2D(checkers, 0).x);
#else
  return 256.0;  // the shipped "checkers.png"
#endif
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

float mipLevel(vec2 uv) {
  vec2 texels = uv * textureWidth();
  float rho = max(length(dFdx(texels)), length(dFdy(texels)));
  return clamp(ceil(log2(rho) + 0.5) - 1.0, 0.0, 8.0);
}

vec3 levelTint(float level) {
  if (level < 0.5) return vec3(1.0, 0.0, 0.0);
  if (level < 1.5) return vec3(1.0, 0.5, 0.0);
  if (level < 2.5) return vec3(1.0, 1.0, 0.0);
  if (level < 3.5) return vec3(0.0, 1.0, 0.0);
  if (level < 4.5) return vec3(0.0, 1.0, 1.0);
  if (level < 5.5) return vec3(0.0, 0.0, 1.0);
  if (level < 6.5) return vec3(0.5, 0.0, 1.0);
  if (level < 7.5) return vec3(1.0, 0.0, 1.0);
  return vec3(1.0);
}

void main() {
  vec3 N = normalize(eyeNormal);
  vec3 V = normalize(-eyePosition);
  vec3 diffuse = gl_FrontLightModelProduct.sceneColor.rgb;
  vec3 specular = vec3(0.0);
  for (int i = 0; i < 3; ++i) {
    vec3 L;
    float reach = lightReach(i, eyePosition, L);
    float NdotL = dot(N, L);
    diffuse += reach * (gl_FrontLightProduct[i].ambient.rgb +
                        max(NdotL, 0.0) * gl_FrontLightProduct[i].diffuse.rgb);
    if (NdotL > 0.0) {
      float NdotH = max(dot(N, normalize(L + V)), 0.0);
      specular += reach * pow(NdotH, gl_FrontMaterial.shininess) * gl_FrontLightProduct[i].specular.rgb;
    }
  }
  vec2 uv = gl_TexCoord[0].st;
  vec3 texel = texture2D(checkers, uv).rgb;
  vec3 shown = 0.5 * (texel + levelTint(mipLevel(uv)));
  gl_FragColor = vec4(min(diffuse, 1.0) * shown + specular, gl_FrontMaterial.diffuse.a);
}
