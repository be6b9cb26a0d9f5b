// BT.709, video range: Y in 16...235, Cb and Cr in 16...240 (of 255).
const vec3 kLumaWeights = vec3(0.2126, 0.7152, 0.0722);
vec3 encodeYCbCr(vec3 rgb) {
	float y = dot(rgb, kLumaWeights);
	float cb = (rgb.b - y) / 1.8556;
	float cr = (rgb.r - y) / 1.5748;
	return vec3((16.0 + 219.0 * y) / 255.0, (128.0 + 224.0 * cb) / 255.0, (128.0 + 224.0 * cr) / 255.0);
}
vec3 decodeYCbCr(float yv, float cbv, float crv) {
	float y = (yv * 255.0 - 16.0) / 219.0;
	float cb = (cbv * 255.0 - 128.0) / 224.0;
	float cr = (crv * 255.0 - 128.0) / 224.0;
	float r = y + 1.5748 * cr;
	float b = y + 1.8556 * cb;
	float g = (y - 0.2126 * r - 0.0722 * b) / 0.7152;
	return clamp(vec3(r, g, b), 0.0, 1.0);
}
