// SDL keys as X keys.
#include "backend/access_keys.h"

namespace app {

namespace {

// Translates one SDL keyboard event into the key event that the screen reader's side works with.
// Keys in the first table are matched by scancode, and a match settles the result at once. Other
// keys go by the character SDL reports, with the second table supplying the key code for those in
// the ASCII range. Modifier bits are worked out separately and set on every event, whichever way
// the key is found.
struct KeyName {
  SDL_Scancode Scancode;
  unsigned Linux;   // the kernel's key code; X's is 8 more
  unsigned Keysym;  // for keys that type nothing
};

// The keys a screen reader's commands use: editing and moving keys,
// modifiers (Insert and Caps Lock are Orca's), function keys and the
// keypad. Letters, digits and punctuation are found by their character.
constexpr KeyName kKeys[] = {
    {SDL_SCANCODE_ESCAPE, 1, 0xff1b},     {SDL_SCANCODE_BACKSPACE, 14, 0xff08},
    {SDL_SCANCODE_TAB, 15, 0xff09},       {SDL_SCANCODE_RETURN, 28, 0xff0d},
    {SDL_SCANCODE_LCTRL, 29, 0xffe3},     {SDL_SCANCODE_LSHIFT, 42, 0xffe1},
    {SDL_SCANCODE_RSHIFT, 54, 0xffe2},    {SDL_SCANCODE_LALT, 56, 0xffe9},
    {SDL_SCANCODE_SPACE, 57, 0x20},       {SDL_SCANCODE_CAPSLOCK, 58, 0xffe5},
    {SDL_SCANCODE_F1, 59, 0xffbe},        {SDL_SCANCODE_F2, 60, 0xffbf},
    {SDL_SCANCODE_F3, 61, 0xffc0},        {SDL_SCANCODE_F4, 62, 0xffc1},
    {SDL_SCANCODE_F5, 63, 0xffc2},        {SDL_SCANCODE_F6, 64, 0xffc3},
    {SDL_SCANCODE_F7, 65, 0xffc4},        {SDL_SCANCODE_F8, 66, 0xffc5},
    {SDL_SCANCODE_F9, 67, 0xffc6},        {SDL_SCANCODE_F10, 68, 0xffc7},
    {SDL_SCANCODE_NUMLOCKCLEAR, 69, 0xff7f}, {SDL_SCANCODE_KP_7, 71, 0xff95},
    {SDL_SCANCODE_KP_8, 72, 0xff97},      {SDL_SCANCODE_KP_9, 73, 0xff9a},
    {SDL_SCANCODE_KP_MINUS, 74, 0xffad},  {SDL_SCANCODE_KP_4, 75, 0xff96},
    {SDL_SCANCODE_KP_5, 76, 0xff9d},      {SDL_SCANCODE_KP_6, 77, 0xff98},
    {SDL_SCANCODE_KP_PLUS, 78, 0xffab},   {SDL_SCANCODE_KP_1, 79, 0xff9c},
    {SDL_SCANCODE_KP_2, 80, 0xff99},      {SDL_SCANCODE_KP_3, 81, 0xff9b},
    {SDL_SCANCODE_KP_0, 82, 0xff9e},      {SDL_SCANCODE_KP_PERIOD, 83, 0xff9f},
    {SDL_SCANCODE_F11, 87, 0xffc8},       {SDL_SCANCODE_F12, 88, 0xffc9},
    {SDL_SCANCODE_KP_ENTER, 96, 0xff8d},  {SDL_SCANCODE_RCTRL, 97, 0xffe4},
    {SDL_SCANCODE_KP_DIVIDE, 98, 0xffaf}, {SDL_SCANCODE_RALT, 100, 0xffea},
    {SDL_SCANCODE_HOME, 102, 0xff50},     {SDL_SCANCODE_UP, 103, 0xff52},
    {SDL_SCANCODE_PAGEUP, 104, 0xff55},   {SDL_SCANCODE_LEFT, 105, 0xff51},
    {SDL_SCANCODE_RIGHT, 106, 0xff53},    {SDL_SCANCODE_END, 107, 0xff57},
    {SDL_SCANCODE_DOWN, 108, 0xff54},     {SDL_SCANCODE_PAGEDOWN, 109, 0xff56},
    {SDL_SCANCODE_INSERT, 110, 0xff63},   {SDL_SCANCODE_DELETE, 111, 0xffff},
    {SDL_SCANCODE_LGUI, 125, 0xffeb},     {SDL_SCANCODE_RGUI, 126, 0xffec},
    {SDL_SCANCODE_APPLICATION, 127, 0xff67},
};

// Kernel key codes of the letters, digits and punctuation of a US layout.
struct Printable {
  // The unshifted character: capitals have no entry, so lookups must use the lower-case letter.
  char Ch;
  unsigned Linux;
};
constexpr Printable kPrintable[] = {
    {'1', 2},  {'2', 3},  {'3', 4},  {'4', 5},  {'5', 6},  {'6', 7},  {'7', 8},  {'8', 9},
    {'9', 10}, {'0', 11}, {'-', 12}, {'=', 13}, {'q', 16}, {'w', 17}, {'e', 18}, {'r', 19},
    {'t', 20}, {'y', 21}, {'u', 22}, {'i', 23}, {'o', 24}, {'p', 25}, {'[', 26}, {']', 27},
    {'a', 30}, {'s', 31}, {'d', 32}, {'f', 33}, {'g', 34}, {'h', 35}, {'j', 36}, {'k', 37},
    {'l', 38}, {';', 39}, {'\'', 40}, {'`', 41}, {'\\', 43}, {'z', 44}, {'x', 45}, {'c', 46},
    {'v', 47}, {'b', 48}, {'n', 49}, {'m', 50}, {',', 51}, {'.', 52}, {'/', 53},
};

// Either the left or the right key of a pair sets the bit, since SDL's masks cover both. The bits
// follow the X modifier mask, where bit 5 is Mod3 and stays clear here. Shift with Ctrl gives 1 +
// 4 = 5.
unsigned modifiers(Uint16 mod) {
  unsigned m = 0;
  if (mod & KMOD_SHIFT) m |= 1u << 0;
  if (mod & KMOD_CAPS) m |= 1u << 1;
  if (mod & KMOD_CTRL) m |= 1u << 2;
  if (mod & KMOD_ALT) m |= 1u << 3;
  if (mod & KMOD_NUM) m |= 1u << 4;
  if (mod & KMOD_GUI) m |= 1u << 6;
  return m;
}

}  // namespace

a11y::KeyEvent accessKey(const SDL_KeyboardEvent& ev) {
  a11y::KeyEvent k;
  // Any type other than key-down is reported as a release.
  k.Press = ev.type == SDL_KEYDOWN;
  k.Modifiers = modifiers(ev.keysym.mod);
  k.TimeMs = ev.timestamp;
  for (const KeyName& n : kKeys) {
    if (n.Scancode != ev.keysym.scancode) continue;
    // Escape, kernel code 1, becomes X key code 9.
    k.Keycode = n.Linux + 8;
    k.Keysym = n.Keysym;
    // Space is the one key in this table that types a character.
    if (n.Keysym == 0x20) k.Text = " ";
    return k;
  }
  const SDL_Keycode sym = ev.keysym.sym;
  // SDL sets a high bit in the key codes of keys that have no character, so those fall outside
  // both this range and the Latin-1 one below.
  if (sym >= 0x20 && sym < 0x7f) {
    char ch = static_cast<char>(sym);
    // This lookup has to come before the capital is made below. For Shift+A, 'a' finds 30 and
    // gives key code 38; only then does the character become 'A', giving keysym 0x41 and the text
    // "A". A character that is not in the table leaves the key code at its default.
    for (const Printable& p : kPrintable)
      if (p.Ch == ch) k.Keycode = p.Linux + 8;
    if ((ev.keysym.mod & KMOD_SHIFT) != 0 && ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    k.Keysym = static_cast<unsigned char>(ch);
    k.Text = std::string(1, ch);
  } else if (sym >= 0xa0 && sym <= 0xff) {
    k.Keysym = static_cast<unsigned>(sym);  // Latin-1 keysyms are their code points
  }
  // A key that matched nothing still goes back with its press state, modifiers and time filled in.
  return k;
}

}  // namespace app
