/*{
	"DESCRIPTION": "Cyan, magenta, yellow and key (black) in R, G, B and A.",
	"ISFVSN": "2",
	"INPUTS": [
		{ "NAME": "inputImage", "TYPE": "image" },
		{ "NAME": "blackFlag", "TYPE": "bool", "DEFAULT": false }
	]
}*/

#include "SwizzleISF-Common.glsl"

vec4 rgbToCMYK(vec3 c) {
	float k = 1.0 - max(c.r, max(c.g, c.b));
	if (k >= 1.0)
		return vec4(0.0, 0.0, 0.0, 1.0);
	return vec4((1.0 - c.rgb - k) / (1.0 - k), k);
}

void main() {
	vec4 c = flattened(IMG_THIS_PIXEL(inputImage));
	gl_FragColor = rgbToCMYK(c.rgb);
}
