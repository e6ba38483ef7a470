// The window back end: real windows through GTK 3 on X11. Only the platform
// layer loads it (with dlopen, when window mode first shows a window), so the
// engine itself never depends on the toolkit. Its loops serve the engine's
// clock, timers and messages through the host table it is given.
//
// With QV_WINDOW_TRACE naming a file, every window appends what it shows to it,
// one line per fact (a line break written \n, a backslash \\), so that a test
// that drives it knows when and where to act.
#include "platform/window/window_backend.h"

#include <fcntl.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace {

const QvWindowHost *Host = nullptr;
int TraceFd = -1;

void Trace(const std::string &line) {
  if (TraceFd < 0) return;
  std::string out;
  out.reserve(line.size() + 1);
  for (char c : line) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out.push_back(c);
  }
  out.push_back('\n');
  // One write per line: the file is opened to append, so lines never mix.
  ssize_t n = write(TraceFd, out.data(), out.size());
  (void)n;
}

struct Box {
  uint32_t window;
  GtkWidget *top, *label;
  std::vector<GtkWidget *> buttons;
  const QvMessageBoxRequest *request;
  int32_t answer;
  bool done, mapped;
  int32_t icon;
};
std::vector<Box *> OpenBoxes;

std::string XidOf(GtkWidget *top) {
  GdkWindow *w = gtk_widget_get_window(top);
  char buf[32];
  snprintf(buf, sizeof buf, "0x%lx", w ? static_cast<unsigned long>(gdk_x11_window_get_xid(w)) : 0ul);
  return buf;
}

void Finish(Box *box, int32_t answer) {
  if (box->done) return;
  box->answer = answer;
  box->done = true;
}

// ---- The icons, drawn: they never depend on an installed theme ----
void Circle(cairo_t *cr, double cx, double cy, double r, double red, double green, double blue) {
  cairo_arc(cr, cx, cy, r, 0, 2 * G_PI);
  cairo_set_source_rgb(cr, red, green, blue);
  cairo_fill_preserve(cr);
  cairo_set_source_rgb(cr, red * 0.6, green * 0.6, blue * 0.6);
  cairo_set_line_width(cr, 1.5);
  cairo_stroke(cr);
}

void Glyph(cairo_t *cr, double cx, double cy, const char *text, double size, double red, double green,
           double blue) {
  cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, size);
  cairo_text_extents_t e;
  cairo_text_extents(cr, text, &e);
  cairo_move_to(cr, cx - e.width / 2 - e.x_bearing, cy - e.height / 2 - e.y_bearing);
  cairo_set_source_rgb(cr, red, green, blue);
  cairo_show_text(cr, text);
}

gboolean DrawIcon(GtkWidget *area, cairo_t *cr, gpointer data) {
  int32_t icon = static_cast<int32_t>(GPOINTER_TO_INT(data));
  double w = gtk_widget_get_allocated_width(area), h = gtk_widget_get_allocated_height(area);
  double s = (w < h ? w : h), cx = w / 2, cy = h / 2, r = s / 2 - 1.5;
  switch (icon) {
    case QvIconStop:
      Circle(cr, cx, cy, r, 0.85, 0.12, 0.12);
      cairo_set_source_rgb(cr, 1, 1, 1);
      cairo_set_line_width(cr, s / 9);
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
      cairo_move_to(cr, cx - r / 2.4, cy - r / 2.4);
      cairo_line_to(cr, cx + r / 2.4, cy + r / 2.4);
      cairo_move_to(cr, cx + r / 2.4, cy - r / 2.4);
      cairo_line_to(cr, cx - r / 2.4, cy + r / 2.4);
      cairo_stroke(cr);
      break;
    case QvIconQuestion:
      Circle(cr, cx, cy, r, 0.15, 0.40, 0.85);
      Glyph(cr, cx, cy, "?", s * 0.65, 1, 1, 1);
      break;
    case QvIconExclamation:
      cairo_move_to(cr, cx, cy - r);
      cairo_line_to(cr, cx + r, cy + r * 0.85);
      cairo_line_to(cr, cx - r, cy + r * 0.85);
      cairo_close_path(cr);
      cairo_set_source_rgb(cr, 0.98, 0.80, 0.10);
      cairo_fill_preserve(cr);
      cairo_set_source_rgb(cr, 0.55, 0.42, 0.0);
      cairo_set_line_width(cr, 1.5);
      cairo_stroke(cr);
      Glyph(cr, cx, cy + r * 0.2, "!", s * 0.55, 0, 0, 0);
      break;
    case QvIconInformation:
      Circle(cr, cx, cy, r, 0.15, 0.40, 0.85);
      Glyph(cr, cx, cy, "i", s * 0.65, 1, 1, 1);
      break;
    default: break;
  }
  return FALSE;
}

const char *IconName(int32_t icon) {
  switch (icon) {
    case QvIconStop: return "stop";
    case QvIconQuestion: return "question";
    case QvIconExclamation: return "exclamation";
    case QvIconInformation: return "information";
    default: return "none";
  }
}

// ---- The message box ----
void ButtonClicked(GtkButton *button, gpointer data) {
  Finish(static_cast<Box *>(data), GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), "qv-answer")));
}

gboolean KeyPressed(GtkWidget *, GdkEventKey *event, gpointer data) {
  Box *box = static_cast<Box *>(data);
  if (event->keyval != GDK_KEY_Escape) return FALSE;
  if (box->request->cancelAnswer) Finish(box, box->request->cancelAnswer);
  return TRUE;
}

gboolean DeleteAsked(GtkWidget *, GdkEvent *, gpointer data) {
  Box *box = static_cast<Box *>(data);
  if (box->request->cancelAnswer) Finish(box, box->request->cancelAnswer);
  return TRUE;  // the box goes away only through Finish
}

