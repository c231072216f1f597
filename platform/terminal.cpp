#include "platform/terminal.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/cp437.h"
#include "platform/events.h"
#include "platform/keymap.h"
#include "platform/program_end.h"
#include "platform/screen_memory.h"
#include "platform/signals.h"

namespace {
struct TerminalState {
  SCREEN* screen = nullptr;
  bool running = false;
  bool mouse = false;           // the terminal reports mouse events
  bool brightColours = false;   // 16 colours with enough pairs for all of them
  bool monochrome = false;      // no colours: backgrounds become video attributes
  attr_t standOut = A_REVERSE;  // reverse video, or standout where it has none
  bool backspaceIsCtrlH = false;  // the terminal's backspace key sends 0x08
  bool utf8 = true;             // the locale's characters are UTF-8: glyphs as they are
  short pairs[16][8] = {};      // colour pair per foreground and background
  int pressed = 0;              // buttons the terminal last reported down
  // The cells last passed to curses, so that an update passes only the cells
  // that changed since; valid while stdscr holds them at this window size.
  uint8_t shown[ScreenRows][ScreenColumns][2] = {};
  bool shownValid = false;
  int shownLines = 0, shownColumns = 0;
} tty;

// Attribute colour numbers are in PC order; curses has its own.
constexpr short cursesColour[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                                   COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

void setUpColours() {
  tty.monochrome = !has_colors();
  if (tty.monochrome) {
    const char* rev = tigetstr(const_cast<char*>("rev"));
    tty.standOut = rev && rev != reinterpret_cast<const char*>(-1) && *rev ? A_REVERSE : A_STANDOUT;
    return;
  }
  start_color();
  tty.brightColours = COLORS >= 16 && COLOR_PAIRS > 16 * 8;
  short next = 1;
  for (int fg = 0; fg < (tty.brightColours ? 16 : 8); ++fg)
    for (int bg = 0; bg < 8; ++bg) {
      short fgColour = static_cast<short>(cursesColour[fg & 7] + (fg >= 8 ? 8 : 0));
      if (!tty.brightColours && fg == 7 && bg == 0) {
        tty.pairs[fg][bg] = 0;  // the terminal's default pair
        continue;
      }
      if (next >= COLOR_PAIRS) continue;
      init_pair(next, fgColour, cursesColour[bg]);
      tty.pairs[fg][bg] = next++;
    }
  if (!tty.brightColours)
    for (int fg = 8; fg < 16; ++fg)
      for (int bg = 0; bg < 8; ++bg) tty.pairs[fg][bg] = tty.pairs[fg - 8][bg];
}

bool tooSmall() { return LINES < ScreenRows || COLS < ScreenColumns; }

// Without colours the panels (black, blue and cyan) draw plainly and every
// other background stands out: the highlight bar (magenta) and the mouse
// targets (grey) would otherwise look like the rows around them.
bool standsOutInMonochrome(int background) { return background != 0 && background != 1 && background != 3; }

void drawCell(int r, int c, uint8_t ch, uint8_t at) {
  int fg = at & 0x0F, bg = (at >> 4) & 7;
  attr_t attrs = A_NORMAL;
  if (fg >= 8 && !tty.brightColours) attrs |= A_BOLD;
  if (at & 0x80) attrs |= A_BLINK;
  if (tty.monochrome && standsOutInMonochrome(bg)) attrs |= tty.standOut;
  if (!tty.utf8) {
    // Frames and blocks from the terminal's line-drawing set, ASCII for the
    // rest (arrows and triangles as < > ^ v).
    char key = cp437LineDrawingKey(ch);
    chtype glyph = key ? NCURSES_ACS(key) : static_cast<chtype>(static_cast<unsigned char>(cp437ToAscii(ch)));
    mvaddch(r, c, glyph | attrs | COLOR_PAIR(tty.pairs[fg][bg]));
    return;
  }
  wchar_t wide[2] = {static_cast<wchar_t>(cp437ToUnicode(ch)), 0};
  cchar_t cell;
  setcchar(&cell, wide, attrs, tty.pairs[fg][bg], nullptr);
  mvadd_wch(r, c, &cell);
}

void drawCells() {
  bool all = !tty.shownValid || tty.shownLines != LINES || tty.shownColumns != COLS;
  for (int r = 0; r < ScreenRows; ++r) {
    if (!all && std::memcmp(console.cells[r], tty.shown[r], sizeof console.cells[r]) == 0) continue;
    for (int c = 0; c < ScreenColumns; ++c) {
      const uint8_t* cell = console.cells[r][c];
      if (!all && cell[0] == tty.shown[r][c][0] && cell[1] == tty.shown[r][c][1]) continue;
      drawCell(r, c, cell[0], cell[1]);
    }
    std::memcpy(tty.shown[r], console.cells[r], sizeof console.cells[r]);
  }
  tty.shownValid = true;
  tty.shownLines = LINES;
  tty.shownColumns = COLS;
  move(console.row - 1, console.column - 1);
}

void showNotice() {
  tty.shownValid = false;
  erase();
  mvaddstr(0, 0, "Please make the window at least 80 columns by 25 rows.");
  mvaddstr(1, 0, "Esc or F10 ends the program");
  refresh();
}

void pushKey(KeyCode k) {
  InputEvent e;
  e.kind = InputEvent::KeyPress;
  e.key = k;
  platformState.events.push_back(e);
}

void pushMouse() {
  MEVENT m;
  if (getmouse(&m) != OK) return;
  InputEvent e;
  e.x = m.x * 8;
  e.y = m.y * 8;
  auto push = [&](InputEvent::Kind kind, int button) {
    e.kind = kind;
    e.button = button;
    platformState.events.push_back(e);
  };
  // A press and release read together may come back as the release alone:
  // a release without its press is taken as a whole click.
  bool down1 = m.bstate & (BUTTON1_PRESSED | BUTTON1_CLICKED);
  bool down3 = m.bstate & (BUTTON3_PRESSED | BUTTON3_CLICKED);
  bool up1 = m.bstate & (BUTTON1_RELEASED | BUTTON1_CLICKED);
  bool up3 = m.bstate & (BUTTON3_RELEASED | BUTTON3_CLICKED);
  if (up1 && !down1 && !(tty.pressed & 1)) down1 = true;
  if (up3 && !down3 && !(tty.pressed & 2)) down3 = true;
  if (down1) push(InputEvent::ButtonDown, 1);
  if (down3) push(InputEvent::ButtonDown, 2);
  if (up1) push(InputEvent::ButtonUp, 1);
  if (up3) push(InputEvent::ButtonUp, 2);
  tty.pressed = ((tty.pressed | (down1 ? 1 : 0) | (down3 ? 2 : 0)) & ~((up1 ? 1 : 0) | (up3 ? 2 : 0)));
}

KeyCode namedKey(int code) {
  switch (code) {
    case KEY_HOME: case KEY_A1: return keyCodeForNamed(NamedKey::Home);
    case KEY_END: case KEY_C1: return keyCodeForNamed(NamedKey::End);
    case KEY_UP: return keyCodeForNamed(NamedKey::Up);
    case KEY_DOWN: return keyCodeForNamed(NamedKey::Down);
    case KEY_LEFT: return keyCodeForNamed(NamedKey::Left);
    case KEY_RIGHT: return keyCodeForNamed(NamedKey::Right);
    case KEY_PPAGE: case KEY_A3: return keyCodeForNamed(NamedKey::PgUp);
    case KEY_NPAGE: case KEY_C3: return keyCodeForNamed(NamedKey::PgDn);
    case KEY_IC: return keyCodeForNamed(NamedKey::Insert);
    case KEY_DC: return keyCodeForNamed(NamedKey::Delete);
    case KEY_B2: return keyCodeForNamed(NamedKey::Center);
    case KEY_BACKSPACE: return keyCodeForNamed(NamedKey::Backspace);
    case KEY_ENTER: return keyCodeForNamed(NamedKey::Enter);
    default: break;
  }
  for (int n = 1; n <= 12; ++n)
    if (code == KEY_F(n)) return keyCodeForNamed(static_cast<NamedKey>(static_cast<int>(NamedKey::F1) + n - 1));
  return Key::None;
}

// A key, mouse or resize event ncurses decoded from what the terminal sent.
void takeCursesCode(wint_t code) {
  if (code == KEY_MOUSE) {
    pushMouse();
  } else if (code == KEY_RESIZE) {
    if (tooSmall()) showNotice();
    else backendShow();
  } else if (KeyCode k = namedKey(static_cast<int>(code))) {
    pushKey(k);
  }
}

void pushSequenceKey(std::string_view afterEsc) {
  if (KeyCode k = keyCodeForSequence(afterEsc)) pushKey(k);
}

// After an ESC, the rest of its sequence as far as the terminal has sent it.
// A sequence without use here is dropped whole: taken for a lone Esc it would
// skip a file or end the program. Keys sent together (two Escs, an Esc and
// an arrow) are each a key.
void readEscapeSequence() {
  nodelay(stdscr, TRUE);
  std::string after;
  for (;;) {
    int length = escapeSequenceLength(after);
    if (length >= 0) {
      pushSequenceKey(std::string_view(after).substr(0, static_cast<std::size_t>(length)));
      if (static_cast<std::size_t>(length) == after.size()) return;
      after.clear();  // what is left is the next ESC
      continue;
    }
    wint_t ch;
    int kind = wget_wch(stdscr, &ch);
    if (kind == ERR) break;
    if (kind == KEY_CODE_YES) {
      // A sequence the terminal description names began with the next ESC.
      if (after.empty()) pushKey(Key::Esc);
      takeCursesCode(ch);
      return;
    }
    after += ch < 0x80 ? static_cast<char>(ch) : '\x80';
  }
  pushSequenceKey(after);  // the terminal sent no more
}

// One input the terminal gave, as events.
void takeInput(int kind, wint_t ch) {
  if (kind == KEY_CODE_YES) {
    takeCursesCode(ch);
  } else if (ch == 0x1B) {
    readEscapeSequence();
  } else if (ch < 0x80) {
    pushKey(keyCodeForByte(static_cast<uint8_t>(ch), tty.backspaceIsCtrlH));
  } else {
    int byte = unicodeToCp437(static_cast<char32_t>(ch));
    if (byte >= 0) pushKey(static_cast<KeyCode>(byte));
  }
}

// While the window is too small, input waits until it is large enough; only
// the keys the notice names are taken, and they end the program.
void keepOnlyEndingKeys(std::size_t before) {
  auto& events = platformState.events;
  bool ending = false;
  for (std::size_t i = before; i < events.size(); ++i)
    if (events[i].kind == InputEvent::KeyPress && endsFromSmallWindow(events[i].key)) ending = true;
  events.erase(events.begin() + static_cast<std::ptrdiff_t>(before), events.end());
  if (ending) endProgram(0);
}

// Reads what the terminal holds; returns whether anything was read.
bool readTerminal() {
  wint_t ch;
  int kind = wget_wch(stdscr, &ch);
  if (kind == ERR) return false;
  if (tooSmall() && !(kind == KEY_CODE_YES && ch == KEY_RESIZE)) {
    std::size_t before = platformState.events.size();
    takeInput(kind, ch);
    keepOnlyEndingKeys(before);
    return true;
  }
  takeInput(kind, ch);
  return true;
}

// Whether terminfo knows the terminal and it can place the cursor and clear
// the screen; asked without writing anything to the terminal.
bool canShowFullScreens() {
  int found = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &found) != OK || found != 1) {
    if (cur_term) del_curterm(cur_term);
    return false;
  }
  auto has = [](const char* capability) {
    const char* value = tigetstr(const_cast<char*>(capability));
    return value && value != reinterpret_cast<const char*>(-1) && *value;
  };
  bool usable = has("cup") && has("clear");
  del_curterm(cur_term);
  return usable;
}

