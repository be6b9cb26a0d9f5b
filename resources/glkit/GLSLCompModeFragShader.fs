#version 120
#extension GL_ARB_texture_rectangle : enable
// Layers are composited bottom first: the first layer through its mode's top function, each
// later one through its bottom-and-top function where it has a pixel, else its bottom one
// (the steps are written for their place, so no step tests whether it is the first).

uniform int _premultFlag;
varying vec2 _canvasCoord;

PUT_VARDEC_HERE
PUT_FUNCDEC_HERE

void main() {
	vec4 _result = vec4(0.0);
PUT_STEPS_HERE
	_result = clamp(_result, 0.0, 1.0);
	if (_premultFlag == 1)
		_result.rgb *= _result.a;
	gl_FragColor = _result;
}

PUT_FUNCTIONS_HERE
