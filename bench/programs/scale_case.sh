#!/usr/bin/env bash
# sizes: 8000 16000 32000
# One SELECT of N literal CASEs, run 3 times with a value that only the last
# CASE takes, so that every CASE passed files its items' memo and the later
# passes read them from it; then the sum of the values met.
n=$1
echo "Dim v As Long, s As Long, r As Long"
echo "For r = 1 To 3"
echo "  v = $n"
echo "  Select Case v"
for ((i = 1; i <= n; i++)); do
  echo "  Case $i"
  echo "    s = s + $i"
done
echo "  End Select"
echo "Next"
echo "MsgBox 0, \"\" & s"
