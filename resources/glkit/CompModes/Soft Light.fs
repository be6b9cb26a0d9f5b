// Soft Light: darkens or lightens what lies beneath by the layer's colour, like a diffuse
// spotlight. For t <= 0.5: b - (1 - 2t) b (1 - b); else b + (2t - 1) (d - b), with
// d = ((16b - 12) b + 4) b for b <= 0.25 and sqrt(b) above.
// The blend is shown with the layer's alpha; the alphas combine as in "over".
vec4 CompositeBottomAndTop(vec4 bottom, vec4 top) {
	vec3 b = bottom.rgb;
	vec3 t = top.rgb;
	vec3 d = mix(((16.0 * b - 12.0) * b + 4.0) * b, sqrt(b), step(0.25, b));
	vec3 darker = b - (1.0 - 2.0 * t) * b * (1.0 - b);
	vec3 lighter = b + (2.0 * t - 1.0) * (d - b);
	vec3 blended = mix(darker, lighter, step(0.5, t));
	return vec4(mix(b, blended, top.a), top.a + bottom.a * (1.0 - top.a));
}

vec4 CompositeBottom(vec4 bottom) {
	return bottom;
}

vec4 CompositeTop(vec4 top) {
	return top;
}