// Where a widget stands in its window and how large it is: "x y width height".
std::string GeometryIn(GtkWidget *widget, GtkWidget *top) {
  int x = 0, y = 0;
  gtk_widget_translate_coordinates(widget, top, 0, 0, &x, &y);
  GtkAllocation a;
  gtk_widget_get_allocation(widget, &a);
  char geometry[96];
  snprintf(geometry, sizeof geometry, "%d %d %d %d", x, y, a.width, a.height);
  return geometry;
}

gboolean Mapped(GtkWidget *top, GdkEvent *, gpointer data) {
  Box *box = static_cast<Box *>(data);
  if (box->mapped) return FALSE;
  box->mapped = true;
  // The box is the foreground window while it is shown.
  gtk_window_present(GTK_WINDOW(top));
  std::string id = "msgbox " + XidOf(top);
  Trace(id + " open " + gtk_window_get_title(GTK_WINDOW(top)));
  Trace(id + " text " + gtk_label_get_text(GTK_LABEL(box->label)));
  Trace(id + std::string(" icon ") + IconName(box->icon));
  for (size_t i = 0; i < box->buttons.size(); ++i) {
    Trace(id + " button " + std::to_string(box->request->buttons[i].answer) + " " + GeometryIn(box->buttons[i], top) +
          (static_cast<int32_t>(i) == box->request->defaultButton ? " default " : " - ") +
          box->request->buttons[i].label);
  }
  // What the test does next reaches the box only after the server has it all.
  gdk_display_sync(gdk_display_get_default());
  Trace(id + " ready");
  return FALSE;
}

gboolean Wake(gpointer data) {
  *static_cast<guint *>(data) = 0;
  return G_SOURCE_REMOVE;
}

// A window's own loop: it serves the engine's messages and timers between the
// toolkit's events and ends when done is set (false) or, unless endOnQuit is
// false, when a quit message waits (true). On virtual time the clock moves, once the window is up and nothing
// else is to do, straight to the next timer.
bool RunModal(const bool &done, const bool &mapped, bool endOnQuit = true) {
  while (!done) {
    Host->serveMessages();
    int32_t wait = Host->serveTimers();
    if (done) break;
    if (endOnQuit && Host->quitWaiting()) return true;
    if (gtk_events_pending()) {
      gtk_main_iteration_do(FALSE);
      continue;
    }
    if (wait < 0 || (Host->virtualClock && !mapped)) {
      gtk_main_iteration_do(TRUE);
      continue;
    }
    if (Host->virtualClock) {
      Host->advanceClock(static_cast<uint32_t>(wait));
      continue;
    }
    if (wait == 0) continue;
    guint source = g_timeout_add(static_cast<guint>(wait), Wake, &source);
    gtk_main_iteration_do(TRUE);
    if (source) g_source_remove(source);
  }
  return false;
}

// Until a button closes the box or a quit message waits.
void RunBox(Box *box) { RunModal(box->done, box->mapped); }

// A top-level window the back end holds a reference to until DropWindow; a
// dialog is modal, of fixed size and centred.
GtkWidget *NewWindow(const char *title, bool dialog) {
  GtkWidget *top = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  g_object_ref_sink(top);
  gtk_window_set_title(GTK_WINDOW(top), title);
  if (dialog) {
    gtk_window_set_modal(GTK_WINDOW(top), TRUE);
    gtk_window_set_resizable(GTK_WINDOW(top), FALSE);
    gtk_window_set_type_hint(GTK_WINDOW(top), GDK_WINDOW_TYPE_HINT_DIALOG);
    gtk_window_set_position(GTK_WINDOW(top), GTK_WIN_POS_CENTER);
  }
  return top;
}

// Destroys the window and lets the server take it down before the script
// goes on.
void DropWindow(GtkWidget *top) {
  gtk_widget_destroy(top);
  g_object_unref(top);
  gdk_display_sync(gdk_display_get_default());
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

int32_t MessageBox(const QvMessageBoxRequest *request) {
  Box box{};
  box.window = request->window;
  box.request = request;
  box.icon = request->icon;
  GtkWidget *top = NewWindow(request->title, true);
  box.top = top;
  gtk_window_set_deletable(GTK_WINDOW(top), request->cancelAnswer != 0);
  if (request->keepAbove) gtk_window_set_keep_above(GTK_WINDOW(top), TRUE);

  GtkWidget *column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  gtk_container_set_border_width(GTK_CONTAINER(column), 12);
  GtkWidget *row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
  if (request->icon != QvIconNone) {
    GtkWidget *icon = gtk_drawing_area_new();
    gtk_widget_set_size_request(icon, 32, 32);
    gtk_widget_set_valign(icon, GTK_ALIGN_START);
    g_signal_connect(icon, "draw", G_CALLBACK(DrawIcon), GINT_TO_POINTER(request->icon));
    gtk_box_pack_start(GTK_BOX(row), icon, FALSE, FALSE, 0);
  }
  // The engine's line ends are CR LF; a label breaks at the LF alone.
  std::string text;
  for (const char *c = request->text; *c; ++c)
    if (!(c[0] == '\r' && c[1] == '\n')) text.push_back(*c);
  GtkWidget *label = gtk_label_new(text.c_str());
  box.label = label;
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(label), 70);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_label_set_selectable(GTK_LABEL(label), FALSE);
  gtk_box_pack_start(GTK_BOX(row), label, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(column), row, TRUE, TRUE, 0);

  GtkWidget *buttons = gtk_button_box_new(GTK_ORIENTATION_HORIZONTAL);
  gtk_button_box_set_layout(GTK_BUTTON_BOX(buttons), GTK_BUTTONBOX_END);
  gtk_box_set_spacing(GTK_BOX(buttons), 6);
  for (int32_t i = 0; i < request->buttonCount; ++i) {
    GtkWidget *b = gtk_button_new_with_label(request->buttons[i].label);
    g_object_set_data(G_OBJECT(b), "qv-answer", GINT_TO_POINTER(request->buttons[i].answer));
    g_signal_connect(b, "clicked", G_CALLBACK(ButtonClicked), &box);
    gtk_widget_set_can_default(b, TRUE);
    gtk_container_add(GTK_CONTAINER(buttons), b);
    box.buttons.push_back(b);
  }
  gtk_box_pack_start(GTK_BOX(column), buttons, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(top), column);

  g_signal_connect(top, "key-press-event", G_CALLBACK(KeyPressed), &box);
  g_signal_connect(top, "delete-event", G_CALLBACK(DeleteAsked), &box);
  g_signal_connect(top, "map-event", G_CALLBACK(Mapped), &box);
  GtkWidget *chosen = box.buttons[static_cast<size_t>(request->defaultButton)];
  gtk_widget_grab_default(chosen);
  gtk_window_set_focus(GTK_WINDOW(top), chosen);

  OpenBoxes.push_back(&box);
  gtk_widget_show_all(top);
  RunBox(&box);
  for (size_t i = OpenBoxes.size(); i-- > 0;)
    if (OpenBoxes[i] == &box) {
      OpenBoxes.erase(OpenBoxes.begin() + static_cast<ptrdiff_t>(i));
      break;
    }
  std::string id = "msgbox " + XidOf(top);
  DropWindow(top);
  Trace(id + (box.done ? " closed " + std::to_string(box.answer) : std::string(" closed quit")));
  return box.done ? box.answer : 0;
}

