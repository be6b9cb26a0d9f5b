/*{
	"DESCRIPTION": "Applies two 3-D colour lookup tables and mixes the results by the brightness of a mask image; a size below 2 passes the image through that table.",
	"ISFVSN": "2",
	"INPUTS": [
		{ "NAME": "inputImage", "TYPE": "image" },
		{ "NAME": "lutSizeA", "TYPE": "float", "DEFAULT": 1.0, "MIN": 0.0, "MAX": 256.0 },
		{ "NAME": "lutSizeB", "TYPE": "float", "DEFAULT": 1.0, "MIN": 0.0, "MAX": 256.0 },
		{ "NAME": "mask", "TYPE": "image", "LABEL": "Mask" },
		{ "NAME": "invertMask", "TYPE": "bool", "DEFAULT": false, "LABEL": "Invert Mask" }
	]
}*/

uniform sampler3D lutA;
uniform sampler3D lutB;

vec3 lutLookup(sampler3D lut, float n, vec3 rgb) {
	if (n < 2.0) return rgb;
	vec3 c = clamp(rgb, 0.0, 1.0) * ((n - 1.0) / n) + 0.5 / n;
	return texture(lut, c).rgb;
}

void main() {
	vec4 c = IMG_THIS_PIXEL(inputImage);
	vec4 m = IMG_THIS_NORM_PIXEL(mask);
	float k = clamp(dot(m.rgb, vec3(0.2126, 0.7152, 0.0722)) * m.a, 0.0, 1.0);
	if (invertMask) k = 1.0 - k;
	vec3 a = lutLookup(lutA, lutSizeA, c.rgb);
	vec3 b = lutLookup(lutB, lutSizeB, c.rgb);
	gl_FragColor = vec4(mix(a, b, k), c.a);
}
