/*
 * Applies queued mouse events to the shared button and pointer state one at a time; a key at the
 * front stays queued, so keys and clicks keep their order.
 */
#include "platform/events.h"

PlatformState platformState;

void resetPlatformState() { platformState = PlatformState{}; }

bool takeMouseEvent() {
  auto& q = platformState.events;
  if (q.empty() || q.front().kind == InputEvent::KeyPress) return false;
  const InputEvent e = q.front();
  q.pop_front();
  // Any button number other than 2 counts as the left one.
  int bit = e.button == 2 ? 2 : 1;
  if (e.kind == InputEvent::ButtonDown)
    platformState.mouseButtons |= bit;
  else
    platformState.mouseButtons &= ~bit;
  platformState.pointerX = e.x;
  platformState.pointerY = e.y;
  return true;
}

bool keyQueued() {
  auto& q = platformState.events;
  return !q.empty() && q.front().kind == InputEvent::KeyPress;
}