void SetTitle(uint32_t window, const char *title) {
  for (size_t i = OpenBoxes.size(); i-- > 0;) {
    Box *box = OpenBoxes[i];
    if (box->window != window) continue;
    gtk_window_set_title(GTK_WINDOW(box->top), title);
    gdk_display_flush(gdk_display_get_default());
    Trace("msgbox " + XidOf(box->top) + " title " + title);
    return;
  }
}

// ---- The alert ----
// A grey, undecorated, always-on-top window whose text reads as a link: blue
// and underlined with a hand cursor while the pointer is over it. The engine
// moves and sizes it from its own timers (alertPlace) and ends it (alertEnd).
constexpr int AlertTextX = 5, AlertTextY = 5, AlertTextWidth = 290, AlertTextHeight = 90;

struct AlertWindow {
  const QvAlertRequest *request;
  GtkWidget *top, *area;
  GdkCursor *hand;
  PangoFontDescription *font;
  std::string text;
  bool done, mapped, hover;
  int drawn;      // the look last drawn: -1 none yet, 0 plain, 1 hovered
  int32_t steps;  // placements so far
};
std::vector<AlertWindow *> OpenAlerts;

AlertWindow *AlertNamed(uint32_t window) {
  for (size_t i = OpenAlerts.size(); i-- > 0;)
    if (OpenAlerts[i]->request->window == window) return OpenAlerts[i];
  return nullptr;
}

std::string AlertId(AlertWindow *a) { return "alert " + XidOf(a->top); }

bool InAlertText(double x, double y) {
  return x >= AlertTextX && x < AlertTextX + AlertTextWidth && y >= AlertTextY && y < AlertTextY + AlertTextHeight;
}

void AlertHover(AlertWindow *a, bool on) {
  if (a->hover == on || a->done) return;
  a->hover = on;
  GdkWindow *w = gtk_widget_get_window(a->area);
  if (w) gdk_window_set_cursor(w, on ? a->hand : nullptr);
  Trace(AlertId(a) + (on ? " cursor hand" : " cursor default"));
  gtk_widget_queue_draw(a->area);
}

