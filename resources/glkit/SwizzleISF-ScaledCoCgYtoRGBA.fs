/*{
	"DESCRIPTION": "Scaled YCoCg texels (Co, Cg, scale, Y) to opaque RGB.",
	"ISFVSN": "2",
	"INPUTS": [
		{ "NAME": "inputImage", "TYPE": "image" },
		{ "NAME": "blackFlag", "TYPE": "bool", "DEFAULT": false }
	]
}*/

#include "SwizzleISF-Common.glsl"

void main() {
	// Opaque: blackFlag would leave every pixel as it is.
	gl_FragColor = vec4(scaledCoCgYtoRGB(IMG_THIS_PIXEL(inputImage)), 1.0);
}
