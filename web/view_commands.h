#pragma once
// The navigation the menu commands ("/getActiveBets", "/getAllSports",
// "/search") share, run after their builder whatever it answered: the
// sub-menus emptied, parent event "0", `activeMenu` active, the reply's
// payload as the last menu. Returns `reply` unchanged.
#include <string>

std::string ovShowMenu(std::string reply, const char* activeMenu);
