// Shared by the swizzle shaders (included after their inputs).

// With blackFlag on, transparent areas become black: colour times alpha, alpha 1.
vec4 flattened(vec4 c) {
	return blackFlag ? vec4(c.rgb * c.a, 1.0) : c;
}

// The input pixel at whole-pixel coordinates (clamped to the image).
vec4 inputPixel(vec2 p) {
	vec2 size = IMG_SIZE(inputImage);
	return IMG_PIXEL(inputImage, clamp(floor(p), vec2(0.0), size - 1.0) + 0.5);
}
