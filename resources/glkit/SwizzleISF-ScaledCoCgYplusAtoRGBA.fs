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
	gl_FragColor = flattened(vec4(scaledCoCgYtoRGB(IMG_THIS_PIXEL(inputImage)), IMG_THIS_PIXEL(alphaImage).r));
}
