#pragma once
#include <QWidget>
#include "platform/gl/Context.h"
