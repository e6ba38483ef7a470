#!/usr/bin/env bash
# Prints a straight-line script of N lines (default 200,000) in the language
# given (qvscpt, lua or yab), for the memory of loading a large script: four
# kinds of line in turn (a numeric assignment, a one-line If, a text
# assignment, a call of a string function), the same work in each language,
# ending with the two sums.
#   memory.sh LANG [N]
lang=${1:?usage: memory.sh qvscpt|lua|yab [N]}
n=${2:-200000}
case $lang in
  qvscpt) echo 'Dim s As Long, n As Long, t As String' ;;
  lua) echo 'local s, n, t = 0, 0, ""' ;;
  yab) printf 's = 0\nn = 0\n' ;;
esac
awk -v n="$((n - 2))" -v lang="$lang" 'BEGIN {
  for (i = 1; i <= n; i++) {
    k = i % 4
    if (lang == "qvscpt") {
      if (k == 1) printf "s = Mod(s + %d * 3, 1000003)\n", i
      else if (k == 2) printf "If Mod(s, 7) = 3 Then s = s + %d\n", i
      else if (k == 3) printf "t = \"line %d\"\n", i
      else print "n = n + Len(t)"
    } else if (lang == "lua") {
      if (k == 1) printf "s = (s + %d * 3) %% 1000003\n", i
      else if (k == 2) printf "if s %% 7 == 3 then s = s + %d end\n", i
      else if (k == 3) printf "t = \"line %d\"\n", i
      else print "n = n + #t"
    } else {
      if (k == 1) printf "s = mod(s + %d * 3, 1000003)\n", i
      else if (k == 2) printf "if mod(s, 7) = 3 s = s + %d\n", i
      else if (k == 3) printf "t$ = \"line %d\"\n", i
      else print "n = n + len(t$)"
    }
  }
}'
case $lang in
  qvscpt) echo 'MsgBox 0, s & "," & n' ;;
  lua) echo 'print(s .. "," .. n)' ;;
  yab) echo 'print str$(s, "%1.0f") + "," + str$(n, "%1.0f")' ;;
esac
