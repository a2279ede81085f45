// Engine program for the metaball surface: the engine sends the field's
// gradient as "Normal", which points into the blobs (the field grows
// towards each ball's centre), so it is turned round and normalised here.
// The surface is lit like lit.shader, with a stronger, tinted rim that
// makes the merging blobs look glassy. Every uniform has a default.
#version 120
attribute vec3 Vertex;
attribute vec3 Normal;
varying vec3 eye_position;
varying vec3 eye_normal;
void main() {
  vec4 p = gl_ModelViewMatrix * vec4(Vertex, 1.0);
  eye_position = p.xyz;
  eye_normal = gl_NormalMatrix * -Normal;
  gl_Position = gl_ProjectionMatrix * p;
}
//SPLIT
#version 120
uniform vec4 DiffuseColor = vec4(0.25, 0.65, 1.0, 1.0);
uniform vec4 SpecularColor = vec4(1.0, 1.0, 1.0, 1.0);
uniform float Shine = 60.0;
uniform int LightCount = 0;
varying vec3 eye_position;
varying vec3 eye_normal;
void main() {
  vec3 n = normalize(eye_normal);
  vec3 v = normalize(-eye_position);
  vec3 colour = DiffuseColor.rgb * 0.1;
  for (int i = 0; i < 8; ++i) {
    if (i >= LightCount) break;
    vec3 l = normalize(gl_LightSource[i].position.xyz - eye_position);
    float d = max(dot(n, l), 0.0);
    float s = d > 0.0 ? pow(max(dot(n, normalize(l + v)), 0.0), max(Shine, 1.0)) : 0.0;
    colour += DiffuseColor.rgb * gl_LightSource[i].diffuse.rgb * d;
    colour += SpecularColor.rgb * gl_LightSource[i].specular.rgb * s;
  }
  colour += vec3(0.6, 0.9, 1.0) * 0.6 * pow(1.0 - abs(dot(n, v)), 2.0);
  gl_FragColor = vec4(colour, DiffuseColor.a);
}
