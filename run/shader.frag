#version 110
// Your fragment shader: Phong lighting (Phong 1975), computed for every pixel.
//
// For each of the scene's three lights (gl_LightSource[0..2]) we add
//   ambient:  material ambient  * light ambient
//   diffuse:  material diffuse  * light diffuse  * max(N.L, 0)
//   specular: material specular * light specular * max(R.V, 0)^shininess
// where N is the surface normal, L points to the light, V to the eye and R is
// L mirrored about N. Each light fades with distance d by
// 1 / (constant + linear * d + quadratic * d^2), and the spot light only
// shines inside its cone. On top come the material's emission and the scene
// ambient light. gl_FrontLightProduct[i] holds the material-times-light
// colours ready made.
//
// The "Brightness" control arrives in the uniform "brightness" (0 to 1) and
// scales the result. Ideas to try: Blinn's half vector, a toon ramp, a rim
// light, or the checkers texture (uniform sampler2D on unit 0).
uniform float brightness;
varying vec3 position;
varying vec3 normal;

void main() {
  vec3 N = normalize(normal);
  vec3 V = normalize(-position);  // the eye sits at the origin of eye space
  vec3 colour = gl_FrontLightModelProduct.sceneColor.rgb;  // emission + scene ambient

  for (int i = 0; i < 3; ++i) {
    // Direction to the light and how much of it arrives here.
    vec3 L;
    float fade = 1.0;
    if (gl_LightSource[i].position.w == 0.0) {
      L = normalize(gl_LightSource[i].position.xyz);  // directional: no fading
    } else {
      vec3 toLight = gl_LightSource[i].position.xyz - position;
      float d = length(toLight);
      L = toLight / d;
      fade = 1.0 / (gl_LightSource[i].constantAttenuation + gl_LightSource[i].linearAttenuation * d +
                    gl_LightSource[i].quadraticAttenuation * d * d);
      // The spot cone (a cutoff of 180 degrees means "not a spot light").
      if (gl_LightSource[i].spotCutoff != 180.0) {
        float c = dot(-L, normalize(gl_LightSource[i].spotDirection));
        fade *= c >= gl_LightSource[i].spotCosCutoff ? pow(c, gl_LightSource[i].spotExponent) : 0.0;
      }
    }

    float NdotL = dot(N, L);
    vec3 lit = gl_FrontLightProduct[i].ambient.rgb + max(NdotL, 0.0) * gl_FrontLightProduct[i].diffuse.rgb;
    if (NdotL > 0.0) {  // no highlight on the side facing away from the light
      vec3 R = reflect(-L, N);
      lit += pow(max(dot(R, V), 0.0), gl_FrontMaterial.shininess) * gl_FrontLightProduct[i].specular.rgb;
    }
    colour += fade * lit;
  }

  gl_FragColor = vec4(brightness * colour, gl_FrontMaterial.diffuse.a);
}
