#version 120
// The recipe quad covers the render size in pixels. _canvasCoord is the position in the canvas
// rectangle: (0, 0) at its lower left corner, (1, 1) at its upper right. Layers whose transform
// is applied here get their transformed position as a varying (the transform is projective, so
// its result varies linearly across the quad and the fragments divide).
uniform vec4 _KXCanvasRect;
varying vec2 _canvasCoord;
PUT_VARDEC_HERE
void main() {
	gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;
	_canvasCoord = (gl_Vertex.xy - _KXCanvasRect.xy) / max(_KXCanvasRect.zw, vec2(1.0e-6));
PUT_STEPS_HERE
}
