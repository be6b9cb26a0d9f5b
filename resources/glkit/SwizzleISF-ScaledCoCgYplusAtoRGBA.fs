/*{
	"DESCRIPTION": "Scaled YCoCg texels (Co, Cg, scale, Y) plus a separate alpha image (alpha in red) to RGBA.",
	"ISFVSN": "2",
	"INPUTS": [
		{ "NAME": "inputImage", "TYPE": "image" },
		{ "NAME": "alphaImage", "TYPE": "image" },
		{ "NAME": "blackFlag", "TYPE": "bool", "DEFAULT": false }
	]
}*/

#include "SwizzleISF-Common.glsl"

void main() {
	vec4 c = IMG_THIS_PIXEL(inputImage);
	float scale = c.b * (255.0 / 8.0) + 1.0;
	float co = (c.r - 128.0 / 255.0) / scale;
	float cg = (c.g - 128.0 / 255.0) / scale;
	float y = c.a;
	float a = IMG_THIS_PIXEL(alphaImage).r;
	gl_FragColor = flattened(vec4(clamp(vec3(y + co - cg, y + cg, y - co - cg), 0.0, 1.0), a));
}
