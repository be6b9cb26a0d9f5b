// Lighten: the lighter of the two colours, per channel.
// The blend is shown with the layer's alpha; the alphas combine as in "over".
vec4 CompositeBottomAndTop(vec4 bottom, vec4 top) {
	vec3 blended = max(bottom.rgb, top.rgb);
	return vec4(mix(bottom.rgb, blended, top.a), top.a + bottom.a * (1.0 - top.a));
}

vec4 CompositeBottom(vec4 bottom) {
	return bottom;
}

vec4 CompositeTop(vec4 top) {
	return top;
}
