#pragma once
// The GL widget tests need a display (Xvfb in the test run); with
// --skip-without-display and no DISPLAY they report themselves skipped.
namespace glwidgettest {
bool Skipped();
}
