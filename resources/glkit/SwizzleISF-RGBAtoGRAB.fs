/*{
	"DESCRIPTION": "Writes RGBA pixels in the channel order G, R, A, B.",
	"ISFVSN": "2",
	"INPUTS": [
		{ "NAME": "inputImage", "TYPE": "image" },
		{ "NAME": "blackFlag", "TYPE": "bool", "DEFAULT": false }
	]
}*/

#include "SwizzleISF-Common.glsl"

void main() {
	vec4 c = flattened(IMG_THIS_PIXEL(inputImage));
	gl_FragColor = c.grab;
}
