/*{
	"DESCRIPTION": "RGB to packed 4:2:2 (Cb, Y0, Cr, Y1): one texel per two pixels, half as wide.",
	"ISFVSN": "2",
	"INPUTS": [
		{ "NAME": "inputImage", "TYPE": "image" },
		{ "NAME": "blackFlag", "TYPE": "bool", "DEFAULT": false }
	]
}*/

#include "SwizzleISF-Common.glsl"
#include "SwizzleISF-YCbCr.glsl"

void main() {
	vec2 p = floor(gl_FragCoord.xy);
	vec3 a = encodeYCbCr(flattened(inputPixel(vec2(2.0 * p.x, p.y))).rgb);
	vec3 b = encodeYCbCr(flattened(inputPixel(vec2(2.0 * p.x + 1.0, p.y))).rgb);
	gl_FragColor = vec4((a.y + b.y) * 0.5, a.x, (a.z + b.z) * 0.5, b.x);
}
