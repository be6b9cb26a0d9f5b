/*{
	"DESCRIPTION": "Feedback trails: each channel of the output keeps its weight of the previous output.",
	"ISFVSN": "2",
	"INPUTS": [
		{ "NAME": "inputImage", "TYPE": "image" },
		{ "NAME": "rWeight", "TYPE": "float", "DEFAULT": 0.95 },
		{ "NAME": "gWeight", "TYPE": "float", "DEFAULT": 0.95 },
		{ "NAME": "bWeight", "TYPE": "float", "DEFAULT": 0.95 },
		{ "NAME": "aWeight", "TYPE": "float", "DEFAULT": 0.95 }
	]
}*/

// The previous output: a rectangle texture read across its whole source rectangle.
uniform sampler2DRect accumTexture;
uniform vec4 accumCropRect;

void main() {
	vec4 inColor = IMG_THIS_NORM_PIXEL(inputImage);
	vec4 accum = texture(accumTexture, accumCropRect.xy + isf_FragNormCoord * accumCropRect.zw);
	vec4 w = clamp(vec4(rWeight, gWeight, bWeight, aWeight), 0.0, 1.0);
	gl_FragColor = mix(inColor, accum, w);
}
