// The program's icon, drawn at the sizes a window manager asks for; the
// same picture as resources/tarvane.svg, which is installed for the desktop.
#pragma once
#include <QIcon>

QIcon app_icon();