gboolean AlertDraw(GtkWidget *area, cairo_t *cr, gpointer data) {
  AlertWindow *a = static_cast<AlertWindow *>(data);
  cairo_set_source_rgb(cr, 220 / 255.0, 220 / 255.0, 220 / 255.0);
  cairo_paint(cr);
  PangoLayout *layout = gtk_widget_create_pango_layout(area, a->text.c_str());
  pango_layout_set_font_description(layout, a->font);
  pango_layout_set_width(layout, AlertTextWidth * PANGO_SCALE);
  pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  PangoAttrList *attributes = pango_attr_list_new();
  if (a->hover) pango_attr_list_insert(attributes, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
  pango_layout_set_attributes(layout, attributes);
  pango_attr_list_unref(attributes);
  cairo_rectangle(cr, AlertTextX, AlertTextY, AlertTextWidth, AlertTextHeight);
  cairo_clip(cr);
  cairo_set_source_rgb(cr, 0, 0, a->hover ? 1 : 0);
  cairo_move_to(cr, AlertTextX, AlertTextY);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
  int look = a->hover ? 1 : 0;
  if (look != a->drawn) {
    a->drawn = look;
    Trace(AlertId(a) + (look ? " label underlined 0000ff" : " label plain 000000"));
  }
  return FALSE;
}

gboolean AlertMotion(GtkWidget *, GdkEventMotion *event, gpointer data) {
  AlertHover(static_cast<AlertWindow *>(data), InAlertText(event->x, event->y));
  return FALSE;
}

gboolean AlertCrossing(GtkWidget *, GdkEventCrossing *event, gpointer data) {
  AlertWindow *a = static_cast<AlertWindow *>(data);
  AlertHover(a, event->type == GDK_ENTER_NOTIFY && InAlertText(event->x, event->y));
  return FALSE;
}

gboolean AlertPressed(GtkWidget *, GdkEventButton *event, gpointer data) {
  AlertWindow *a = static_cast<AlertWindow *>(data);
  if (a->done || event->type != GDK_BUTTON_PRESS || event->button != 1 || !InAlertText(event->x, event->y))
    return FALSE;
  Trace(AlertId(a) + " clicked");
  a->request->clicked(a->request->context);
  return TRUE;
}

gboolean AlertKey(GtkWidget *, GdkEventKey *event, gpointer data) {
  AlertWindow *a = static_cast<AlertWindow *>(data);
  if (a->done || event->keyval != GDK_KEY_F4 || !(event->state & GDK_MOD1_MASK)) return FALSE;
  Trace(AlertId(a) + " close asked");
  a->request->closeAsked(a->request->context);
  return TRUE;
}

gboolean AlertDelete(GtkWidget *, GdkEvent *, gpointer data) {
  AlertWindow *a = static_cast<AlertWindow *>(data);
  if (!a->done) {
    Trace(AlertId(a) + " close asked");
    a->request->closeAsked(a->request->context);
  }
  return TRUE;  // it shrinks away; the engine ends it
}

gboolean AlertMapped(GtkWidget *top, GdkEvent *, gpointer data) {
  AlertWindow *a = static_cast<AlertWindow *>(data);
  if (a->mapped) return FALSE;
  a->mapped = true;
  gtk_window_present(GTK_WINDOW(top));
  std::string id = AlertId(a);
  Trace(id + " open " + gtk_window_get_title(GTK_WINDOW(top)));
  Trace(id + " text " + a->text);
  gdk_display_sync(gdk_display_get_default());
  Trace(id + " ready");
  return FALSE;
}

void WorkArea(int32_t area[4]) {
  GdkDisplay *display = gdk_display_get_default();
  GdkMonitor *monitor = gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  GdkRectangle r = {0, 0, 0, 0};
  if (monitor) gdk_monitor_get_workarea(monitor, &r);
  area[0] = r.x;
  area[1] = r.y;
  area[2] = r.width;
  area[3] = r.height;
}

void AlertPlace(uint32_t window, int32_t x, int32_t y, int32_t width, int32_t height) {
  AlertWindow *a = AlertNamed(window);
  if (!a || a->done) return;
  if (width < 1) width = 1;
  if (height < 1) height = 1;
  gtk_window_move(GTK_WINDOW(a->top), x, y);
  gtk_window_resize(GTK_WINDOW(a->top), width, height);
  // At once, as each step is drawn: the toolkit would gather the steps of a
  // frame into one.
  GdkWindow *w = gtk_widget_get_window(a->top);
  if (w) {
    gdk_window_move_resize(w, x, y, width, height);
    gdk_display_flush(gdk_display_get_default());
  }
  char line[96];
  snprintf(line, sizeof line, " step %d %u %d %d %d %d", ++a->steps, Host->clockMs(), x, y, width, height);
  Trace(AlertId(a) + line);
}

void AlertEnd(uint32_t window) {
  if (AlertWindow *a = AlertNamed(window)) a->done = true;
}

// Until the engine ends the alert (false) or a quit message waits (true).
bool RunAlert(AlertWindow *a) { return RunModal(a->done, a->mapped); }

int32_t Alert(const QvAlertRequest *request) {
  AlertWindow a{};
  a.request = request;
  a.drawn = -1;
  // A static text's "&" marks the next letter as its access key (its
  // underline hidden until the keyboard is used); "&&" shows one "&".
  for (const char *c = request->text; *c; ++c) {
    if (c[0] == '\r' && c[1] == '\n') continue;
    if (c[0] == '&') {
      if (c[1] == '&') a.text.push_back('&'), ++c;
      continue;
    }
    a.text.push_back(*c);
  }
  GtkWidget *top = NewWindow(request->title, false);
  a.top = top;
  gtk_window_set_decorated(GTK_WINDOW(top), FALSE);
  gtk_window_set_keep_above(GTK_WINDOW(top), TRUE);
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(top), TRUE);
  gtk_window_set_skip_pager_hint(GTK_WINDOW(top), TRUE);
  gtk_window_set_type_hint(GTK_WINDOW(top), GDK_WINDOW_TYPE_HINT_UTILITY);
  gtk_window_set_default_size(GTK_WINDOW(top), request->width > 0 ? request->width : 1,
                              request->height > 0 ? request->height : 1);
  gtk_window_move(GTK_WINDOW(top), request->x, request->y);
  GtkWidget *area = gtk_drawing_area_new();
  a.area = area;
  gtk_widget_add_events(area, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_ENTER_NOTIFY_MASK |
                                  GDK_LEAVE_NOTIFY_MASK);
  gtk_container_add(GTK_CONTAINER(top), area);
  GdkDisplay *display = gdk_display_get_default();
  a.hand = gdk_cursor_new_for_display(display, GDK_HAND2);
  a.font = pango_font_description_from_string("Arial 9");
  g_signal_connect(area, "draw", G_CALLBACK(AlertDraw), &a);
  g_signal_connect(area, "motion-notify-event", G_CALLBACK(AlertMotion), &a);
  g_signal_connect(area, "enter-notify-event", G_CALLBACK(AlertCrossing), &a);
  g_signal_connect(area, "leave-notify-event", G_CALLBACK(AlertCrossing), &a);
  g_signal_connect(area, "button-press-event", G_CALLBACK(AlertPressed), &a);
  g_signal_connect(top, "key-press-event", G_CALLBACK(AlertKey), &a);
  g_signal_connect(top, "delete-event", G_CALLBACK(AlertDelete), &a);
  g_signal_connect(top, "map-event", G_CALLBACK(AlertMapped), &a);
  OpenAlerts.push_back(&a);
  gtk_widget_show_all(top);
  bool quit = RunAlert(&a);
  for (size_t i = OpenAlerts.size(); i-- > 0;)
    if (OpenAlerts[i] == &a) {
      OpenAlerts.erase(OpenAlerts.begin() + static_cast<ptrdiff_t>(i));
      break;
    }
  a.done = true;
  std::string id = AlertId(&a);
  DropWindow(top);
  g_object_unref(a.hand);
  pango_font_description_free(a.font);
  Trace(id + (quit ? " closed quit" : " closed"));
  return quit ? 1 : 0;
}

