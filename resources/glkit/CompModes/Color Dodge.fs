// Color Dodge: what lies beneath is brightened by the layer: b / (1 - t), at most 1.
// The blend is shown with the layer's alpha; the alphas combine as in "over".
vec4 CompositeBottomAndTop(vec4 bottom, vec4 top) {
	vec3 blended = min(vec3(1.0), bottom.rgb / max(vec3(1.0) - top.rgb, vec3(1.0e-5)));
	return vec4(mix(bottom.rgb, blended, top.a), top.a + bottom.a * (1.0 - top.a));
}

vec4 CompositeBottom(vec4 bottom) {
	return bottom;
}

vec4 CompositeTop(vec4 top) {
	return top;
}
