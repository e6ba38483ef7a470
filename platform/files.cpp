// Files, folders and paths on Linux for an engine whose scripts were written for
// a case-insensitive file system with "\" as separator: every path is read with
// both separators, looked up again ignoring letter case when it is not found as
// written, and content is replaced whole, never left half written.
#define _FILE_OFFSET_BITS 64  // stat and readdir must work on 64-bit inode numbers

#include "platform/platform.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace {

// The largest text a dynamic string can hold.
constexpr uint64_t kMaxFileBytes = 0x7FFFFFF0u;

// A view can carry zero bytes, but a system call stops at the first one: "a\0b" would act on the
// file "a". The public functions test for this before they call the system.
bool HasNul(std::string_view path) { return path.find('\0') != std::string_view::npos; }

// lstat does not follow a link, so a link whose target is missing still counts as a name that
// exists.
bool ExistsAsWritten(const std::string &path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// Only a to z fold; bytes from 0x80 up, as in UTF-8 letters, must match exactly.
unsigned char FoldAscii(unsigned char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  return true;
}

// Upper-cased bytes first, exact bytes to break ties: a stable order that does
// not depend on the order in which the file system hands out its entries.
bool FoldedLess(const std::string &a, const std::string &b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = FoldAscii(a[i]), y = FoldAscii(b[i]);
    if (x != y) return x < y;
  }
  // "ab" sorts before "ABC" by length. "File" and "file" tie up to the last line, where the exact
  // bytes put "File" first.
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

// Wildcard match with one backtrack point, linear in practice: "*" any run of
// bytes, "?" exactly one byte; letters compared without case.
bool WildMatch(std::string_view pattern, std::string_view name) {
  // As on Windows, "*.*" also matches names without a dot.
  if (pattern == "*.*") pattern = "*";
  size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || FoldAscii(pattern[p]) == FoldAscii(name[n]))) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      // The last star takes one more byte and matching resumes behind it. With "*ab" against
      // "aab", 'b' fails at the second 'a', so mark becomes 1 and "ab" is tried from there.
      // Earlier stars need no retry: their shortest match leaves the most for the later ones.
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

struct DirCloser {
  DIR *d;
  ~DirCloser() {
    if (d) closedir(d);
  }
};

// The entry of folder (a disk path, "" for the current folder) whose name equals
// component ignoring case; the first in byte order when several do.
bool FindNoCase(const std::string &folder, std::string_view component, std::string *match) {
  DirCloser dir{opendir(folder.empty() ? "." : folder.c_str())};
  if (!dir.d) return false;
  bool found = false;
  while (struct dirent *e = readdir(dir.d)) {
    std::string_view name(e->d_name);
    if (!EqualNoCase(name, component)) continue;
    // Of "Readme" and "README" the second wins, whatever order readdir gives them in.
    if (!found || name < *match) *match = std::string(name);
    found = true;
  }
  return found;
}

// The slash stays on, so folder plus name is a path again and substr(folder.size()) is the last
// component. "a/b" gives "a/", "b" gives "".
std::string FolderOf(const std::string &path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Returns 0 or an errno value. A write may take only part of the bytes, so the loop goes on from
// where it stopped.
int32_t WriteAll(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    done += static_cast<size_t>(n);
  }
  return 0;
}

// Keeps a failure from being reported as 0, which callers read as success.
int32_t ErrnoOr(int32_t fallback) { return errno ? errno : fallback; }

}  // namespace

std::string PlatformPathNormalize(std::string_view path) {
  std::string p(path);
  std::replace(p.begin(), p.end(), '\\', '/');
  return p;
}

// Corrects the path one component at a time, each looked up in the folder already corrected. With
// "Data/Maps" on disk, "data\maps\new.txt" becomes "Data/Maps/new.txt" even if the file does not
// exist yet, so new files land in the existing folders.
std::string PlatformPathResolve(std::string_view path) {
  std::string p = PlatformPathNormalize(path);
  // An exact match wins over names that differ in case, and saves the walk.
  if (p.empty() || HasNul(p) || ExistsAsWritten(p)) return p;
  std::string out;
  size_t i = 0;
  while (i < p.size() && p[i] == '/') out += p[i++];
  bool lost = false;  // a component was found nowhere: the rest stays as written
  while (i < p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string::npos) j = p.size();
    std::string_view component(p.data() + i, j - i);
    if (lost) {
      out.append(component);
    } else {
      std::string candidate = out;
      candidate.append(component);
      std::string match;
      // Doubled slashes give empty components; these and the dot names are kept without a search.
      if (component.empty() || component == "." || component == ".." || ExistsAsWritten(candidate)) {
        out = candidate;
      } else if (FindNoCase(out, component, &match)) {
        out += match;
      } else {
        out = candidate;
        lost = true;
      }
    }
    if (j < p.size()) out += '/';
    i = j + 1;
  }
  return out;
}

