/*{
	"DESCRIPTION": "Packed 4:2:2 (Cb, Y0, Cr, Y1) to opaque RGB, twice as wide.",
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
	vec4 t = inputPixel(vec2(floor(p.x / 2.0), p.y));
	float y = mod(p.x, 2.0) < 1.0 ? t.g : t.a;
	gl_FragColor = flattened(vec4(decodeYCbCr(y, t.r, t.b), 1.0));
}
