#!/usr/bin/env bash
# Many names in one level: a function with N Dim lines, each name then given a
# value, called once; then the same N names at the main level. Prints the script
# for the size given as the argument.
# sizes: 8000 32000 128000
n=${1:-160000}
echo "Function Many() As Long"
echo "  Dim s As Long"
for ((i = 1; i <= n; i++)); do echo "  Dim v$i As Long"; done
for ((i = 1; i <= n; i += 97)); do echo "  v$i = $i : s = s + v$i"; done
echo "  Function = s"
echo "End Function"
echo "Dim t As Long"
for ((i = 1; i <= n; i++)); do echo "Dim g$i As Long"; done
for ((i = 1; i <= n; i += 97)); do echo "g$i = $i : t = t + g$i"; done
echo "t = t + Many()"
echo 'MsgBox 0, "" & t'
