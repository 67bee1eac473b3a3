// The program's icon (the icon resource 143): the skin package's "icon/"
// pictures, drawn from the product mark in the sizes a desktop asks for.
// UI thread.
#pragma once

// Gives every window of the program, open or to come, the program's icon.
// Nothing happens without a display or without the pictures (logged).
void SetProgramIcon();