// A name from the environment, printed without its control bytes.
std::string printableName(const char* name) {
  std::string shown;
  for (const char* p = name; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    shown += c < 0x20 || c >= 0x7F ? '?' : *p;
  }
  return shown;
}
}  // namespace

bool terminalStart(std::string& error) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    error = "no terminal: standard input and output must be a terminal";
    return false;
  }
  if (!canShowFullScreens()) {
    const char* name = std::getenv("TERM");
    // Appended piece by piece: GCC 12 takes a chain of + for an overlapping copy.
    error = "the terminal ";
    if (name && *name) {
      error += '"';
      error += printableName(name);
      error += '"';
    } else {
      error += "(TERM is not set)";
    }
    error += " cannot show full screens; use an xterm-compatible terminal of at least 80x25, or --batch";
    return false;
  }
  std::setlocale(LC_CTYPE, "");
  tty.utf8 = localeCharset() == Charset::Utf8;
  tty.screen = newterm(nullptr, stdout, stdin);
  if (!tty.screen) {
    error = "the terminal type (TERM) is not usable";
    return false;
  }
  set_term(tty.screen);
  // Until its screen has been left once and taken up again, curses writes
  // to the terminal after every cursor movement. Left before anything is
  // drawn, the first update takes it up again and every update is one write;
  // the terminal is back in the program's modes at once.
  endwin();
  reset_prog_mode();
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  set_escdelay(25);
  // The keypad's digits and signs, whatever the description takes them for,
  // reach readEscapeSequence.
  for (const std::string& keypadKey : keypadSequences()) define_key(keypadKey.c_str(), 0);
  setUpColours();
  const char* kbs = tigetstr(const_cast<char*>("kbs"));
  tty.backspaceIsCtrlH = kbs && kbs != reinterpret_cast<const char*>(-1) && std::strcmp(kbs, "\b") == 0;
  mouseinterval(0);
  mmask_t wanted = BUTTON1_PRESSED | BUTTON1_RELEASED | BUTTON3_PRESSED | BUTTON3_RELEASED;
  tty.mouse = mousemask(wanted, nullptr) != 0 && has_mouse();
  tty.shownValid = false;
  tty.running = true;
  return true;
}