// ---- Dialog units ----
// A dialog unit is a quarter of the window font's average letter width
// across and an eighth of its height down.
void DialogBaseUnits(GtkWidget *top, int *baseX, int *baseY) {
  PangoLayout *letters = gtk_widget_create_pango_layout(top, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  int lettersWidth = 0, lettersHeight = 0;
  pango_layout_get_pixel_size(letters, &lettersWidth, &lettersHeight);
  g_object_unref(letters);
  *baseX = (lettersWidth / 26 + 1) / 2;
  *baseY = lettersHeight;
  if (*baseX < 1) *baseX = 1;
  if (*baseY < 1) *baseY = 1;
}

// ---- The input box ----
// Laid out as its dialog template has it, in dialog units of the window's
// font: the prompt at the top left, OK and Cancel stacked at the right, the
// field across the bottom. The toolkit's buttons and field are taller than
// the template's, so the rows grow with them instead of overlapping.
struct InputBox {
  Box box;  // done, mapped and the window for the loop
  GtkWidget *entry, *prompt, *ok, *cancel;
  const char *how;  // what closed it, for the trace
};

std::string InputBoxAnswer;

void InputBoxEnd(InputBox *ib, int32_t answer, const char *how) {
  if (ib->box.done) return;
  ib->how = how;
  // The field's text is taken at the moment OK closes the box.
  if (answer == 1) InputBoxAnswer = gtk_entry_get_text(GTK_ENTRY(ib->entry));
  Finish(&ib->box, answer);
}

void InputBoxOk(GtkButton *, gpointer data) { InputBoxEnd(static_cast<InputBox *>(data), 1, "ok"); }
void InputBoxCancel(GtkButton *, gpointer data) { InputBoxEnd(static_cast<InputBox *>(data), 2, "cancel"); }

gboolean InputBoxKey(GtkWidget *, GdkEventKey *event, gpointer data) {
  if (event->keyval != GDK_KEY_Escape) return FALSE;
  InputBoxEnd(static_cast<InputBox *>(data), 2, "escape");
  return TRUE;
}

gboolean InputBoxDelete(GtkWidget *, GdkEvent *, gpointer data) {
  InputBoxEnd(static_cast<InputBox *>(data), 2, "close");
  return TRUE;  // the box goes away only when its loop has ended
}

gboolean InputBoxMapped(GtkWidget *top, GdkEvent *, gpointer data) {
  InputBox *ib = static_cast<InputBox *>(data);
  if (ib->box.mapped) return FALSE;
  ib->box.mapped = true;
  gtk_window_present(GTK_WINDOW(top));
  std::string id = "inputbox " + XidOf(top);
  Trace(id + " open " + gtk_window_get_title(GTK_WINDOW(top)));
  Trace(id + " prompt " + gtk_label_get_text(GTK_LABEL(ib->prompt)));
  // What the field shows: its text, or as many dots as it has characters.
  if (gtk_entry_get_visibility(GTK_ENTRY(ib->entry)))
    Trace(id + " field shown " + gtk_entry_get_text(GTK_ENTRY(ib->entry)));
  else
    Trace(id + " field hidden " + std::to_string(gtk_entry_get_text_length(GTK_ENTRY(ib->entry))));
  Trace(id + " entry " + GeometryIn(ib->entry, top));
  Trace(id + " button 1 " + GeometryIn(ib->ok, top) + " default OK");
  Trace(id + " button 2 " + GeometryIn(ib->cancel, top) + " - Cancel");
  GtkWidget *focus = gtk_window_get_focus(GTK_WINDOW(top));
  Trace(id + " focus " + (focus == ib->entry ? "entry" : focus == ib->ok ? "ok" : focus == ib->cancel ? "cancel" : "none"));
  gdk_display_sync(gdk_display_get_default());
  Trace(id + " ready");
  return FALSE;
}

int32_t InputBoxRun(const QvInputBoxRequest *request, const char **answer) {
  InputBox ib{};
  ib.how = "quit";
  InputBoxAnswer.clear();
  *answer = "";
  GtkWidget *top = NewWindow(request->title, true);
  ib.box.top = top;

  int baseX = 1, baseY = 1;
  DialogBaseUnits(top, &baseX, &baseY);
  auto across = [baseX](int units) { return units * baseX / 4; };
  auto down = [baseY](int units) { return units * baseY / 8; };

  GtkWidget *grid = gtk_grid_new();
  gtk_widget_set_margin_start(grid, across(5));
  gtk_widget_set_margin_end(grid, across(200 - 192));
  gtk_widget_set_margin_top(grid, down(6));
  gtk_widget_set_margin_bottom(grid, down(123 - 116));
  gtk_grid_set_column_spacing(GTK_GRID(grid), static_cast<guint>(across(139 - 134)));
  gtk_grid_set_row_spacing(GTK_GRID(grid), static_cast<guint>(down(101 - 95)));

  // The engine's line ends are CR LF; a label breaks at the LF alone.
  std::string promptText;
  for (const char *c = request->prompt; *c; ++c)
    if (!(c[0] == '\r' && c[1] == '\n')) promptText.push_back(*c);
  GtkWidget *prompt = gtk_label_new(promptText.c_str());
  ib.prompt = prompt;
  gtk_label_set_line_wrap(GTK_LABEL(prompt), TRUE);
  gtk_label_set_line_wrap_mode(GTK_LABEL(prompt), PANGO_WRAP_WORD_CHAR);
  gtk_label_set_max_width_chars(GTK_LABEL(prompt), 1);  // wraps at the width it is given
  gtk_label_set_xalign(GTK_LABEL(prompt), 0);
  gtk_label_set_yalign(GTK_LABEL(prompt), 0);
  gtk_widget_set_margin_start(prompt, across(7 - 5));
  gtk_widget_set_size_request(prompt, across(127), down(89));
  gtk_widget_set_hexpand(prompt, TRUE);
  gtk_grid_attach(GTK_GRID(grid), prompt, 0, 0, 1, 1);

  GtkWidget *buttons = gtk_box_new(GTK_ORIENTATION_VERTICAL, down(23 - 6 - 12));
  gtk_widget_set_valign(buttons, GTK_ALIGN_START);
  ib.ok = gtk_button_new_with_label("OK");
  ib.cancel = gtk_button_new_with_label("Cancel");
  for (GtkWidget *b : {ib.ok, ib.cancel}) {
    gtk_widget_set_size_request(b, across(53), down(12));
    gtk_box_pack_start(GTK_BOX(buttons), b, FALSE, FALSE, 0);
  }
  g_signal_connect(ib.ok, "clicked", G_CALLBACK(InputBoxOk), &ib);
  g_signal_connect(ib.cancel, "clicked", G_CALLBACK(InputBoxCancel), &ib);
  gtk_grid_attach(GTK_GRID(grid), buttons, 1, 0, 1, 1);

  GtkWidget *entry = gtk_entry_new();
  ib.entry = entry;
  gtk_entry_set_text(GTK_ENTRY(entry), request->defaultText);
  if (request->password) gtk_entry_set_visibility(GTK_ENTRY(entry), FALSE);
  // Enter in the field is OK, as it is anywhere in the box.
  gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
  gtk_widget_set_size_request(entry, across(187), down(15));
  gtk_grid_attach(GTK_GRID(grid), entry, 0, 1, 2, 1);
  gtk_container_add(GTK_CONTAINER(top), grid);

  gtk_widget_set_can_default(ib.ok, TRUE);
  g_signal_connect(top, "key-press-event", G_CALLBACK(InputBoxKey), &ib);
  g_signal_connect(top, "delete-event", G_CALLBACK(InputBoxDelete), &ib);
  g_signal_connect(top, "map-event", G_CALLBACK(InputBoxMapped), &ib);
  gtk_widget_grab_default(ib.ok);
  gtk_window_set_focus(GTK_WINDOW(top), entry);

  gtk_widget_show_all(top);
  RunBox(&ib.box);
  std::string id = "inputbox " + XidOf(top);
  DropWindow(top);
  Trace(id + " closed " + ib.how);
  bool ok = ib.box.done && ib.box.answer == 1;
  if (!ok) InputBoxAnswer.clear();
  *answer = InputBoxAnswer.c_str();
  return ok ? 1 : 0;
}

// ---- Dialog windows ----
// Each control stands where its template puts it, its dialog units turned
// into pixels from the window's font as the system's dialog manager turns
// them (rounded), on a fixed layout. Colours, fonts and the flat look go
// through one style sheet whose rules name each control's widget; the
// toolkit's own minimum sizes and paddings are taken off so that a control
// is as large as its template says.
struct DialogWindow {
  Box box;  // done, mapped and the answer for the loop
  const QvDialogWindowRequest *request;
  std::vector<GtkWidget *> widgets;  // one per control, in the request's order
  GtkWidget *defaultButton;
  int baseX, baseY;
  const char *how;  // what closed it, for the trace
};

int DialogWindowSerial = 0;

// (a * b) / c rounded half away from zero, as the system's MulDiv.
int MulDiv(int a, int b, int c) {
  long long p = static_cast<long long>(a) * b;
  long long q = (p < 0 ? p - c / 2 : p + c / 2) / c;
  return static_cast<int>(q);
}

std::string CssColour(uint32_t bgr) {
  char out[16];
  snprintf(out, sizeof out, "#%02x%02x%02x", bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
  return out;
}

// A face name in the system's style ("Arial Bold") as a family and a weight.
void SplitFace(const std::string &face, std::string *family, bool *bold) {
  *family = face;
  *bold = false;
  const std::string suffix = " Bold";
  if (face.size() > suffix.size() && face.compare(face.size() - suffix.size(), suffix.size(), suffix) == 0) {
    family->erase(face.size() - suffix.size());
    *bold = true;
  }
}

// The font's height in pixels as the system makes it from points: points
// times the screen's pixels per inch, rounded half to even, over 72, the
// fraction dropped.
int FontPixels(float points) {
  double dpi = gdk_screen_get_resolution(gdk_screen_get_default());
  if (dpi <= 0) dpi = 96;
  double product = nearbyint(static_cast<double>(points) * dpi);
  return static_cast<int>(product / 72);
}

std::string CssQuoted(const std::string &text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "\"";
}

const char *ControlKindName(int32_t kind) {
  switch (kind) {
    case QvControlStatic: return "static";
    case QvControlEdit: return "edit";
    case QvControlPicture: return "picture";
    case QvControlButton: return "button";
    default: return "unknown";
  }
}

// The report's picture: a warning sign on a white square, drawn, so that it
// never depends on an installed theme.
constexpr int LogoSize = 60;
gboolean DrawLogo(GtkWidget *area, cairo_t *cr, gpointer) {
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
  cairo_set_line_width(cr, 1);
  cairo_rectangle(cr, 0.5, 0.5, LogoSize - 1, LogoSize - 1);
  cairo_stroke(cr);
  cairo_save(cr);
  cairo_translate(cr, 8, 8);
  cairo_scale(cr, (LogoSize - 16) / static_cast<double>(LogoSize), (LogoSize - 16) / static_cast<double>(LogoSize));
  DrawIcon(area, cr, GINT_TO_POINTER(QvIconExclamation));
  cairo_restore(cr);
  return FALSE;
}

// What a control's widget shows, read back from it.
std::string ShownText(GtkWidget *widget, const QvWindowControl &c) {
  if (GTK_IS_ENTRY(widget)) return gtk_entry_get_text(GTK_ENTRY(widget));
  if (GTK_IS_TEXT_VIEW(widget)) {
    GtkTextBuffer *buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget));
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    char *text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
    std::string out = text;
    g_free(text);
    return out;
  }
  if (GTK_IS_LABEL(widget)) return gtk_label_get_text(GTK_LABEL(widget));
  if (GTK_IS_BUTTON(widget)) return gtk_button_get_label(GTK_BUTTON(widget));
  return c.text;
}

