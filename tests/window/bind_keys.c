/* Gives each named keysym a key of its own on the display in DISPLAY, on
 * keycodes that carry nothing, so that typing it later needs no change of the
 * keyboard map while a client runs (a client that reads the new map late
 * would take the key for the old one).
 * Usage: bind_keys KEYSYM-NAME ... */
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: bind_keys KEYSYM-NAME ...\n");
    return 2;
  }
  Display *display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "bind_keys: cannot open the display\n");
    return 1;
  }
  int low = 0, high = 0, perCode = 0;
  XDisplayKeycodes(display, &low, &high);
  KeySym *map = XGetKeyboardMapping(display, (KeyCode)low, high - low + 1, &perCode);
  if (!map || perCode < 1) {
    fprintf(stderr, "bind_keys: cannot read the keyboard map\n");
    XCloseDisplay(display);
    return 1;
  }
  int status = 0, code = high;
  for (int i = 1; i < argc; i++) {
    KeySym sym = XStringToKeysym(argv[i]);
    if (sym == NoSymbol) {
      fprintf(stderr, "bind_keys: no keysym %s\n", argv[i]);
      status = 1;
      continue;
    }
    if (XKeysymToKeycode(display, sym) != 0) continue;  // already on a key
    for (; code >= low; code--) {
      KeySym *row = map + (code - low) * perCode;
      int empty = 1;
      for (int j = 0; j < perCode; j++) empty &= row[j] == NoSymbol;
      if (empty) break;
    }
    if (code < low) {
      fprintf(stderr, "bind_keys: no free key for %s\n", argv[i]);
      status = 1;
      break;
    }
    KeySym row[2] = {sym, sym};
    XChangeKeyboardMapping(display, code, 2, row, 1);
    code--;
  }
  XSync(display, False);
  XFree(map);
  XCloseDisplay(display);
  return status;
}
