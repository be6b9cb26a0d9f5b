// Addition: the layer's colour, weighted by its alpha, is added to what lies beneath; the
// alphas add up.
vec4 CompositeBottomAndTop(vec4 bottom, vec4 top) {
	return clamp(vec4(bottom.rgb + top.rgb * top.a, bottom.a + top.a), 0.0, 1.0);
}

vec4 CompositeBottom(vec4 bottom) {
	return bottom;
}

vec4 CompositeTop(vec4 top) {
	return top;
}
