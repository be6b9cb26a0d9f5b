/*{
	"DESCRIPTION": "BT.709 luma in the three colour channels, alpha kept.",
	"ISFVSN": "2",
	"INPUTS": [
		{ "NAME": "inputImage", "TYPE": "image" },
		{ "NAME": "blackFlag", "TYPE": "bool", "DEFAULT": false }
	]
}*/

#include "SwizzleISF-Common.glsl"

void main() {
	vec4 c = flattened(IMG_THIS_PIXEL(inputImage));
	gl_FragColor = vec4(vec3(dot(c.rgb, vec3(0.2126, 0.7152, 0.0722))), c.a);
}
