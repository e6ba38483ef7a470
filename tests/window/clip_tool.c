/* The desktop's clipboard (the CLIPBOARD selection) as another program sees
 * it, through GTK, on the display in DISPLAY:
 *   clip_tool get           prints the text it holds (UTF-8) and a line end,
 *                           or "(none)" when it holds no text
 *   clip_tool set TEXT      owns it with TEXT, prints "owned", and serves it
 *                           until standard input has a line or ends
 *   clip_tool manager       a clipboard manager: when an owner asks it to keep
 *                           its text, takes the text over, prints
 *                           "stored TEXT"; serves until standard input has
 *                           a line or ends
 *   clip_tool deaf-manager  claims to be a clipboard manager and never
 *                           answers, until standard input ends
 * Every line printed is flushed at once, for a test that waits on it. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>

static GMainLoop *loop;

static gboolean input_came(GIOChannel *channel, GIOCondition condition, gpointer data) {
  (void)channel, (void)condition, (void)data;
  g_main_loop_quit(loop);
  return G_SOURCE_REMOVE;
}

/* Until standard input has a line or ends. */
static void serve(void) {
  GIOChannel *in = g_io_channel_unix_new(0);
  g_io_add_watch(in, G_IO_IN | G_IO_HUP | G_IO_ERR, input_came, NULL);
  loop = g_main_loop_new(NULL, FALSE);
  g_main_loop_run(loop);
}

/* An owner asks the manager to keep its text (the target SAVE_TARGETS): the
 * text is taken over before the toolkit answers the request, which it does
 * by itself with "kept". */
static gboolean save_asked(GtkWidget *widget, GdkEventSelection *event, gpointer unused) {
  (void)widget, (void)unused;
  if (event->target != gdk_atom_intern_static_string("SAVE_TARGETS")) return FALSE;
  GtkClipboard *clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  gchar *text = gtk_clipboard_wait_for_text(clipboard);
  if (text) {
    gtk_clipboard_set_text(clipboard, text, -1);
    printf("stored %s\n", text);
  } else {
    printf("stored (none)\n");
  }
  fflush(stdout);
  g_free(text);
  return FALSE;
}

int main(int argc, char **argv) {
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(NULL, NULL)) {
    fprintf(stderr, "clip_tool: cannot open the display\n");
    return 1;
  }
  GtkClipboard *clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  if (argc == 2 && !strcmp(argv[1], "get")) {
    gchar *text = gtk_clipboard_wait_for_text(clipboard);
    printf("%s\n", text ? text : "(none)");
    g_free(text);
    return 0;
  }
  if (argc == 3 && !strcmp(argv[1], "set")) {
    gtk_clipboard_set_text(clipboard, argv[2], -1);
    printf("owned\n");
    fflush(stdout);
    serve();
    return 0;
  }
  if (argc == 2 && (!strcmp(argv[1], "manager") || !strcmp(argv[1], "deaf-manager"))) {
    GdkAtom manager = gdk_atom_intern_static_string("CLIPBOARD_MANAGER");
    GtkWidget *window = gtk_invisible_new();
    gtk_widget_realize(window);
    if (!gtk_selection_owner_set(window, manager, GDK_CURRENT_TIME)) {
      fprintf(stderr, "clip_tool: cannot own CLIPBOARD_MANAGER\n");
      return 1;
    }
    printf("managing\n");
    fflush(stdout);
    if (!strcmp(argv[1], "deaf-manager")) {
      /* Holds the selection and reads nothing from the server. */
      char line[64];
      while (fgets(line, sizeof line, stdin)) {}
      return 0;
    }
    g_signal_connect(window, "selection-request-event", G_CALLBACK(save_asked), NULL);
    serve();
    return 0;
  }
  fprintf(stderr, "usage: clip_tool get | set TEXT | manager | deaf-manager\n");
  return 2;
}
