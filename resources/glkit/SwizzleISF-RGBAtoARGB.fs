/*{
	"DESCRIPTION": "Writes RGBA pixels in the channel order A, R, G, B.",
	"ISFVSN": "2",
	"INPUTS": [
		{ "NAME": "inputImage", "TYPE": "image" },
		{ "NAME": "blackFlag", "TYPE": "bool", "DEFAULT": false }
	]
}*/

// With blackFlag on, transparent areas become black: colour times alpha, alpha 1.
vec4 flattened(vec4 c) {
	return blackFlag ? vec4(c.rgb * c.a, 1.0) : c;
}

void main() {
	vec4 c = flattened(IMG_THIS_PIXEL(inputImage));
	gl_FragColor = c.argb;
}
