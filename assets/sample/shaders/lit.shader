// Engine mesh program: the scene's point lights (the engine sets the
// fixed-function light state and "LightCount") on a Blinn-Phong surface
// whose colours come from the mesh part's parameters, which start from the
// model's material ("DiffuseColor", "SpecularColor", "Shine",
// "ShineStrength"). A little ambient light and a rim keep the silhouette
// readable against dark backdrops. Every uniform has a default.
#version 120
attribute vec3 Vertex;
attribute vec3 Normal;
attribute vec2 Texture;
varying vec3 eye_position;
varying vec3 eye_normal;
varying vec2 uv;
void main() {
  vec4 p = gl_ModelViewMatrix * vec4(Vertex, 1.0);
  eye_position = p.xyz;
  eye_normal = gl_NormalMatrix * Normal;
  uv = Texture;
  gl_Position = gl_ProjectionMatrix * p;
}
//SPLIT
#version 120
uniform vec4 DiffuseColor = vec4(0.8, 0.8, 0.8, 1.0);
uniform vec4 SpecularColor = vec4(1.0, 1.0, 1.0, 1.0);
uniform float Shine = 40.0;
uniform float ShineStrength = 1.0;
uniform int LightCount = 0;
varying vec3 eye_position;
varying vec3 eye_normal;
varying vec2 uv;
void main() {
  vec3 n = normalize(eye_normal);
  vec3 v = normalize(-eye_position);
  vec3 colour = DiffuseColor.rgb * 0.12;
  for (int i = 0; i < 8; ++i) {
    if (i >= LightCount) break;
    vec3 l = normalize(gl_LightSource[i].position.xyz - eye_position);
    float d = max(dot(n, l), 0.0);
    float s = d > 0.0 ? pow(max(dot(n, normalize(l + v)), 0.0), max(Shine, 1.0)) : 0.0;
    colour += DiffuseColor.rgb * gl_LightSource[i].diffuse.rgb * d;
    colour += SpecularColor.rgb * gl_LightSource[i].specular.rgb * s * ShineStrength;
  }
  colour += DiffuseColor.rgb * 0.3 * pow(1.0 - max(dot(n, v), 0.0), 3.0);
  // A faint stripe along the surface's texture coordinate shows its shape.
  colour *= 0.9 + 0.1 * step(0.5, fract(uv.x * 4.0));
  gl_FragColor = vec4(colour, DiffuseColor.a);
}
