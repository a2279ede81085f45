// Image effect program: a procedural kaleidoscope of interfering waves,
// folded into "segments" mirrored slices. "time" drives the motion, "beat"
// (from the music) flashes the bright lines, "tint" colours the result
// (alpha = how much). Draw it on a square quad; defaults are given for
// every uniform.
#version 120
varying vec2 uv;
void main() {
  uv = gl_MultiTexCoord0.xy;
  gl_FrontColor = gl_Color;
  gl_Position = ftransform();
}
//SPLIT
#version 120
uniform float time = 0.0;
uniform float beat = 0.3;
uniform float segments = 8.0;
uniform vec4 tint = vec4(1.0, 0.6, 1.0, 0.3);
varying vec2 uv;
vec3 palette(float t) {
  return 0.5 + 0.5 * cos(6.2831853 * (t + vec3(0.0, 0.33, 0.67)));
}
void main() {
  vec2 p = (uv * 2.0 - 1.0) * 2.0833;
  float r = length(p);
  float a = atan(p.y, p.x) + time * 0.2;
  float slice = 6.2831853 / max(segments, 1.0);
  a = abs(mod(a, slice) - slice * 0.5);
  vec2 q = vec2(cos(a), sin(a)) * r;
  float v = sin(q.x * 9.0 - time * 2.0) + sin(q.y * 13.0 + time * 1.3) + sin((q.x + q.y) * 7.0 + time);
  float lines = smoothstep(0.85, 1.0, abs(sin(v * 2.0)));
  vec3 c = palette(v * 0.15 + r * 0.3 - time * 0.1);
  c = c * (0.55 + 0.45 * sin(v)) + lines * (0.3 + beat) * vec3(1.0, 0.9, 1.0);
  c *= smoothstep(2.2, 0.2, r);
  gl_FragColor = vec4(mix(c, c * tint.rgb, tint.a), 1.0) * gl_Color;
}
