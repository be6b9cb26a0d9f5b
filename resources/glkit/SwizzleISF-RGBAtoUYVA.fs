/*{
	"DESCRIPTION": "RGBA to packed 4:2:2 plus alpha: rows 0...h-1 hold (Cb, Y0, Cr, Y1) texels, the h/2 rows above them the alphas, four per texel in pixel order.",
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
	vec2 inSize = IMG_SIZE(inputImage);
	if (p.y < inSize.y) {
		vec3 a = encodeYCbCr(flattened(inputPixel(vec2(2.0 * p.x, p.y))).rgb);
		vec3 b = encodeYCbCr(flattened(inputPixel(vec2(2.0 * p.x + 1.0, p.y))).rgb);
		gl_FragColor = vec4((a.y + b.y) * 0.5, a.x, (a.z + b.z) * 0.5, b.x);
		return;
	}
	float first = ((p.y - inSize.y) * RENDERSIZE.x + p.x) * 4.0;
	vec4 alphas;
	for (int i = 0; i < 4; ++i) {
		float k = first + float(i);
		float a = 0.0;
		if (k < inSize.x * inSize.y)
			a = blackFlag ? 1.0 : inputPixel(vec2(mod(k, inSize.x), floor(k / inSize.x))).a;
		alphas[i] = a;
	}
	gl_FragColor = alphas;
}
