#include "platform/ui/View.h"
#include <QtWidgets/QWidget>
