/*{
	"DESCRIPTION": "Pixels stored A, R, G, B to RGBA.",
	"ISFVSN": "2",
	"INPUTS": [
		{ "NAME": "inputImage", "TYPE": "image" },
		{ "NAME": "blackFlag", "TYPE": "bool", "DEFAULT": false }
	]
}*/

#include "SwizzleISF-Common.glsl"

void main() {
	vec4 c = IMG_THIS_PIXEL(inputImage);
	gl_FragColor = flattened(c.gbar);
}
