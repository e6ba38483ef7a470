// The report of a run-time error: console text, an HTML block for scripts run
// as web programs, or the report window with its log file. Each form is built
// from the eight rows alone, so every byte of it can be checked on its own.
#include "engine/engine.h"
#include "lib/text/text.h"

#include <stdio.h>

namespace {

// The entries stand in row order, since RunTimeErrorReport gives row n the label at index n - 1. A
// row added without its label would leave a null pointer here, and a std::string must not be made
// from one.
const char *const RowLabels[ErrorRowCount] = {
    "Main script name:", "Included script:", "Error code:",  "Error description:",
    "Line number:",      "Line code:",       "Token found:", "Additional information:",
};

// The parentheses matter: with braces this would be a list of two characters, not 79 dashes.
const std::string Dashes(79, '-');

// The blank line at the end closes the HTTP header, so this piece has to go out before any of the
// markup.
constexpr std::string_view CgiHeader = "Content-Type: text/html\r\n\r\n";
constexpr std::string_view CgiOpening =
    "<style> div.Quorvelin_RTError { border: 1px dashed #660000; background: #fee; color: #660000; "
    "margin: 4px; padding: 6px; }</style><div class=\"Quorvelin_RTError\">";

// Red lies in the lowest byte and blue in the third, so Rgb(230, 230, 250) is 0xFAE6E6. Nothing is
// masked: a part above 255 would spill into the next colour.
constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return r | g << 8 | b << 16; }
constexpr uint32_t TraceAbortColour = Rgb(144, 238, 144);
constexpr uint32_t ReportColour = Rgb(230, 230, 250);
constexpr uint32_t LabelColour = Rgb(0, 0, 255);
constexpr uint32_t ValueColour = Rgb(0, 0, 0);

// A value written into a web page must not become markup: request data can
// reach the token and the additional text.
std::string HtmlEscaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // One pass over the input, so the "&" of an entity just written is not escaped again: "a<b"
    // gives "a&lt;b".
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

PlatformControl Control(int32_t id, int32_t kind, int32_t x, int32_t y, int32_t width, int32_t height,
                        std::string text, uint32_t textColour, uint32_t backColour) {
  // Cleared first, so that whatever the parameters don't cover starts at zero; callers then switch
  // on extras such as multiLine or sunkenEdge.
  PlatformControl c = {};
  c.id = id;
  c.kind = kind;
  c.x = x;
  c.y = y;
  c.width = width;
  c.height = height;
  c.text = std::move(text);
  c.textColour = textColour;
  c.backColour = backColour;
  return c;
}

}  // namespace

// The text comes from the code alone and may still hold placeholders, which RunTimeErrorReport
// expands.
std::string ErrorMessageText(std::string_view folder, int32_t code) {
  (void)folder;
  return std::string(MessageText(code));
}

// The pieces must be written in the order returned: opening, one piece for each row, closing.
// Labels, code and description have to be filled in beforehand.
std::vector<std::string> ErrorReportConsolePieces(const RunTimeErrorItems &items, int32_t isCgi) {
  std::vector<std::string> pieces;
  if (isCgi == 1) {
    pieces.emplace_back(CgiHeader);
    pieces.emplace_back(CgiOpening);
  } else {
    pieces.push_back(Dashes + "\r\nQuorvelin_RTError\r\n" + Dashes + "\r\n");
  }
  for (const ErrorItem &row : items.rows) {
    // Only the value is escaped, as the labels are fixed texts from RowLabels.
    if (isCgi == 1) pieces.push_back(row.label + " " + HtmlEscaped(row.value) + "<br>");
    else pieces.push_back(row.label + " " + row.value + "\r\n");
  }
  pieces.push_back(isCgi == 1 ? std::string("</div>") : Dashes + "\r\n");
  return pieces;
}

