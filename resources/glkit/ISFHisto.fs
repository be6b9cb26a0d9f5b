/*{
	"DESCRIPTION": "Luma histogram: every input pixel is one point that adds one count (1/255 of full scale) to the bin of its luma. Bins run along row 0, RENDERSIZE.x of them.",
	"ISFVSN": "2",
	"INPUTS": [
		{ "NAME": "inputImage", "TYPE": "image" }
	]
}*/

void main() {
	gl_FragColor = vec4(1.0, 1.0, 1.0, 1.0 / 255.0);
}
