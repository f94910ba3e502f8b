// The one way this layer asks for the controls to be drawn anew, and to hear that the devices
// are free again: main/ wires them to the pages (RFHAllMee, the multimeter page's workers).
#pragma once

// Both may be called from any thread; nullptr unwires.
void SetRedrawRequest(void (*redraw)());
void SetDevicesReleasedHook(void (*released)());

// Draws the controls anew as the state flags now say (nothing while unwired).
void RequestRedraw();
// A run, a write or a test has given the devices back.
void TellDevicesReleased();