std::string RgbaHex(const GdkRGBA &c) {
  char out[16];
  auto byte = [](double v) { return static_cast<int>(v * 255 + 0.5); };
  snprintf(out, sizeof out, "%02x%02x%02x", byte(c.red), byte(c.green), byte(c.blue));
  return out;
}

// The colours and the font a control's widget draws with: "fg RRGGBB bg
// RRGGBB font DESCRIPTION" (its background "-" when it paints none).
std::string LookOf(GtkWidget *widget) {
  GtkStyleContext *style = gtk_widget_get_style_context(widget);
  GtkStateFlags state = gtk_style_context_get_state(style);
  GdkRGBA fg;
  gtk_style_context_get_color(style, state, &fg);
  GdkRGBA *bg = nullptr;
  gtk_style_context_get(style, state, "background-color", &bg, NULL);
  std::string out = "fg " + RgbaHex(fg) + " bg " + (bg && bg->alpha > 0 ? RgbaHex(*bg) : std::string("-"));
  if (bg) gdk_rgba_free(bg);
  PangoContext *context = gtk_widget_get_pango_context(widget);
  PangoFont *font = pango_context_load_font(context, pango_context_get_font_description(context));
  if (font) {
    PangoFontDescription *used = pango_font_describe_with_absolute_size(font);
    char *text = pango_font_description_to_string(used);
    out += std::string(" font ") + text;
    g_free(text);
    pango_font_description_free(used);
    g_object_unref(font);
  }
  return out;
}