// Only describes the window; nothing appears until PlatformDialogWindowRun gets the result.
PlatformDialogWindow ErrorReportWindow(const RunTimeErrorItems &items, int32_t code) {
  bool traceAbort = code == ErrTraceAborted;
  uint32_t colour = traceAbort ? TraceAbortColour : ReportColour;
  std::string header = traceAbort ? "Debug process terminated by user"
                                  : " An error has occurred during script execution.\r\n"
                                    " The following information might help you resolve the error";
  PlatformDialogWindow w;
  w.caption = "Quorvelin :: Script RunTime error!";
  w.width = 400;
  w.height = 290;
  PlatformControl head = Control(1025, PlatformControlEdit, 5, 5, 350, 35, header, PlatformColourDefault, colour);
  head.multiLine = true;
  head.fontFace = "Arial Bold";
  head.fontPoints = 14;
  // The list takes a copy, so every property has to be set before this call.
  w.controls.push_back(head);
  w.controls.push_back(Control(0, PlatformControlPicture, 360, 5, 35, 35, "RTE_LOGO", PlatformColourDefault,
                               PlatformColourDefault));
  PlatformControl frame = Control(100, PlatformControlStatic, 5, 45, 390, 220, "", PlatformColourDefault, colour);
  frame.sunkenEdge = true;
  w.controls.push_back(frame);
  int32_t y = 50;
  for (int32_t n = 1; n <= ErrorRowCount; ++n) {
    // With these heights and the gap of 2, the rows start at 50 and the last one ends at 244,
    // inside the frame, which ends at 265. A taller row means moving the frame, the button and the
    // window height too.
    int32_t h = n == ErrorRowDescription ? 30 : n == ErrorRowLineCode || n == ErrorRowAdditional ? 50 : 10;
    PlatformControl label =
        Control(199 + 2 * n, PlatformControlStatic, 10, y, 80, h, items.row(n).label, LabelColour, colour);
    label.rightAligned = true;
    w.controls.push_back(label);
    PlatformControl value =
        Control(200 + 2 * n, PlatformControlEdit, 100, y, 280, h, items.row(n).value, ValueColour, colour);
    value.multiLine = n == ErrorRowDescription || n == ErrorRowLineCode || n == ErrorRowAdditional;
    // The rows that can hold long text scroll, so what exceeds their height can still be read.
    value.verticalScroll = value.multiLine;
    if (n == ErrorRowLineCode || n == ErrorRowToken) {
      value.fontFace = "Courier New";
      value.fontPoints = 10;
    }
    w.controls.push_back(value);
    y += h + 2;
  }
  // Sits below the frame, with its right edge at 395 like the frame's.
  PlatformControl ok = Control(1, PlatformControlButton, 355, 270, 40, 14, "OK", PlatformColourDefault,
                               PlatformColourDefault);
  ok.isDefault = true;
  w.controls.push_back(ok);
  return w;
}

std::string ErrorReportLogPath(std::string_view tempFolder, std::string_view mainScript) {
  std::string path(tempFolder);
  // Either kind of slash at the end is kept; "/tmp" becomes "/tmp/". The empty test comes first
  // because back() needs a character.
  if (path.empty() || (path.back() != '/' && path.back() != '\\')) path.push_back('/');
  std::string name = PathSplit(mainScript, 4);
  if (name.empty()) path += "Quorvelin.log";  // a script given as text has no file name
  else path.append(name).append(".log");
  return path;
}

std::string ErrorReportLogText(const RunTimeErrorItems &items, const PlatformLocalTime &now) {
  char stamp[64];
  // Day before month here, while the dependency list's stamp puts the month first.
  snprintf(stamp, sizeof stamp, "%02d/%02d/%04d %02d:%02d:%02d", now.day, now.month, now.year, now.hour,
           now.minute, now.second);
  // The written return type keeps this a reference; without it each call would copy the string.
  auto value = [&](int32_t n) -> const std::string & { return items.row(n).value; };
  std::string out;
  out += "[Script]\r\n";
  out += "Main=" + value(ErrorRowMainScript) + "\r\n";
  out += "Include=" + value(ErrorRowIncludedScript) + "\r\n";
  out += "[RunTimeError]\r\n";
  out += std::string("DateTime=") + stamp + "\r\n";
  out += "Code=" + value(ErrorRowCode) + "\r\n";
  out += "Description=" + value(ErrorRowDescription) + "\r\n";
  out += "Line=" + value(ErrorRowLineNumber) + "\r\n";
  out += "LineCode=" + value(ErrorRowLineCode) + "\r\n";
  out += "Token=" + value(ErrorRowToken) + "\r\n";
  out += "Additional=" + value(ErrorRowAdditional) + "\r\n";
  return out;
}

// Completes the caller's rows in place, then reports them in one form. The result is 1 on both
// paths; RaiseRunTimeError keeps it in ErrorUserChoice.
int32_t RunTimeErrorReport(RunTimeErrorItems &items, int32_t code, int32_t runMode, int32_t isCgi,
                           std::string_view folder, int32_t writeLog, std::string_view mainScript) {
  std::string description = ErrorMessageText(folder, code);
  for (int32_t n = 1; n <= ErrorRowCount; ++n) items.row(n).label = RowLabels[n - 1];
  items.row(ErrorRowCode).value = std::to_string(code);
  items.row(ErrorRowDescription).value = ExpandPlaceholders(description);
  // Mode 2 returns before the window and the log, so writeLog has no effect in it.
  if (runMode == 2) {
    for (const std::string &piece : ErrorReportConsolePieces(items, isCgi)) PlatformConsoleWrite(piece);
    return 1;
  }
  PlatformDialogWindow window = ErrorReportWindow(items, code);
  if (writeLog == 1) {
    // Never through a planted link: the old entry goes, then the log is made
    // afresh for this user alone (none when the name came back in between).
    std::string path = ErrorReportLogPath(PlatformTempFolder(), mainScript);
    // Neither result is looked at: a log that can't be written doesn't keep the window from being
    // shown.
    PlatformFileDelete(path);
    PlatformFileCreatePrivate(path, ErrorReportLogText(items, PlatformLocalTimeNow()));
  }
  PlatformDialogWindowRun(window);
  return 1;
}
