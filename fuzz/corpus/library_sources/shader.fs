/*{"DESCRIPTION": "Waves", "CATEGORIES": ["Noise", 3, "Color"]}*/
void main(){}
