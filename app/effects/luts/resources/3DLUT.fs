/*{
	"DESCRIPTION": "Applies a 3-D colour lookup table; a size below 2 passes the image through.",
	"ISFVSN": "2",
	"INPUTS": [
		{ "NAME": "inputImage", "TYPE": "image" },
		{ "NAME": "lutSizeA", "TYPE": "float", "DEFAULT": 1.0 }
	]
}*/

uniform sampler3D lutA;

// Texel centres: 0 maps to the first entry's centre, 1 to the last one's.
vec3 lutLookup(sampler3D lut, float n, vec3 rgb) {
	vec3 c = clamp(rgb, 0.0, 1.0) * ((n - 1.0) / n) + 0.5 / n;
	return texture(lut, c).rgb;
}

void main() {
	vec4 c = IMG_THIS_PIXEL(inputImage);
	gl_FragColor = lutSizeA < 2.0 ? c : vec4(lutLookup(lutA, lutSizeA, c.rgb), c.a);
}