void terminalStop() {
  if (!tty.running) return;
  backendShow();
  mousemask(0, nullptr);
  endwin();
  delscreen(tty.screen);
  tty.running = false;
  if (!console.closingText.empty()) {
    FILE* out = console.closingIsError ? stderr : stdout;
    // Board text in the line (paths, names) reaches the terminal as glyphs, never as controls.
    std::string line = cp437ToCharset(console.closingText, tty.utf8 ? Charset::Utf8 : Charset::Ascii);
    std::fprintf(out, "%s\n", line.c_str());
    std::fflush(out);
  }
}

void backendFetch(bool block) {
  if (!tty.running) return;
  if (!block) {
    nodelay(stdscr, TRUE);
    while (readTerminal()) {
    }
    nodelay(stdscr, FALSE);
    if (stopRequested()) endProgram(1);
    return;
  }
  for (;;) {
    if (stopRequested()) endProgram(1);
    timeout(100);  // wake now and then to see a stop signal
    bool got = readTerminal();
    nodelay(stdscr, TRUE);
    while (got && readTerminal()) {
    }
    nodelay(stdscr, FALSE);
    if (!platformState.events.empty()) return;
  }
}

void backendShow() {
  if (!tty.running) return;
  if (tooSmall()) {
    showNotice();
    return;
  }
  drawCells();
  if (console.bellsPending) beep();
  console.bellsPending = 0;
  curs_set(1);
  refresh();
}

bool backendMousePresent() { return tty.running && tty.mouse; }
