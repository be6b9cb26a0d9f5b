/*{
	"DESCRIPTION": "Packed 4:2:2 plus alpha (the layout of RGBAtoUYVA) to RGBA: twice as wide, two thirds as high.",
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
	float k = p.y * RENDERSIZE.x + p.x;
	float texel = floor(k / 4.0);
	float width = IMG_SIZE(inputImage).x;
	vec4 alphas = inputPixel(vec2(mod(texel, width), RENDERSIZE.y + floor(texel / width)));
	int component = int(mod(k, 4.0));
	gl_FragColor = flattened(vec4(decodeYCbCr(y, t.r, t.b), alphas[component]));
}
