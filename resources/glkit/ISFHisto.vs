// The vertex position holds the pixel's column and row; the point moves to its luma's bin.
void main() {
	vec4 c = IMG_PIXEL(inputImage, gl_Vertex.xy + 0.5);
	float luma = dot(c.rgb, vec3(0.2126, 0.7152, 0.0722));
	float bin = floor(clamp(luma, 0.0, 1.0) * (RENDERSIZE.x - 1.0) + 0.5);
	gl_Position = gl_ModelViewProjectionMatrix * vec4(bin + 0.5, 0.5, 0.0, 1.0);
	isf_FragNormCoord = vec2((bin + 0.5) / RENDERSIZE.x, 0.5 / RENDERSIZE.y);
}
