/* Pings a client as a window manager does to learn whether it still answers:
 * the _NET_WM_PING message of the WM_PROTOCOLS client protocol, sent to one of
 * the client's windows, which the client sends back to the root window.
 * Usage: wm_ping WINDOW-ID STAMP WAIT-MS (on the display in DISPLAY). STAMP
 * tells this ping's answer from those of earlier ones. Exit status 0: the
 * answer came within WAIT-MS; 1: it did not; 2: no display. */
#include <X11/Xlib.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static long NowMs(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

int main(int argc, char **argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: wm_ping WINDOW-ID STAMP WAIT-MS\n");
    return 2;
  }
  Display *display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "wm_ping: cannot open the display\n");
    return 2;
  }
  Window window = (Window)strtoul(argv[1], NULL, 0);
  long stamp = strtol(argv[2], NULL, 0), waitMs = strtol(argv[3], NULL, 0);
  Window root = DefaultRootWindow(display);
  Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False), ping = XInternAtom(display, "_NET_WM_PING", False);
  /* The answer goes to the root window for the window manager: watch it there. */
  XSelectInput(display, root, SubstructureNotifyMask);
  XEvent event = {0};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = protocols;
  event.xclient.format = 32;
  event.xclient.data.l[0] = (long)ping;
  event.xclient.data.l[1] = stamp;
  event.xclient.data.l[2] = (long)window;
  /* No event mask: the message goes to the client that made the window. */
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
  long end = NowMs() + waitMs;
  int answered = 0;
  while (!answered) {
    while (!answered && XPending(display)) {
      XEvent got;
      XNextEvent(display, &got);
      answered = got.type == ClientMessage && got.xclient.window == root && got.xclient.message_type == protocols &&
                 (Atom)got.xclient.data.l[0] == ping && got.xclient.data.l[1] == stamp;
    }
    long left = end - NowMs();
    if (answered || left <= 0) break;
    struct pollfd p = {ConnectionNumber(display), POLLIN, 0};
    poll(&p, 1, (int)left);
  }
  XCloseDisplay(display);
  return answered ? 0 : 1;
}
