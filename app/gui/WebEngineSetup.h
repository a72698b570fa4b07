#pragma once
// What the web view of the project data page needs before the application
// object is made: shared OpenGL contexts, and (only when the program runs as
// root, where Chromium's sandbox cannot start) the sandbox turned off.
void PrepareWebEngine();
