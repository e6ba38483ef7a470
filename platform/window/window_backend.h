// The interface between the platform layer and the window back end
// (libOstrafelWindow.so), which the platform layer loads with dlopen only when a
// window is to be shown. Plain C types only: the back end links GTK, the engine
// never does. Texts that cross it are UTF-8.
#ifndef OSTRAFEL_WINDOW_BACKEND_H
#define OSTRAFEL_WINDOW_BACKEND_H

#include <stddef.h>
#include <stdint.h>

#define QV_WINDOW_BACKEND_VERSION 3

extern "C" {

// What the engine gives the back end's modal loops: its clock, its timers and
// its message queue, served while a dialog waits.
struct QvWindowHost {
  uint32_t (*clockMs)(void);          // the engine's clock
  int32_t virtualClock;               // 1: the clock moves only by advanceClock
  void (*advanceClock)(uint32_t ms);
  int32_t (*serveTimers)(void);       // runs the timers that are due; ms until the next, -1 for none
  void (*serveMessages)(void);        // dispatches the waiting messages other than quit
  int32_t (*quitWaiting)(void);       // 1 while a quit message waits
};

struct QvWindowButton {
  int32_t answer;
  const char *label;
};

enum {
  QvIconNone = 0,
  QvIconStop = 1,
  QvIconQuestion = 2,
  QvIconExclamation = 3,
  QvIconInformation = 4,
};

struct QvMessageBoxRequest {
  uint32_t window;                    // the engine's name for the box, for title changes
  const char *title, *text;
  const QvWindowButton *buttons;
  int32_t buttonCount;
  int32_t defaultButton;              // index into buttons
  int32_t icon;                       // QvIcon...
  int32_t cancelAnswer;               // what Esc and the close box give; 0: they do nothing
  int32_t keepAbove;
};

// The alert: the engine moves it with alertPlace from its own timers and
// ends it with alertEnd; the window reports clicks and close requests back.
struct QvAlertRequest {
  uint32_t window;                    // the engine's name for the alert
  const char *title, *text;
  int32_t x, y, width, height;        // where it first stands, outer pixels
  void *context;
  void (*clicked)(void *context);     // a click on the text
  void (*closeAsked)(void *context);  // told to close (Alt+F4, the close request)
};

struct QvInputBoxRequest {
  const char *title, *prompt, *defaultText;
  int32_t password;                   // 1: the field shows dots for what is typed
};

enum {
  QvControlStatic = 1,   // text
  QvControlEdit = 2,     // read-only text box
  QvControlPicture = 3,  // a picture the back end draws, named by text
  QvControlButton = 4,   // a push button; its id is the answer it gives
};

enum : uint32_t { QvColourDefault = 0xFFFFFFFFu };  // else RGB as 0x00BBGGRR

// A control of a dialog window, placed in dialog units of the window's font.
struct QvWindowControl {
  int32_t id, kind;
  int32_t x, y, width, height;
  const char *text;
  uint32_t textColour, backColour;
  int32_t multiLine, rightAligned, isDefault, verticalScroll, sunkenEdge;
  const char *fontFace;               // "" for the window's font
  float fontPoints;
};

struct QvDialogWindowRequest {
  const char *title;
  int32_t width, height;              // the client area in dialog units
  const QvWindowControl *controls;    // in creation order: later ones lie on top
  int32_t controlCount;
};

struct QvWindowBackend {
  int32_t version;
  // Shows the box and waits in its own loop; the answer of the button that
  // closed it, or 0 when a quit message ended the loop.
  int32_t (*messageBox)(const QvMessageBoxRequest *request);
  // The title of the open box named window; nothing when none is open.
  void (*setTitle)(uint32_t window, const char *title);
  // The primary screen's work area: left, top, width, height.
  void (*workArea)(int32_t area[4]);
  // Shows the alert and waits in its own loop until alertEnd names it; 0, or
  // 1 when a quit message ended the loop first.
  int32_t (*alert)(const QvAlertRequest *request);
  void (*alertPlace)(uint32_t window, int32_t x, int32_t y, int32_t width, int32_t height);
  void (*alertEnd)(uint32_t window);
  // Shows the input box and waits in its own loop: 1 for OK with *answer the
  // field's text (kept by the back end until its next input box), 0 for
  // Cancel, Esc, the close box or a quit message.
  int32_t (*inputBox)(const QvInputBoxRequest *request, const char **answer);
  // Shows the dialog window, centred, and waits in its own loop until it is
  // closed: the id of the button clicked (the default button's for Enter),
  // 2 for Esc and the close box. A quit message does not end it.
  int32_t (*dialogWindow)(const QvDialogWindowRequest *request);
};

// Starts GTK on the display; null when it cannot (the reason in why).
typedef const QvWindowBackend *(*QvWindowBackendOpenFn)(const QvWindowHost *host, char *why, size_t whySize);
__attribute__((visibility("default"))) const QvWindowBackend *QvWindowBackendOpen(const QvWindowHost *host,
                                                                                  char *why, size_t whySize);
}

#endif
