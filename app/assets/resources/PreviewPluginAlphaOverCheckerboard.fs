/*{
	"DESCRIPTION": "The input image over a grey checkerboard of 8-pixel cells, counted from the top left, so that its alpha shows; with viewAlpha off the image is drawn opaque. inputType is the preview's tap kind (3 for a frame-sharing input) and changes nothing here.",
	"ISFVSN": "2",
	"INPUTS": [
		{ "NAME": "inputImage", "TYPE": "image" },
		{ "NAME": "viewAlpha", "TYPE": "bool", "DEFAULT": true },
		{ "NAME": "inputType", "TYPE": "long", "DEFAULT": 0, "VALUES": [0, 3], "LABELS": ["Tap", "Shared frame"] }
	]
}*/

void main() {
	vec4 color = IMG_THIS_NORM_PIXEL(inputImage);
	vec2 cell = floor(vec2(isf_FragNormCoord.x, 1.0 - isf_FragNormCoord.y) * RENDERSIZE / 8.0);
	float board = mod(cell.x + cell.y, 2.0) < 0.5 ? 0.4 : 0.6;
	float shown = viewAlpha ? clamp(color.a, 0.0, 1.0) : 1.0;
	gl_FragColor = vec4(mix(vec3(board), color.rgb, shown), 1.0);
}
