/*{
	"DESCRIPTION": "Hue, saturation and value (all 0...1) in R, G and B; alpha kept.",
	"ISFVSN": "2",
	"INPUTS": [
		{ "NAME": "inputImage", "TYPE": "image" },
		{ "NAME": "blackFlag", "TYPE": "bool", "DEFAULT": false }
	]
}*/

#include "SwizzleISF-Common.glsl"

vec3 rgbToHSV(vec3 c) {
	float maxC = max(c.r, max(c.g, c.b));
	float minC = min(c.r, min(c.g, c.b));
	float delta = maxC - minC;
	float h = 0.0;
	if (delta > 0.0) {
		if (maxC == c.r)
			h = mod((c.g - c.b) / delta, 6.0);
		else if (maxC == c.g)
			h = (c.b - c.r) / delta + 2.0;
		else
			h = (c.r - c.g) / delta + 4.0;
		h /= 6.0;
	}
	float s = maxC > 0.0 ? delta / maxC : 0.0;
	return vec3(h, s, maxC);
}

void main() {
	vec4 c = flattened(IMG_THIS_PIXEL(inputImage));
	gl_FragColor = vec4(rgbToHSV(c.rgb), c.a);
}
