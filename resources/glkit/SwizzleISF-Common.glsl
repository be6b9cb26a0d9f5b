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

// Scaled YCoCg texels (Co, Cg, scale, Y) to RGB.
vec3 scaledCoCgYtoRGB(vec4 c) {
	float scale = c.b * (255.0 / 8.0) + 1.0;
	float co = (c.r - 128.0 / 255.0) / scale;
	float cg = (c.g - 128.0 / 255.0) / scale;
	float y = c.a;
	return clamp(vec3(y + co - cg, y + cg, y - co - cg), 0.0, 1.0);
}
