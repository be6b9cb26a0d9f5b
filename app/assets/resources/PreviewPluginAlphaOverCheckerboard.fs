/*{
	"DESCRIPTION": "The input image over a grey checkerboard of 8-pixel cells, counted from the top left, so that its alpha shows.",
	"ISFVSN": "2",
	"INPUTS": [
		{ "NAME": "inputImage", "TYPE": "image" }
	]
}*/

void main() {
	vec4 color = IMG_THIS_NORM_PIXEL(inputImage);
	vec2 cell = floor(vec2(isf_FragNormCoord.x, 1.0 - isf_FragNormCoord.y) * RENDERSIZE / 8.0);
	float board = mod(cell.x + cell.y, 2.0) < 0.5 ? 0.4 : 0.6;
	gl_FragColor = vec4(mix(vec3(board), color.rgb, clamp(color.a, 0.0, 1.0)), 1.0);
}