void DialogWindowEnd(DialogWindow *dw, int32_t answer, const char *how) {
  if (dw->box.done) return;
  dw->how = how;
  Finish(&dw->box, answer);
}

void DialogButtonClicked(GtkButton *button, gpointer data) {
  DialogWindowEnd(static_cast<DialogWindow *>(data),
                  GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), "qv-answer")), "button");
}

gboolean DialogWindowKey(GtkWidget *top, GdkEventKey *event, gpointer data) {
  DialogWindow *dw = static_cast<DialogWindow *>(data);
  if (event->keyval == GDK_KEY_Escape) {
    DialogWindowEnd(dw, 2, "escape");
    return TRUE;
  }
  if (event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter || event->keyval == GDK_KEY_ISO_Enter) {
    // Enter presses the button that has the focus, else the default one.
    GtkWidget *focus = gtk_window_get_focus(GTK_WINDOW(top));
    GtkWidget *button = focus && GTK_IS_BUTTON(focus) ? focus : dw->defaultButton;
    if (!button) return FALSE;
    DialogWindowEnd(dw, GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), "qv-answer")), "enter");
    return TRUE;
  }
  return FALSE;
}

gboolean DialogWindowDelete(GtkWidget *, GdkEvent *, gpointer data) {
  DialogWindowEnd(static_cast<DialogWindow *>(data), 2, "close");
  return TRUE;  // the window goes away only when its loop has ended
}

gboolean DialogWindowMapped(GtkWidget *top, GdkEvent *, gpointer data) {
  DialogWindow *dw = static_cast<DialogWindow *>(data);
  if (dw->box.mapped) return FALSE;
  dw->box.mapped = true;
  gtk_window_present(GTK_WINDOW(top));
  std::string id = "dialog " + XidOf(top);
  Trace(id + " open " + gtk_window_get_title(GTK_WINDOW(top)));
  GtkWidget *client = gtk_bin_get_child(GTK_BIN(top));
  GtkAllocation a;
  gtk_widget_get_allocation(client, &a);
  char line[96];
  snprintf(line, sizeof line, " units %d %d client %d %d", dw->baseX, dw->baseY, a.width, a.height);
  Trace(id + line);
  int left = 0, topEdge = 0;
  gdk_window_get_origin(gtk_widget_get_window(client), &left, &topEdge);
  snprintf(line, sizeof line, " at %d %d", left, topEdge);
  Trace(id + line);
  const QvDialogWindowRequest *request = dw->request;
  GtkWidget *focus = gtk_window_get_focus(GTK_WINDOW(top));
  int32_t focusId = -1;
  for (int32_t i = 0; i < request->controlCount; ++i) {
    const QvWindowControl &c = request->controls[i];
    GtkWidget *w = dw->widgets[static_cast<size_t>(i)];
    // A box with a scroll bar stands in its scrolled frame.
    GtkWidget *outer = GTK_IS_TEXT_VIEW(w) && c.verticalScroll ? gtk_widget_get_parent(w) : w;
    std::string control = id + " control " + std::to_string(c.id);
    Trace(control + " " + ControlKindName(c.kind) + " " + GeometryIn(outer, top) + " " + ShownText(w, c));
    Trace(control + " look " + LookOf(w));
    if (w == focus) focusId = c.id;
  }
  Trace(id + " focus " + (focusId >= 0 ? std::to_string(focusId) : std::string("none")));
  gdk_display_sync(gdk_display_get_default());
  Trace(id + " ready");
  return FALSE;
}

// The engine's line ends are CR LF; a text view breaks at the LF alone.
std::string WithoutCr(const char *text) {
  std::string out;
  for (const char *c = text; *c; ++c)
    if (!(c[0] == '\r' && c[1] == '\n')) out.push_back(*c);
  return out;
}

