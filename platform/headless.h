// The backend for tests: no terminal; input comes from a script.
#pragma once
#include <initializer_list>
#include <stdexcept>
#include <string>

#include "platform/keycodes.h"

struct HeadlessState {
  bool mousePresent = false;  // what a mouse reset reports
  int updates = 0;            // how often the terminal would have been updated
  int bells = 0;              // bells rung at those updates
};
extern HeadlessState headless;

// The program waited for input that the script did not hold.
struct ScriptExhausted : std::runtime_error {
  ScriptExhausted() : std::runtime_error("input script exhausted") {}
};

void scriptKey(KeyCode key);
void scriptKeys(std::initializer_list<KeyCode> keys);
// Each byte as typed on the keyboard.
void scriptText(const std::string& text);
// Button 1 left, 2 right, 3 both; pressed and released at the cell.
void scriptClick(int column, int row, int button = 1);
