#include "chat_screen_window.h"
