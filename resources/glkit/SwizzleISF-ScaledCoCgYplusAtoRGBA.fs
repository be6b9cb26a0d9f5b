/*{
	"DESCRIPTION": "YCoCg texels with alpha (Co, Cg, Y, A), at scale 1, to RGBA.",
	"ISFVSN": "2",
	"INPUTS": [
		{ "NAME": "inputImage", "TYPE": "image" },
		{ "NAME": "blackFlag", "TYPE": "bool", "DEFAULT": false }
	]
}*/

#include "SwizzleISF-Common.glsl"

void main() {
	vec4 c = IMG_THIS_PIXEL(inputImage);
	float co = c.r - 128.0 / 255.0;
	float cg = c.g - 128.0 / 255.0;
	float y = c.b;
	gl_FragColor = flattened(vec4(clamp(vec3(y + co - cg, y + cg, y - co - cg), 0.0, 1.0), c.a));
}