PlatformFileKind PlatformFileKindOf(std::string_view path) {
  if (path.empty() || HasNul(path)) return PlatformNoFile;
  struct stat st;
  if (stat(PlatformPathResolve(path).c_str(), &st) != 0) return PlatformNoFile;
  if (S_ISREG(st.st_mode)) return PlatformRegularFile;
  if (S_ISDIR(st.st_mode)) return PlatformFolder;
  return PlatformOtherFile;
}

// Wildcards count only in the last component. With names null this is a mere test for a match;
// otherwise the names found are added as spelled on disk, without their folder.
bool PlatformFileFind(std::string_view pathPattern, std::vector<std::string> *names) {
  std::string p = PlatformPathNormalize(pathPattern);
  if (p.empty() || HasNul(p)) return false;
  std::string folder = FolderOf(p);
  std::string pattern = p.substr(folder.size());
  if (pattern.empty()) return false;
  if (pattern.find_first_of("*?") == std::string::npos) {
    std::string disk = PlatformPathResolve(p);
    struct stat st;
    if (stat(disk.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (names) names->push_back(disk.substr(FolderOf(disk).size()));
    return true;
  }
  std::string diskFolder = folder.empty() ? folder : PlatformPathResolve(folder);
  DirCloser dir{opendir(diskFolder.empty() ? "." : diskFolder.c_str())};
  if (!dir.d) return false;
  bool any = false;
  while (struct dirent *e = readdir(dir.d)) {
    std::string_view name(e->d_name);
    if (name == "." || name == ".." || !WildMatch(pattern, name)) continue;
    struct stat st;
    // stat follows links, so a link to a regular file is listed. An entry that is gone by now is
    // skipped.
    if (stat((diskFolder + e->d_name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    any = true;
    if (!names) return true;
    names->emplace_back(name);
  }
  if (names) std::sort(names->begin(), names->end(), FoldedLess);
  return any;
}

bool PlatformFileRead(std::string_view path, std::string *content) {
  content->clear();
  if (path.empty() || HasNul(path)) return false;
  // O_NONBLOCK keeps the open from waiting on a pipe without a writer. The kind is checked
  // afterwards on the descriptor itself, so it is that of the file really opened.
  int fd = open(PlatformPathResolve(path).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  bool ok = false;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) <= kMaxFileBytes) {
    try {
      content->resize(static_cast<size_t>(st.st_size));
      size_t got = 0;
      ok = true;
      // The file may shrink or grow while it is read: read to its end.
      for (;;) {
        if (got == content->size()) {
          if (content->size() >= kMaxFileBytes) {
            // At the limit one more byte is asked for: only an end of file here means that the
            // content is complete.
            char probe;
            ssize_t n = read(fd, &probe, 1);
            if (n != 0) ok = false;
            break;
          }
          // A 10-byte file fills its buffer, which grows to 65546; the next read returns 0 and the
          // content is cut back to 10.
          content->resize(std::min<uint64_t>(kMaxFileBytes, content->size() + 65536));
        }
        ssize_t n = read(fd, &(*content)[got], content->size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
          ok = false;
          break;
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
      }
      content->resize(got);
    } catch (...) {
      ok = false;
    }
  }
  close(fd);
  if (!ok) {
    content->clear();
    content->shrink_to_fit();
  }
  return ok;
}

// Writes a temporary file beside the target and renames it over the target, so readers see the old
// content or the new. Links are followed first: the rename would otherwise replace the link, not
// the file it leads to.
int32_t PlatformFileReplace(std::string_view path, std::string_view bytes) {
  if (path.empty()) return ENOENT;
  if (HasNul(path)) return EINVAL;
  std::string target = PlatformPathResolve(path);
  struct stat st;
  bool exists = false;
  for (int hops = 0;; ++hops) {
    if (lstat(target.c_str(), &st) != 0) {
      if (errno != ENOENT) return errno;
      break;
    }
    if (!S_ISLNK(st.st_mode)) {
      exists = true;
      break;
    }
    if (hops == 40) return ELOOP;
    std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    ssize_t n;
    // A completely filled buffer may hold a truncated link, so it is read again with twice the
    // room.
    while ((n = readlink(target.c_str(), link.data(), link.size())) >= static_cast<ssize_t>(link.size()))
      link.resize(link.size() * 2);
    if (n < 0) return errno;
    link.resize(static_cast<size_t>(n));
    // A relative link counts from its own folder: "a/cur" pointing to "v2/x" leads to "a/v2/x".
    target = link[0] == '/' ? link : FolderOf(target) + link;
  }
  mode_t mode;
  if (exists) {
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (!S_ISREG(st.st_mode)) return EINVAL;  // a device or pipe is never replaced
    // A file without any write bit is read-only for everyone, the superuser too.
    if ((st.st_mode & 0222) == 0) return EACCES;
    // The rename needs write permission only on the folder, so permission on the file itself is
    // tested here.
    if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return errno;
    mode = st.st_mode & 07777;
  } else {
    // The mask can be read only by setting it, so it is put back at once. fchmod ignores it, hence
    // the sum by hand: 0666 with mask 022 gives 0644.
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }

  std::string folder = FolderOf(target);
  std::string base = target.substr(folder.size());
  if (base.empty()) return EISDIR;
  static uint32_t serial = 0;
  std::string temp;
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    if (attempt == 100) return EEXIST;
    char suffix[40];
    snprintf(suffix, sizeof suffix, ".%x.%x.tmp", static_cast<unsigned>(getpid()),
             static_cast<unsigned>(++serial ^ (PlatformPerfCounter() & 0xFFFF0000u)));
    // At most 1 + 200 + 22 bytes, within the usual limit of 255 for a name. The same folder means
    // the same file system, which rename requires.
    temp = folder + "." + base.substr(0, 200) + suffix;
    // O_EXCL turns a name already taken into EEXIST and another attempt. Mode 0600 keeps the
    // content to the owner until fchmod sets the final mode.
    fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0 && errno != EEXIST) return errno;
  }
  int32_t error = WriteAll(fd, bytes);
  // Must come before the rename, or a crash could leave the target's name on content that never
  // reached the disk.
  if (!error && fsync(fd) != 0) error = ErrnoOr(EIO);
  if (!error && fchmod(fd, mode) != 0) error = ErrnoOr(EPERM);
  if (close(fd) != 0 && !error) error = ErrnoOr(EIO);
  if (!error && rename(temp.c_str(), target.c_str()) != 0) error = ErrnoOr(EIO);
  if (error) {
    unlink(temp.c_str());
    return error;
  }
  int dfd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);  // the rename itself reaches the disk; a failure here loses nothing
    close(dfd);
  }
  return 0;
}

int32_t PlatformFileAppend(std::string_view path, std::string_view bytes) {
  if (path.empty()) return ENOENT;
  if (HasNul(path)) return EINVAL;
  int fd = open(PlatformPathResolve(path).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return errno;
  // O_APPEND puts each write at the end, but WriteAll may need several; the lock keeps the pieces
  // of callers that also take it from mixing.
  flock(fd, LOCK_EX);  // released by the close
  int32_t error = WriteAll(fd, bytes);
  if (close(fd) != 0 && !error) error = ErrnoOr(EIO);
  return error;
}

int32_t PlatformFileDelete(std::string_view path) {
  if (path.empty()) return ENOENT;
  if (HasNul(path)) return EINVAL;
  // Removes a link itself, not the file it points to.
  return unlink(PlatformPathResolve(path).c_str()) == 0 ? 0 : errno;
}

std::string PlatformTempFolder() {
  const char *tmp = getenv("TMPDIR");
  std::string folder = tmp && *tmp ? PlatformPathNormalize(tmp) : std::string("/tmp");
  if (folder.back() != '/') folder += '/';
  return folder;
}

int32_t PlatformFileCreatePrivate(std::string_view path, std::string_view bytes) {
  if (path.empty()) return ENOENT;
  if (HasNul(path)) return EINVAL;
  std::string p = PlatformPathNormalize(path);
  std::string folder = FolderOf(p);
  // Only the folder is looked up without case. The name stays as written, so O_EXCL judges exactly
  // that name and fails if it exists, even as a link.
  std::string name = folder.empty() ? p : PlatformPathResolve(folder) + p.substr(folder.size());
  int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
  if (fd < 0) return errno;
  fchmod(fd, 0600);  // exactly the owner, whatever the umask removed
  int32_t error = WriteAll(fd, bytes);
  if (close(fd) != 0 && !error) error = ErrnoOr(EIO);
  // Reached only after this call created the file, so no earlier file is removed.
  if (error) unlink(name.c_str());
  return error;
}

std::string PlatformCurrentFolder() {
  std::string buffer(256, '\0');
  for (;;) {
    if (getcwd(buffer.data(), buffer.size())) break;
    // ERANGE means the buffer is too small; it doubles from 256 up to 131072 bytes before "./" is
    // returned instead.
    if (errno != ERANGE || buffer.size() > 65536) return "./";
    buffer.resize(buffer.size() * 2);
  }
  buffer.resize(buffer.find('\0'));
  // The root is "/" already and gets no second slash.
  if (buffer.empty() || buffer.back() != '/') buffer += '/';
  return buffer;
}