int32_t DialogWindowRun(const QvDialogWindowRequest *request) {
  DialogWindow dw{};
  dw.request = request;
  dw.how = "quit";
  GtkWidget *top = NewWindow(request->title, true);
  // It has no owner and holds no other window back.
  gtk_window_set_modal(GTK_WINDOW(top), FALSE);
  dw.box.top = top;
  DialogBaseUnits(top, &dw.baseX, &dw.baseY);
  auto across = [&dw](int units) { return MulDiv(units, dw.baseX, 4); };
  auto down = [&dw](int units) { return MulDiv(units, dw.baseY, 8); };

  int serial = ++DialogWindowSerial;
  std::string css;
  GtkWidget *fixed = gtk_fixed_new();
  gtk_widget_set_size_request(fixed, across(request->width), down(request->height));
  for (int32_t i = 0; i < request->controlCount; ++i) {
    const QvWindowControl &c = request->controls[i];
    std::string name = "qv-dialog-" + std::to_string(serial) + "-" + std::to_string(i);
    std::string sel = "#" + name;
    GtkWidget *widget = nullptr, *outer = nullptr;
    int width = across(c.width), height = down(c.height);
    std::string rules;  // for the widget's own node
    switch (c.kind) {
      case QvControlEdit:
        if (c.multiLine) {
          widget = gtk_text_view_new();
          gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget)), WithoutCr(c.text).c_str(), -1);
          gtk_text_view_set_editable(GTK_TEXT_VIEW(widget), FALSE);
          gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(widget), FALSE);
          gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(widget), GTK_WRAP_WORD_CHAR);
          gtk_text_view_set_left_margin(GTK_TEXT_VIEW(widget), 1);
          gtk_text_view_set_right_margin(GTK_TEXT_VIEW(widget), 1);
          if (c.verticalScroll) {
            outer = gtk_scrolled_window_new(nullptr, nullptr);
            gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(outer), GTK_POLICY_NEVER, GTK_POLICY_ALWAYS);
            gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(outer), FALSE);
            gtk_container_add(GTK_CONTAINER(outer), widget);
          }
        } else {
          widget = gtk_entry_new();
          gtk_entry_set_text(GTK_ENTRY(widget), c.text);
          gtk_editable_set_editable(GTK_EDITABLE(widget), FALSE);
          gtk_entry_set_has_frame(GTK_ENTRY(widget), FALSE);
          gtk_entry_set_width_chars(GTK_ENTRY(widget), 1);
          rules += "border: none; border-radius: 0; box-shadow: none; background-image: none; min-height: 0; "
                   "padding: 0 1px; ";
        }
        break;
      case QvControlStatic:
        widget = gtk_label_new(c.text);
        gtk_label_set_xalign(GTK_LABEL(widget), c.rightAligned ? 1 : 0);
        gtk_label_set_yalign(GTK_LABEL(widget), 0);
        rules += "padding: 0; ";
        if (c.sunkenEdge)
          rules += "border: 1px solid; border-color: #a0a0a0 #ffffff #ffffff #a0a0a0; ";
        break;
      case QvControlPicture:
        widget = gtk_drawing_area_new();
        // A picture control takes the size of its picture.
        width = height = LogoSize;
        if (strcmp(c.text, "RTE_LOGO") == 0) g_signal_connect(widget, "draw", G_CALLBACK(DrawLogo), nullptr);
        break;
      case QvControlButton:
      default:
        widget = gtk_button_new_with_label(c.text);
        g_object_set_data(G_OBJECT(widget), "qv-answer", GINT_TO_POINTER(c.id));
        g_signal_connect(widget, "clicked", G_CALLBACK(DialogButtonClicked), &dw);
        gtk_widget_set_can_default(widget, TRUE);
        if (c.isDefault && !dw.defaultButton) dw.defaultButton = widget;
        // Flat: a plain border, no shading.
        rules += "min-height: 0; min-width: 0; padding: 0; border-radius: 0; box-shadow: none; text-shadow: none; "
                 "background-image: none; border: 1px solid #646464; ";
        if (c.backColour == QvColourDefault) rules += "background-color: #e1e1e1; ";
        break;
    }
    gtk_widget_set_name(widget, name.c_str());
    if (!outer) outer = widget;
    gtk_widget_set_size_request(outer, width, height);
    std::string colours;
    if (c.textColour != QvColourDefault) colours += "color: " + CssColour(c.textColour) + "; ";
    if (c.backColour != QvColourDefault) colours += "background-color: " + CssColour(c.backColour) + "; ";
    std::string font;
    if (c.fontFace[0]) {
      std::string family;
      bool bold = false;
      SplitFace(c.fontFace, &family, &bold);
      font += "font-family: " + CssQuoted(family) + "; font-weight: " + (bold ? "bold" : "normal") + "; ";
      if (c.fontPoints > 0) font += "font-size: " + std::to_string(FontPixels(c.fontPoints)) + "px; ";
    }
    css += sel + " { " + rules + colours + font + "}\n";
    if (GTK_IS_TEXT_VIEW(widget)) css += sel + " text { " + colours + "}\n";
    gtk_fixed_put(GTK_FIXED(fixed), outer, across(c.x), down(c.y));
    dw.widgets.push_back(widget);
  }
  GtkCssProvider *provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
  GdkScreen *screen = gdk_screen_get_default();
  gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(provider),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  gtk_container_add(GTK_CONTAINER(top), fixed);

  g_signal_connect(top, "key-press-event", G_CALLBACK(DialogWindowKey), &dw);
  g_signal_connect(top, "delete-event", G_CALLBACK(DialogWindowDelete), &dw);
  g_signal_connect(top, "map-event", G_CALLBACK(DialogWindowMapped), &dw);
  if (dw.defaultButton) {
    gtk_widget_grab_default(dw.defaultButton);
    gtk_window_set_focus(GTK_WINDOW(top), dw.defaultButton);
  }
  gtk_widget_show_all(top);
  // The report's loop runs until the window is closed: a quit message waiting
  // in the engine's queue is for the script's own loop afterwards.
  RunModal(dw.box.done, dw.box.mapped, false);
  std::string id = "dialog " + XidOf(top);
  DropWindow(top);
  gtk_style_context_remove_provider_for_screen(screen, GTK_STYLE_PROVIDER(provider));
  g_object_unref(provider);
  Trace(id + " closed " + std::to_string(dw.box.answer) + " " + dw.how);
  return dw.box.answer;
}

const QvWindowBackend Backend = {QV_WINDOW_BACKEND_VERSION, MessageBox, SetTitle, WorkArea, Alert, AlertPlace, AlertEnd,
                                 InputBoxRun, DialogWindowRun};

}  // namespace

extern "C" const QvWindowBackend *QvWindowBackendOpen(const QvWindowHost *host, char *why, size_t whySize) {
  // The alert places itself in screen coordinates, which only X11 gives a client.
  setenv("GDK_BACKEND", "x11", 1);
  // GTK would set the C locale from the environment, and with it the way
  // numbers are written and read.
  gtk_disable_setlocale();
  if (!gtk_init_check(nullptr, nullptr)) {
    const char *display = getenv("DISPLAY");
    snprintf(why, whySize, "cannot open the display %s", display ? display : "");
    return nullptr;
  }
  Host = host;
  const char *trace = getenv("QV_WINDOW_TRACE");
  if (trace && *trace) TraceFd = open(trace, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  return &Backend;
}
