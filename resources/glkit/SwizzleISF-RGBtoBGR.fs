/*{
	"DESCRIPTION": "Swaps the red and blue channels.",
	"ISFVSN": "2",
	"INPUTS": [
		{ "NAME": "inputImage", "TYPE": "image" },
		{ "NAME": "blackFlag", "TYPE": "bool", "DEFAULT": false }
	]
}*/

#include "SwizzleISF-Common.glsl"

void main() {
	vec4 c = flattened(IMG_THIS_PIXEL(inputImage));
	gl_FragColor = c.bgra;
}
