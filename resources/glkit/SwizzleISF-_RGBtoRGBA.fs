/*{
	"DESCRIPTION": "Pixels stored with a padding byte first (x, R, G, B) to opaque RGBA.",
	"ISFVSN": "2",
	"INPUTS": [
		{ "NAME": "inputImage", "TYPE": "image" },
		{ "NAME": "blackFlag", "TYPE": "bool", "DEFAULT": false }
	]
}*/

#include "SwizzleISF-Common.glsl"

void main() {
	vec4 c = IMG_THIS_PIXEL(inputImage);
	gl_FragColor = flattened(vec4(c.gba, 1.0));
}
